// The demonstration program: one TDemoApp on the terminal, run until the
// user quits.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "kernel/machine_posix.h"
#include "shell/demo_app.h"
#include "tv/input.h"
#include "tv/terminal_driver.h"

namespace {

// The mouse reset asks the terminal.
bool TerminalHasMouse() {
  const tv::TScreenDriver* driver = tv::InstalledScreenDriver();
  return driver != nullptr && driver->MousePresent();
}

}  // namespace

int main() {
  std::srand(unsigned(std::time(nullptr)));
  std::unique_ptr<tv::TScreenDriver> terminal = tv::OpenTerminal();
  if (terminal == nullptr) {
    std::fputs("quorin: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  tv::SetScreenDriver(terminal.get());
  quorin::PosixMachine().SetMouseProbe(&TerminalHasMouse);
  {
    std::unique_ptr<quorin::TDemoApp> app = quorin::NewApp<quorin::TDemoApp>();
    if (app != nullptr) app->Run();
  }
  tv::SetScreenDriver(nullptr);
  terminal.reset();
  return 0;
}
