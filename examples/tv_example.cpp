// A desktop with a menu bar, a status line, two windows and a dialog, built
// on the framework alone. On a terminal it runs interactively (Alt-X quits);
// without one it plays a short script on the headless screen and prints the
// final screen.
#include <cstdio>
#include <memory>
#include <string>

#include "tv/button.h"
#include "tv/desktop.h"
#include "tv/dialog.h"
#include "tv/platform/headless_driver.h"
#include "tv/platform/input.h"
#include "tv/menu_view.h"
#include "tv/program.h"
#include "tv/static_text.h"
#include "tv/status_line.h"
#include "tv/platform/terminal_driver.h"
#include "tv/window.h"

namespace {

constexpr uint16_t cmNewWindow = 1000;
constexpr uint16_t cmAboutBox = 1001;

class ExampleApp : public tv::TApplication {
 public:
  tv::TMenuBar* InitMenuBar(tv::TRect r) override {
    // A rectangle's B corner is exclusive, so this leaves the menu bar just the top row of r.
    r.B.Y = short(r.A.Y + 1);
    return new tv::TMenuBar(r, {
        tv::SubMenu("~F~ile", tv::hcNoContext, {
            tv::MenuItem("~N~ew window", cmNewWindow, tv::kbF2, tv::hcNoContext, "F2"),
            tv::MenuItem("~A~bout...", cmAboutBox),
            tv::MenuLine(),
            tv::MenuItem("E~x~it", tv::cmQuit, tv::kbNoKey, tv::hcNoContext, "Alt+X"),
        }),
        tv::SubMenu("~W~indow", tv::hcNoContext, tv::StandardWindowMenuItems()),
    });
  }

  tv::TStatusLine* InitStatusLine(tv::TRect r) override {
    r.A.Y = short(r.B.Y - 1);
    tv::TStatusDef def = tv::StandardStatusDef();
    // Both inserts count from the front: New goes in behind the first standard item, and Menu at
    // position 2 then lands right behind New. The standard definition must hold at least one item
    // for the first insert to be valid.
    def.Items.insert(def.Items.begin() + 1, {"~F2~ New", tv::kbF2, cmNewWindow});
    def.Items.insert(def.Items.begin() + 2, {"~F10~ Menu", tv::kbF10, tv::cmMenu});
    return new tv::TStatusLine(r, {def});
  }

  void HandleEvent(tv::TEvent& event) override {
    // The base class goes first, so the switch sees only commands it has left over. Commands not
    // listed below return without being cleared and stay available to others.
    tv::TApplication::HandleEvent(event);
    if (event.What != tv::evCommand) return;
    switch (event.Message.Command) {
      case cmNewWindow: NewWindow(); break;
      case cmAboutBox: About(); break;
      case tv::cmCloseAll: CloseAll(); break;
      default: return;
    }
    ClearEvent(event);
  }

  void NewWindow() {
    ++Count_;
    // Staggers the windows: number 1 opens at (5, 2), number 8 at (0, 6), and the pattern repeats
    // after 40. The right edge never passes column 71 nor the bottom row 18, so a new window fits
    // an 80 by 25 screen.
    int x = (Count_ * 5) % 40, y = (Count_ * 2) % 10;
    auto* w = new tv::TWindow(tv::TRect(x, y, x + 36, y + 10), "Window " + std::to_string(Count_),
                              Count_ <= 9 ? Count_ : tv::wnNoNumber);
    w->Options |= tv::ofTileable;
    if (Count_ % 2 == 0) w->Palette = tv::TWindowPalette::Cyan;
    w->Insert(new tv::TStaticText(tv::TRect(1, 1, 35, 9),
                                  "\x03Window text\r\rDrag the title to move, the lower right corner "
                                  "to size; F5 zooms, F6 goes to the next window, Alt-F3 closes."));
    InsertWindow(w);
  }

  void About() {
    auto* d = new tv::TDialog(tv::TRect(0, 0, 40, 10), "About");
    d->Options |= tv::ofCentered;
    d->Insert(new tv::TStaticText(tv::TRect(2, 2, 38, 5),
                                  "\x03Framework example\r\x03" "desktop, menus, windows\r\x03" "and dialogs"));
    d->Insert(new tv::TButton(tv::TRect(15, 6, 25, 8), "~O~K", tv::cmOK, tv::bfDefault));
    d->SelectNext(true);
    ExecuteDialog(d);
  }

  void CloseAll() {
    // Runs from the last index down, so a window that leaves the desktop on closing does not shift
    // the ones still to be visited. The cast passes over views that are not windows, such as the
    // background.
    for (int i = Desktop->Count() - 1; i >= 0; --i)
      if (auto* w = dynamic_cast<tv::TWindow*>(Desktop->At(i))) w->Close();
  }

 private:
  // Counts windows opened, not windows open: closing one does not free its number.
  int Count_ = 0;
};

// Keys played on the headless screen: two windows, the About box, tile.
void Script(tv::THeadlessDriver& d) {
  // Alt-X must stay last, as it is what ends Run in the scripted case.
  for (uint16_t k : {tv::kbF2, tv::kbF2, tv::kbAltF, uint16_t('a'), tv::kbEnter, tv::kbAltW,
                     uint16_t('t'), tv::kbAltX})
    d.PushKey(k);
}

}  // namespace

int main() {
  std::unique_ptr<tv::TScreenDriver> terminal = tv::OpenTerminal();
  tv::THeadlessDriver headless(80, 25);
  tv::SetScreenDriver(terminal ? terminal.get() : static_cast<tv::TScreenDriver*>(&headless));
  if (!terminal) Script(headless);
  {
    // The inner block destroys the application while its screen driver is still set; the headless
    // screen outlives it, so its rows can be printed afterwards.
    ExampleApp app;
    app.InitViews();
    app.NewWindow();
    app.Run();
  }
  tv::SetScreenDriver(nullptr);
  if (!terminal) {
    for (int y = 0; y < headless.Height(); ++y) std::printf("%s\n", headless.Row(y).c_str());
  }
  return 0;
}
