// Modal dialogs: the command that closes them, by keys, hot letters and the
// mouse, with every event read through the application's GetEvent; buttons
// drawn with their hot letter and shadow.
#include "tv/dialog.h"

#include <deque>

#include "tests/tv/tv_fixture.h"
#include "tv/button.h"
#include "tv/static_text.h"

namespace tv::test {
namespace {

TDialog* MakeDialog() {
  auto* d = new TDialog(TRect(20, 5, 60, 15), "Question");
  d->Insert(new TStaticText(TRect(2, 2, 38, 3), "\x03Proceed?"));
  d->Insert(new TButton(TRect(5, 6, 15, 8), "~O~K", cmOK, bfDefault));
  d->Insert(new TButton(TRect(20, 6, 32, 8), "~C~ancel", cmCancel, bfNormal));
  d->SelectNext(true);  // focus the first button
  return d;
}

struct DialogCase {
  const char* Name;
  std::vector<uint16_t> Keys;
  std::vector<TPoint> Clicks;  // screen positions
  uint16_t Expected;
};
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.Name; }

class DialogClose : public AppFixture<>, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogClose, ReturnsTheClosingCommand) {
  for (uint16_t k : GetParam().Keys) Driver->PushKey(k);
  for (TPoint p : GetParam().Clicks) Driver->Click(p);
  int before = App->EventsSeen;
  uint16_t result = App->ExecuteDialog(MakeDialog());
  EXPECT_EQ(result, GetParam().Expected);
  // Every input event went through the application's GetEvent.
  EXPECT_GE(App->EventsSeen - before,
            int(GetParam().Keys.size() + 2 * GetParam().Clicks.size()));
  EXPECT_EQ(App->Desktop->Count(), 1);  // the dialog is gone
  EXPECT_EQ(TView::TheTopView, nullptr);
}

// The dialog lies at (20, 6) on the screen; OK at columns 25..34 of row 12,
// Cancel at 40..51, the close icon at 22..24 of row 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogClose,
    ::testing::Values(
        DialogCase{"EnterPressesDefault", {kbEnter}, {}, cmOK},
        DialogCase{"EscCancels", {kbEsc}, {}, cmCancel},
        DialogCase{"TabMovesDefault", {kbTab, kbEnter}, {}, cmCancel},
        DialogCase{"AltHotLetter", {kbAltC}, {}, cmCancel},
        DialogCase{"PlainHotLetter", {'c'}, {}, cmCancel},
        DialogCase{"SpacePressesFocused", {' '}, {}, cmOK},
        DialogCase{"AltF3Cancels", {kbAltF3}, {}, cmCancel},
        DialogCase{"ClickButton", {}, {TPoint{44, 12}}, cmCancel},
        DialogCase{"ClickCloseIcon", {}, {TPoint{23, 6}}, cmCancel},
        DialogCase{"ClickOutsideIsIgnored", {kbEnter}, {TPoint{2, 20}}, cmOK}),
    [](const auto& info) { return std::string(info.param.Name); });

// An application whose GetEvent produces the events itself: a dialog can
// only end if its loop reads through this override.
class ScriptedApp : public TestApp {
 public:
  void GetEvent(TEvent& event) override {
    ++ScriptedCalls;
    if (!Script.empty()) {
      event = Script.front();
      Script.pop_front();
      return;
    }
    TestApp::GetEvent(event);
  }
  std::deque<TEvent> Script;
  int ScriptedCalls = 0;
};

using ScriptedDialog = AppFixture<ScriptedApp>;

TEST_F(ScriptedDialog, ModalLoopReadsThroughApplicationGetEvent) {
  TEvent nothing;
  TEvent right;
  right.What = evKeyDown;
  right.KeyDown = TKeyDownEvent{kbTab, 0};
  TEvent enter;
  enter.What = evKeyDown;
  enter.KeyDown = TKeyDownEvent{kbEnter, 0};
  App->Script = {nothing, right, nothing, enter};
  EXPECT_EQ(App->ExecuteDialog(MakeDialog()), cmCancel);
  EXPECT_TRUE(App->Script.empty());
  EXPECT_GE(App->ScriptedCalls, 5);  // the script, then Enter's broadcast and command
}

TEST_F(ScriptedDialog, NestedDialogsReturnInOrder) {
  std::vector<uint16_t> results;
  App->WhenIdle = [&] {
    Driver->PushKey(kbEsc);  // closes the inner dialog
    results.push_back(App->ExecuteDialog(MakeDialog()));
    Driver->PushKey(kbEnter);  // then the outer one
  };
  results.push_back(App->ExecuteDialog(MakeDialog()));
  EXPECT_EQ(results, (std::vector<uint16_t>{cmCancel, cmOK}));
}

using DialogDraw = AppFixture<>;

TEST_F(DialogDraw, ButtonsShowTitleAndShadow) {
  std::string okRow, shadowRow, titleRow;
  uint8_t okAttr = 0, hotAttr = 0, cancelAttr = 0;
  App->WhenIdle = [&] {
    titleRow = Row(8).substr(20, 40);
    okRow = Row(12).substr(25, 10);
    shadowRow = Row(13).substr(25, 10);
    okAttr = Driver->AttrAt(30, 12);
    hotAttr = Driver->AttrAt(28, 12);
    cancelAttr = Driver->AttrAt(41, 12);
    Driver->PushKey(kbEsc);
  };
  App->ExecuteDialog(MakeDialog());
  EXPECT_EQ(titleRow, Cp({0xBA}) + std::string(15, ' ') + "Proceed?" + std::string(15, ' ') + Cp({0xBA}));
  EXPECT_EQ(okRow, "   OK    " + Cp({0xDC}));
  EXPECT_EQ(shadowRow, " " + std::string(9, char(0xDF)));
  EXPECT_EQ(okAttr, cpAppColor[42]);     // focused button (dialog entry 12)
  EXPECT_EQ(hotAttr, cpAppColor[44]);    // shortcut
  EXPECT_EQ(cancelAttr, cpAppColor[40]); // normal button
}

}  // namespace
}  // namespace tv::test

namespace tv::test {
namespace {

// Records the broadcasts of one command that reach it.
class BroadcastCounter : public TView {
 public:
  BroadcastCounter(TRect r, uint16_t command, std::vector<void*>* sources)
      : TView(r), Command(command), Sources(sources) {
    EventMask |= evBroadcast;
  }
  void HandleEvent(TEvent& e) override {
    if (e.What == evBroadcast && e.Message.Command == Command) {
      Sources->push_back(e.Message.InfoPtr);
      ClearEvent(e);
    }
  }
  uint16_t Command;
  std::vector<void*>* Sources;
};

using ButtonTest = AppFixture<>;

TEST_F(ButtonTest, BroadcastButtonTellsItsOwnerAndDisabledButtonDoesNothing) {
  constexpr uint16_t cmRefresh = 1500;
  auto* d = new TDialog(TRect(0, 0, 40, 10), "Buttons");
  std::vector<void*> sources;
  d->Insert(new BroadcastCounter(TRect(1, 1, 2, 2), cmRefresh, &sources));
  auto* refresh = new TButton(TRect(2, 6, 14, 8), "~R~efresh", cmRefresh, bfBroadcast);
  d->Insert(refresh);
  d->Insert(new TButton(TRect(20, 6, 30, 8), "~O~K", cmOK, bfDefault));
  TView::DisableCommand(cmOK);
  App->WhenIdle = [&] { Keys({kbEsc}); };
  Keys({kbAltR, kbAltO, kbEnter, kbAltR});
  EXPECT_EQ(App->ExecuteDialog(d), cmCancel);  // OK stayed disabled, Esc ended it
  EXPECT_EQ(sources, (std::vector<void*>{refresh, refresh}));
  EXPECT_TRUE(App->Commands.empty());
}

// Deletes the view a broadcast of Command names.
class RemoveOnBroadcast : public TView {
 public:
  explicit RemoveOnBroadcast(uint16_t command) : TView(TRect(0, 0, 0, 0)), Command_(command) {
    EventMask |= evBroadcast;
  }
  void HandleEvent(TEvent& e) override {
    if (e.What == evBroadcast && e.Message.Command == Command_) {
      Destroy(static_cast<TView*>(e.Message.InfoPtr));
      ClearEvent(e);
    }
  }

 private:
  uint16_t Command_;
};

// A broadcasting button whose owner deletes it when told it was pressed by
// the mouse: a command that came while the button was held still reaches
// the application afterwards.
TEST_F(ButtonTest, ButtonDeletedByItsOwnPressKeepsWhatCameMeanwhile) {
  constexpr uint16_t cmRemoveMe = 1500, cmMeanwhile = 1501;
  auto* d = new TDialog(TRect(0, 0, 40, 10), "Buttons");
  d->Insert(new RemoveOnBroadcast(cmRemoveMe));
  d->Insert(new TButton(TRect(2, 6, 14, 8), "~R~emove", cmRemoveMe, bfBroadcast));
  App->InsertWindow(d);
  const TPoint face{5, 7};  // the dialog starts on the desktop's first row
  Driver->PushMouse(evMouseDown, face);
  App->WhenIdle = [&] {
    TEvent meanwhile;
    meanwhile.What = evCommand;
    meanwhile.Message = TMessageEvent{cmMeanwhile, nullptr};
    App->PutEvent(meanwhile);
    Driver->PushMouse(evMouseUp, face);
  };
  Pump();
  EXPECT_EQ(d->Count(), 2);  // the frame and the remover
  EXPECT_EQ(App->Commands, (std::vector<uint16_t>{cmMeanwhile}));
}

TEST_F(ButtonTest, CursorOfTheFocusedViewShowsUnlessCovered) {
  TWindow* w = AddWindow(TRect(0, 0, 30, 10), "W");
  auto* v = new TView(TRect(2, 2, 20, 3));
  v->Options |= ofSelectable;
  v->SetCursor(3, 0);
  v->ShowCursor();
  w->Insert(v);
  App->FlushScreen();
  EXPECT_TRUE(Driver->CursorVisible());
  EXPECT_EQ(Driver->CursorWhere(), (TPoint{5, 3}));
  TWindow* cover = AddWindow(TRect(4, 1, 30, 5), "Cover");
  App->FlushScreen();
  EXPECT_FALSE(Driver->CursorVisible());
  cover->Close();
  App->FlushScreen();
  EXPECT_TRUE(Driver->CursorVisible());
}

}  // namespace
}  // namespace tv::test
