#pragma once
// The application fixture with a clock the test moves: presses are double
// clicks only when the test says so, and a held button never repeats on its
// own. Dialogs inserted here are not modal, so a test drives them by keys
// and reads the screen between steps.
#include <functional>
#include <string_view>
#include <vector>

#include "tests/tv/tv_fixture.h"
#include "tv/dialog.h"

namespace tv::test {

// A view that notes, for every broadcast of one command reaching its owner,
// what read takes from the event's InfoPtr at that moment.
class BroadcastLog : public TView {
 public:
  BroadcastLog(uint16_t command, std::function<int(void*)> read)
      : TView(TRect(0, 0, 0, 0)), Command_(command), Read_(std::move(read)) {
    EventMask |= evBroadcast;
  }
  void HandleEvent(TEvent& event) override {
    if (event.What == evBroadcast && event.Message.Command == Command_)
      Values.push_back(Read_(event.Message.InfoPtr));
  }
  std::vector<int> Values;

 private:
  uint16_t Command_;
  std::function<int(void*)> Read_;
};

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
    for (char c : text) Driver->PushKey(c == '\r' ? kbEnter : uint8_t(c));
  }
  // A press and release that is never a double click.
  void Click(TPoint where) {
    WidgetNow += 10000;
    Driver->Click(where);
    Pump();
  }
  void DoubleClick(TPoint where) {
    WidgetNow += 10000;
    Driver->Click(where);
    Driver->Click(where);
    Pump();
  }
  // A gray dialog on the desktop at r, selected, not modal.
  TDialog* AddDialog(TRect r, const char* title = "Test") {
    auto* d = new TDialog(r, title);
    App->InsertWindow(d);
    App->FlushScreen();
    return d;
  }
  void Show() {
    App->FlushScreen();
  }
};

}  // namespace tv::test
