// Status line: items drawn, hidden keys, keys acting before the focused
// window, mouse presses, disabled commands; Run ending on cmQuit.
#include "tv/status_line.h"

#include "tests/tv/tv_fixture.h"

namespace tv::test {
namespace {

// Drives an application whose status line holds Alt-X, a visible F2 item and an F3 item without a
// label, and checks where keys and mouse presses end up. The status line sees a key first: one
// that matches an enabled item becomes a command, which TestApp records, and the rest go on to the
// focused KeyEater. Events are only queued at first; nothing happens to them until Pump or Run
// turns the loop.
constexpr uint16_t cmSave = 2000;

// Counts the mouse presses that reach the status line.
class CountingStatusLine : public TStatusLine {
 public:
  using TStatusLine::TStatusLine;
  void HandleEvent(TEvent& e) override {
    // Counted before the base class runs, which may clear the event.
    if (e.What == evMouseDown) ++Presses;
    TStatusLine::HandleEvent(e);
  }
  int Presses = 0;
};

class StatusApp : public TestApp {
 public:
  TStatusLine* InitStatusLine(TRect r) override {
    r.A.Y = short(r.B.Y - 1);
    TStatusDef def = StandardStatusDef();
    def.Items.push_back({"~F2~ Save", kbF2, cmSave});
    // An item with an empty label is not drawn, yet F3 still issues its command.
    def.Items.push_back({"", kbF3, cmSave + 1});
    return new CountingStatusLine(r, {def});
  }
};

// A window whose focused view takes every key it gets.
class KeyEater : public TView {
 public:
  explicit KeyEater(TRect r) : TView(r) { Options |= ofSelectable; }
  void HandleEvent(TEvent& e) override {
    TView::HandleEvent(e);
    if (e.What == evKeyDown) {
      Eaten.push_back(e.KeyDown.KeyCode);
      ClearEvent(e);
    }
  }
  std::vector<uint16_t> Eaten;
};

class StatusTest : public AppFixture<StatusApp> {
 protected:
  KeyEater* AddEater() {
    TWindow* w = AddWindow(TRect(0, 0, 40, 10), "W");
    auto* eater = new KeyEater(TRect(1, 1, 39, 9));
    w->Insert(eater);
    return eater;
  }
  CountingStatusLine* Status() { return static_cast<CountingStatusLine*>(App->StatusLine); }
};

TEST_F(StatusTest, DrawsVisibleItemsOnly) {
  EXPECT_EQ(Row(24).substr(0, 24), " Alt-X Exit  F2 Save    ");
  EXPECT_EQ(Driver->AttrAt(1, 24), cpAppColor[3]);  // highlighted part
  EXPECT_EQ(Driver->AttrAt(7, 24), cpAppColor[1]);
}

TEST_F(StatusTest, KeysActBeforeTheFocusedWindow) {
  KeyEater* eater = AddEater();
  Keys({'x', kbF2, kbF3, 'y', kbAltX});
  Pump();
  EXPECT_EQ(eater->Eaten, (std::vector<uint16_t>{'x', 'y'}));
  EXPECT_EQ(App->Commands, (std::vector<uint16_t>{cmSave, cmSave + 1}));
  EXPECT_EQ(App->EndState, cmQuit);
}

TEST_F(StatusTest, DisabledItemIsDrawnDisabledAndItsKeyPassesOn) {
  KeyEater* eater = AddEater();
  TView::DisableCommand(cmSave);
  Pump();  // the idle turn broadcasts the change
  EXPECT_EQ(Driver->AttrAt(14, 24), cpAppColor[2]);
  Keys({kbF2});
  Pump();
  EXPECT_EQ(eater->Eaten, std::vector<uint16_t>{kbF2});
  EXPECT_TRUE(App->Commands.empty());
}

TEST_F(StatusTest, ClickOnItemIssuesItsCommand) {
  Driver->Click(TPoint{15, 24});
  Driver->Click(TPoint{50, 24});  // no item there
  Pump();
  EXPECT_EQ(App->Commands, std::vector<uint16_t>{cmSave});
}

TEST_F(StatusTest, PressOnViewLyingOverTheStatusLineDoesNotReachIt) {
  App->Insert(new TView(TRect(60, 24, 80, 25)));
  Driver->Click(TPoint{70, 24});
  Pump();
  EXPECT_EQ(Status()->Presses, 0);
  Driver->Click(TPoint{40, 24});
  Pump();
  EXPECT_EQ(Status()->Presses, 1);
}

TEST_F(StatusTest, RunEndsOnAltX) {
  Keys({'a', kbAltX});
  App->Run();
  EXPECT_EQ(App->EndState, cmQuit);
  EXPECT_FALSE(Driver->InputPending());
}

}  // namespace
}  // namespace tv::test
