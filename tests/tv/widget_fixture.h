#pragma once
// The application fixture with a clock the test moves: presses are double
// clicks only when the test says so, and a held button never repeats on its
// own. Dialogs inserted here are not modal, so a test drives them by keys
// and reads the screen between steps.
#include <string_view>

#include "tests/tv/tv_fixture.h"
#include "tv/dialog.h"

namespace tv::test {

inline uint64_t WidgetNow = 0;
inline uint64_t WidgetClock() { return WidgetNow; }

class WidgetTest : public AppFixture<> {
 protected:
  void SetUp() override {
    WidgetNow += 100000;
    SetInputClock(&WidgetClock);
    AppFixture<>::SetUp();
  }
  // Characters as key presses; '\r' is the Enter key.
  void Type(std::string_view text) {
    for (char c : text) driver->PushKey(c == '\r' ? kbEnter : uint8_t(c));
  }
  // A press and release that is never a double click.
  void Click(TPoint where) {
    WidgetNow += 10000;
    driver->Click(where);
    Pump();
  }
  void DoubleClick(TPoint where) {
    WidgetNow += 10000;
    driver->Click(where);
    driver->Click(where);
    Pump();
  }
  // A gray dialog on the desktop at r, selected, not modal.
  TDialog* AddDialog(TRect r, const char* title = "Test") {
    auto* d = new TDialog(r, title);
    app->InsertWindow(d);
    app->FlushScreen();
    return d;
  }
  void Show() {
    app->FlushScreen();
  }
};

}  // namespace tv::test
