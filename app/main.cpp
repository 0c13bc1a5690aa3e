// The demonstration program: one TDemoApp on the terminal, run until the
// user quits. The command line is read before the terminal is touched, so
// a bad option leaves the terminal as it was.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "kernel/machine/machine.h"
#include "app/command_line.h"
#include "app/demo_app.h"
#include "tv/platform/input.h"
#include "tv/platform/terminal_driver.h"

namespace {

// The mouse reset asks the terminal.
bool TerminalHasMouse() {
  const tv::TScreenDriver* driver = tv::InstalledScreenDriver();
  return driver != nullptr && driver->MousePresent();
}

}  // namespace

int main(int argc, char** argv) {
  const quorin::TCommandLine options = quorin::ParseCommandLine(argc, argv);
  switch (options.Action) {
    case quorin::TCommandAction::Help:
      std::fputs(quorin::UsageText().c_str(), stdout);
      return 0;
    case quorin::TCommandAction::Version:
      std::puts("quorin " QUORIN_VERSION);
      return 0;
    case quorin::TCommandAction::Error:
      std::fprintf(stderr, "%s\n", options.Error.c_str());
      return 2;
    case quorin::TCommandAction::Run:
      break;
  }
  std::srand(unsigned(std::time(nullptr)));
  std::string why;
  std::unique_ptr<tv::TScreenDriver> terminal = tv::OpenTerminal(&why);
  if (terminal == nullptr) {
    std::fprintf(stderr, "quorin: %s\n", why.c_str());
    return 1;
  }
  tv::SetScreenDriver(terminal.get());
  quorin::SetMouseProbe(&TerminalHasMouse);
  {
    std::unique_ptr<quorin::TDemoApp> app = quorin::NewApp<quorin::TDemoApp>(options.Kernel);
    if (app != nullptr) app->Run();
  }
  tv::SetScreenDriver(nullptr);
  terminal.reset();
  return 0;
}
