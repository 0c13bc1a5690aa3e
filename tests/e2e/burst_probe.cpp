// Burst probe: the demonstration application on the terminal with one more
// window in front that counts the letter keys it gets and checks their
// order ('a' to 'z' over and over), for end-to-end tests that paste a
// burst of keys through tmux. Its line reads
// "keys=N bad=B span=S" where S is the milliseconds from the first key
// handled to the last one. Alt-X ends it.
#include <cstdio>
#include <memory>

#include "kernel/machine/machine.h"
#include "app/demo_app.h"
#include "tv/platform/input.h"
#include "tv/platform/terminal_driver.h"
#include "tv/window.h"

namespace {

class TBurstWindow : public tv::TWindow {
 public:
  TBurstWindow() : TWindow(tv::TRect(0, 0, 40, 3), "Burst", tv::wnNoNumber) {}

  void Draw() override {
    TWindow::Draw();
    char text[64];
    std::snprintf(text, sizeof text, "keys=%d bad=%d span=%llu ", Keys, Bad,
                  static_cast<unsigned long long>(Last - First));
    WriteStr(1, 1, text, 1);
  }

  void HandleEvent(tv::TEvent& event) override {
    if (event.What == tv::evKeyDown) {
      const char c = char(event.KeyDown.CharCode());
      if (c >= 'a' && c <= 'z') {
        const uint64_t now = tv::MonotonicMs();
        if (Keys == 0) First = now;
        Last = now;
        if (c != char('a' + Keys % 26)) ++Bad;
        ++Keys;
        DrawView();
        ClearEvent(event);
        return;
      }
    }
    TWindow::HandleEvent(event);
  }

  int Keys = 0, Bad = 0;
  uint64_t First = 0, Last = 0;
};

bool TerminalHasMouse() {
  const tv::TScreenDriver* driver = tv::InstalledScreenDriver();
  return driver != nullptr && driver->MousePresent();
}

}  // namespace

int main() {
  std::unique_ptr<tv::TScreenDriver> terminal = tv::OpenTerminal();
  if (terminal == nullptr) {
    std::fputs("burst_probe: not a terminal\n", stderr);
    return 1;
  }
  tv::SetScreenDriver(terminal.get());
  quorin::SetMouseProbe(&TerminalHasMouse);
  {
    std::unique_ptr<quorin::TDemoApp> app = quorin::NewApp<quorin::TDemoApp>();
    if (app != nullptr) {
      app->InsertWindow(new TBurstWindow);
      app->Run();
    }
  }
  tv::SetScreenDriver(nullptr);
  terminal.reset();
  return 0;
}
