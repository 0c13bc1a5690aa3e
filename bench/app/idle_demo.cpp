// The demonstration program at a tick rate given on the command line
// (default 100 Hz), for measuring what it costs while it waits for input.
// Everything else is the program as it ships.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "kernel/machine_posix.h"
#include "shell/demo_app.h"
#include "tv/input.h"
#include "tv/terminal_driver.h"

namespace {

uint16_t Rate = 100;

class TRateDemoApp : public quorin::TDemoApp {
 public:
  bool SetupKernel() override {
    if (!TDemoApp::SetupKernel()) return false;
    TickRate = Rate;
    return true;
  }
};

bool TerminalHasMouse() {
  const tv::TScreenDriver* driver = tv::InstalledScreenDriver();
  return driver != nullptr && driver->MousePresent();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) Rate = uint16_t(std::atoi(argv[1]));
  std::unique_ptr<tv::TScreenDriver> terminal = tv::OpenTerminal();
  if (terminal == nullptr) {
    std::fputs("idle_demo: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  tv::SetScreenDriver(terminal.get());
  quorin::PosixMachine().SetMouseProbe(&TerminalHasMouse);
  {
    std::unique_ptr<TRateDemoApp> app = quorin::NewApp<TRateDemoApp>();
    if (app != nullptr) app->Run();
  }
  tv::SetScreenDriver(nullptr);
  terminal.reset();
  return 0;
}
