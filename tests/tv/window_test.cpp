// Windows on the desktop: frame drawing and clipping, selection and focus,
// close, zoom, moving and sizing by keyboard and mouse, tile and cascade.
#include "tv/window.h"

#include <functional>

#include "tests/tv/tv_fixture.h"
#include "tv/dialog.h"
#include "tv/frame.h"
#include "tv/scroll_bar.h"

namespace tv::test {
namespace {

using WindowTest = AppFixture<>;

std::string Repeat(int c, int n) { return std::string(size_t(n), char(c)); }

TEST_F(WindowTest, ActiveFrameShowsTitleIconsNumberAndResizeCorner) {
  AddWindow(TRect(0, 0, 30, 8), "Alpha", 1);
  std::string top = Cp({0xC9, 0xCD, '[', 0xFE, ']'}) + Repeat(0xCD, 6) + " Alpha " +
                    Repeat(0xCD, 5) + "1" + Cp({0xCD, '[', 0x18, ']', 0xCD, 0xBB});
  EXPECT_EQ(Row(1).substr(0, 30), top);
  EXPECT_EQ(Row(8).substr(0, 30), Cp({0xC8}) + Repeat(0xCD, 27) + Cp({0xC4, 0xD9}));
  EXPECT_EQ(Row(2).substr(0, 30), Cp({0xBA}) + std::string(28, ' ') + Cp({0xBA}));
  EXPECT_EQ(Driver->AttrAt(0, 1), cpAppColor[8]);   // blue window, active frame
  EXPECT_EQ(Driver->AttrAt(3, 1), cpAppColor[9]);   // icon
  EXPECT_EQ(Driver->AttrAt(1, 2), cpAppColor[8]);   // interior in the frame colour
}

TEST_F(WindowTest, InactiveFrameIsSingleWithoutIcons) {
  AddWindow(TRect(0, 0, 30, 8), "Alpha", 1);
  AddWindow(TRect(40, 0, 70, 8), "Beta", 2);
  EXPECT_EQ(Row(1).substr(0, 5), Cp({0xDA, 0xC4, 0xC4, 0xC4, 0xC4}));
  EXPECT_EQ(Row(8).substr(28, 2), Cp({0xC4, 0xD9}));
  EXPECT_EQ(Driver->AttrAt(0, 1), cpAppColor[7]);  // passive frame
  EXPECT_EQ(Row(1).substr(40, 1), Cp({0xC9}));
}

TEST_F(WindowTest, RedrawOfBackWindowIsClippedByFrontWindow) {
  TWindow* back = AddWindow(TRect(0, 0, 30, 10), "Back");
  AddWindow(TRect(10, 3, 40, 12), "Front");
  back->DrawView();
  App->FlushScreen();
  EXPECT_EQ(Driver->CellAt(10, 4).Char, 0xC9);  // front window's corner stays
  EXPECT_EQ(Driver->CellAt(9, 4).Char, ' ');    // back window's interior
  EXPECT_EQ(Driver->CellAt(29, 1).Char, 0xBF);  // back window's own corner
}

// A flush goes out only when a cell that can be seen changed: a redraw that
// puts back what is shown, or changes only what a window in front hides,
// sends nothing; a change that can be seen is sent.
TEST_F(WindowTest, OnlyAChangeThatCanBeSeenMakesAFlush) {
  TWindow* back = AddWindow(TRect(0, 0, 30, 10), "Back");
  TWindow* front = AddWindow(TRect(0, 0, 30, 10), "Front");
  struct Step {
    TWindow* Window;
    const char* Title;
    bool Flushed;
  };
  const Step steps[] = {{front, "Front", false}, {back, "Hidden", false}, {front, "Shown", true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Title);
    const int flushes = Driver->FlushCount();
    step.Window->Title = step.Title;
    step.Window->DrawView();
    App->FlushScreen();
    EXPECT_EQ(Driver->FlushCount() - flushes, step.Flushed ? 1 : 0);
  }
  EXPECT_NE(Row(1).find(" Shown "), std::string::npos) << Row(1);
}

TEST_F(WindowTest, ClickOnBackWindowBringsItToFront) {
  TWindow* back = AddWindow(TRect(0, 0, 30, 10), "Back");
  TWindow* front = AddWindow(TRect(10, 3, 40, 12), "Front");
  Driver->Click(Desk(2, 5));
  Pump();
  EXPECT_EQ(App->Desktop->Current, back);
  EXPECT_EQ(App->Desktop->At(App->Desktop->Count() - 1), back);
  EXPECT_TRUE(back->GetState(sfActive | sfFocused));
  EXPECT_FALSE(front->GetState(sfActive));
  EXPECT_EQ(Driver->CellAt(10, 4).Char, ' ');  // the front window is now covered
}

TEST_F(WindowTest, AltNumberSelectsWindow) {
  TWindow* one = AddWindow(TRect(0, 0, 30, 10), "One", 1);
  AddWindow(TRect(5, 2, 35, 12), "Two", 2);
  Keys({kbAlt1});
  Pump();
  EXPECT_EQ(App->Desktop->Current, one);
  Keys({kbAlt5});  // no such window: nothing changes
  Pump();
  EXPECT_EQ(App->Desktop->Current, one);
}

TEST_F(WindowTest, NextAndPreviousVisitEveryWindow) {
  TWindow* a = AddWindow(TRect(0, 0, 30, 10), "A");
  TWindow* b = AddWindow(TRect(2, 2, 32, 12), "B");
  TWindow* c = AddWindow(TRect(4, 4, 34, 14), "C");
  std::vector<TView*> seen;
  for (int i = 0; i < 3; ++i) {
    Keys({kbF6});
    Pump();
    seen.push_back(App->Desktop->Current);
  }
  EXPECT_EQ(seen, (std::vector<TView*>{a, b, c}));
  seen.clear();
  for (int i = 0; i < 3; ++i) {
    Keys({kbShiftF6});
    Pump();
    seen.push_back(App->Desktop->Current);
  }
  EXPECT_EQ(seen, (std::vector<TView*>{b, a, c}));
}

TEST_F(WindowTest, CloseByKeyAndByIcon) {
  TWindow* a = AddWindow(TRect(0, 0, 30, 10), "A");
  AddWindow(TRect(40, 0, 70, 10), "B");
  Keys({kbAltF3});
  Pump();
  EXPECT_EQ(App->Desktop->Count(), 2);  // background and A
  EXPECT_EQ(App->Desktop->Current, a);
  Driver->Click(Desk(3, 0));  // A's close icon
  Pump();
  EXPECT_EQ(App->Desktop->Count(), 1);
  EXPECT_FALSE(TView::CommandEnabled(cmClose));
  EXPECT_EQ(Driver->CellAt(3, 1).Char, TDesktop::kDefaultPattern);
}

TEST_F(WindowTest, WindowWithoutCloseFlagStays) {
  TWindow* a = AddWindow(TRect(0, 0, 30, 10), "A");
  a->Flags &= ~wfClose;
  a->Select();
  TView::DisableCommand(cmClose);
  Keys({kbAltF3});
  Pump();
  EXPECT_EQ(App->Desktop->Count(), 2);
  EXPECT_FALSE(TView::CommandEnabled(cmClose));
}

TEST_F(WindowTest, WindowCommandsFollowSelection) {
  EXPECT_FALSE(TView::CommandEnabled(cmZoom));
  TWindow* a = AddWindow(TRect(0, 0, 30, 10), "A");
  EXPECT_TRUE(TView::CommandEnabled(cmZoom));
  EXPECT_TRUE(TView::CommandEnabled(cmNext));
  a->Close();
  EXPECT_FALSE(TView::CommandEnabled(cmZoom));
}

TEST_F(WindowTest, ZoomByKeyIconAndDoubleClick) {
  TWindow* a = AddWindow(TRect(5, 3, 35, 13), "A");
  Keys({kbF5});
  Pump();
  EXPECT_EQ(a->GetBounds(), TRect(0, 0, 80, 23));
  EXPECT_EQ(Row(1).substr(75, 3), Cp({'[', 0x12, ']'}));
  Driver->Click(TPoint{76, 1});  // the zoom icon restores
  Pump();
  EXPECT_EQ(a->GetBounds(), TRect(5, 3, 35, 13));
  Driver->Click(Desk(15, 3));
  Driver->Click(Desk(15, 3));  // a double click on the title bar
  Pump();
  EXPECT_EQ(a->GetBounds(), TRect(0, 0, 80, 23));
}

struct DragCase {
  const char* Name;
  std::vector<std::pair<uint16_t, uint8_t>> Keys;  // after Ctrl-F5
  TRect Expected;
};
void PrintTo(const DragCase& c, std::ostream* os) { *os << c.Name; }

class KeyboardDrag : public AppFixture<>, public ::testing::WithParamInterface<DragCase> {};

TEST_P(KeyboardDrag, MovesAndSizes) {
  TWindow* a = AddWindow(TRect(10, 5, 40, 15), "A");
  Driver->PushKey(kbCtrlF5);
  for (auto [key, shift] : GetParam().Keys) Driver->PushKey(key, shift);
  Pump();
  EXPECT_EQ(a->GetBounds(), GetParam().Expected);
  EXPECT_FALSE(a->GetState(sfDragging));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyboardDrag,
    ::testing::Values(
        DragCase{"ArrowsMove", {{kbRight, 0}, {kbRight, 0}, {kbDown, 0}, {kbEnter, 0}}, TRect(12, 6, 42, 16)},
        DragCase{"EscPutsBack", {{kbLeft, 0}, {kbUp, 0}, {kbEsc, 0}}, TRect(10, 5, 40, 15)},
        DragCase{"ShiftArrowsSize", {{kbRight, 1}, {kbDown, 1}, {kbLeft, 2}, {kbEnter, 0}}, TRect(10, 5, 40, 16)},
        DragCase{"NotSmallerThanMinimum", {{kbUp, 1}, {kbUp, 1}, {kbUp, 1}, {kbUp, 1}, {kbUp, 1}, {kbEnter, 0}}, TRect(10, 5, 40, 11)},
        DragCase{"TopStaysOnDesktop", {{kbPgUp, 0}, {kbUp, 0}, {kbEnter, 0}}, TRect(10, 0, 40, 10)},
        DragCase{"HomeMovesToLeftEdge", {{kbHome, 0}, {kbEnter, 0}}, TRect(0, 5, 30, 15)}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WindowTest, MouseDragsTitleToMoveAndCornerToSize) {
  TWindow* a = AddWindow(TRect(10, 5, 40, 15), "A");
  Driver->PushMouse(evMouseDown, Desk(20, 5));
  Driver->PushMouse(evMouseMove, Desk(25, 8));
  Driver->PushMouse(evMouseUp, Desk(25, 8), 0);
  Pump();
  EXPECT_EQ(a->GetBounds(), TRect(15, 8, 45, 18));
  Driver->PushMouse(evMouseDown, Desk(44, 17));
  Driver->PushMouse(evMouseMove, Desk(50, 19));
  Driver->PushMouse(evMouseUp, Desk(50, 19), 0);
  Pump();
  EXPECT_EQ(a->GetBounds(), TRect(15, 8, 51, 20));
  EXPECT_EQ(Driver->CellAt(50, 20).Char, 0xD9);
}

struct TileCase {
  int Windows;
  std::vector<TRect> Expected;  // front-most window first
};
void PrintTo(const TileCase& c, std::ostream* os) { *os << c.Windows << " windows"; }

class Tiling : public AppFixture<>, public ::testing::WithParamInterface<TileCase> {};

TEST_P(Tiling, FillsTheDesktop) {
  std::vector<TWindow*> windows;
  for (int i = 0; i < GetParam().Windows; ++i)
    windows.insert(windows.begin(), AddWindow(TRect(i, i, i + 20, i + 8), "W"));
  auto* fixed = new TWindow(TRect(50, 10, 70, 20), "Fixed", wnNoNumber);  // not tileable
  App->InsertWindow(fixed);
  fixed->PutInFrontOf(App->Desktop->Background);
  App->PutEvent(*[] { static TEvent e; e.What = evCommand; e.Message = TMessageEvent{cmTile, nullptr}; return &e; }());
  Pump();
  for (size_t i = 0; i < windows.size(); ++i)
    EXPECT_EQ(windows[i]->GetBounds(), GetParam().Expected[i]) << "window " << i;
  EXPECT_EQ(fixed->GetBounds(), TRect(50, 10, 70, 20));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tiling,
    ::testing::Values(
        TileCase{1, {TRect(0, 0, 80, 23)}},
        TileCase{2, {TRect(0, 0, 40, 23), TRect(40, 0, 80, 23)}},
        TileCase{3, {TRect(0, 0, 40, 23), TRect(40, 0, 80, 11), TRect(40, 11, 80, 23)}},
        TileCase{4, {TRect(0, 0, 40, 11), TRect(0, 11, 40, 23), TRect(40, 0, 80, 11), TRect(40, 11, 80, 23)}},
        TileCase{5, {TRect(0, 0, 26, 23), TRect(26, 0, 53, 11), TRect(26, 11, 53, 23),
                     TRect(53, 0, 80, 11), TRect(53, 11, 80, 23)}}));

TEST_F(WindowTest, TileLeavesWindowsAloneWhenTheyWouldBeTooSmall) {
  std::vector<TWindow*> windows;
  for (int i = 0; i < 20; ++i) windows.push_back(AddWindow(TRect(i, i % 10, i + 20, i % 10 + 8), "W"));
  App->Tile();
  EXPECT_EQ(windows[0]->GetBounds(), TRect(0, 0, 20, 8));
}

TEST_F(WindowTest, CascadeStepsFromTheBack) {
  TWindow* a = AddWindow(TRect(30, 3, 60, 13), "A");
  TWindow* b = AddWindow(TRect(10, 10, 30, 20), "B");
  TWindow* c = AddWindow(TRect(0, 0, 20, 8), "C");
  App->Cascade();
  EXPECT_EQ(a->GetBounds(), TRect(0, 0, 80, 23));
  EXPECT_EQ(b->GetBounds(), TRect(1, 1, 80, 23));
  EXPECT_EQ(c->GetBounds(), TRect(2, 2, 80, 23));
  EXPECT_EQ(App->Desktop->Current, c);
}

// A selectable view that records the keys it gets.
class KeyView : public TView {
 public:
  explicit KeyView(TRect r) : TView(r) { Options |= ofSelectable; }
  void HandleEvent(TEvent& e) override {
    TView::HandleEvent(e);
    if (e.What == evKeyDown && e.KeyDown.CharCode() >= ' ') {
      Keys.push_back(e.KeyDown.KeyCode);
      ClearEvent(e);
    }
  }
  std::vector<uint16_t> Keys;
};

TEST_F(WindowTest, FocusFollowsTabAndReachesTheFocusedView) {
  TWindow* w = AddWindow(TRect(0, 0, 40, 10), "W");
  auto* first = new KeyView(TRect(1, 1, 10, 2));
  auto* second = new KeyView(TRect(1, 2, 10, 3));
  w->Insert(first);
  w->Insert(second);
  EXPECT_EQ(w->Current, second);
  EXPECT_TRUE(second->GetState(sfFocused));
  Keys({'a', kbTab, 'b', kbShiftTab, 'c'});
  Pump();
  EXPECT_EQ(second->Keys, (std::vector<uint16_t>{'a', 'c'}));
  EXPECT_EQ(first->Keys, std::vector<uint16_t>{'b'});
  EXPECT_FALSE(first->GetState(sfFocused));
  // The window in the back loses the focus with its views.
  AddWindow(TRect(40, 0, 70, 10), "Other");
  EXPECT_FALSE(second->GetState(sfFocused));
  EXPECT_TRUE(second->GetState(sfSelected));
}

TEST_F(WindowTest, FramedSubviewGetsLinesJoinedToTheFrame) {
  TWindow* w = AddWindow(TRect(0, 0, 20, 8), "W");
  auto* v = new TView(TRect(1, 3, 19, 4));
  v->Options |= ofFramed;
  w->Insert(v);
  w->DrawView();
  App->FlushScreen();
  EXPECT_EQ(Row(3).substr(0, 20), Cp({0xC7}) + Repeat(0xC4, 18) + Cp({0xB6}));
  EXPECT_EQ(Row(5).substr(0, 20), Cp({0xC7}) + Repeat(0xC4, 18) + Cp({0xB6}));
}

TEST_F(WindowTest, ScreenResizeScalesTheDesktop) {
  TWindow* a = AddWindow(TRect(0, 0, 40, 23), "A");
  Driver->Resize(160, 50);
  Pump();
  EXPECT_EQ(App->GetBounds(), TRect(0, 0, 160, 50));
  EXPECT_EQ(App->Desktop->GetBounds(), TRect(0, 1, 160, 49));
  EXPECT_EQ(a->GetBounds(), TRect(0, 0, 80, 48));
  EXPECT_EQ(Row(49).substr(0, 12), " Alt-X Exit ");
}

// A screen shrunk below the windows' smallest size: like moving or sizing,
// the owner's size gives way to the smallest size, whatever the grow mode.
TEST_F(WindowTest, ScreenSmallerThanTheSmallestWindow) {
  TWindow* scaled = AddWindow(TRect(0, 0, 60, 20), "Scaled");
  auto* fixed = new TDialog(TRect(5, 5, 45, 15), "Fixed");  // grows with nothing
  App->InsertWindow(fixed);
  Driver->Resize(12, 6);
  Pump();
  for (TWindow* w : {scaled, static_cast<TWindow*>(fixed)}) {
    SCOPED_TRACE(w->Title);
    EXPECT_EQ(w->Size, kMinWinSize);
  }
}

// Through tiny screens and back: every view gets back the bounds it had,
// however far the owner squeezed it, and a window stays on the desktop.
TEST_F(WindowTest, ScreenShrunkAndGrownBackRestoresTheLayout) {
  TWindow* scaled = AddWindow(TRect(10, 5, 70, 20), "Scaled");
  auto* fixed = new TDialog(TRect(50, 12, 78, 22), "Fixed");  // grows with nothing
  App->InsertWindow(fixed);
  auto* strip = new TView(TRect(2, 2, 50, 3));  // follows the right edge
  strip->GrowMode = gfGrowHiX;
  scaled->Insert(strip);
  for (TPoint size : {TPoint{20, 5}, TPoint{1, 1}, TPoint{12, 30}, TPoint{80, 25}}) {
    Driver->Resize(size.X, size.Y);
    Pump();
    const TPoint desk = App->Desktop->Size;
    for (TWindow* w : {scaled, static_cast<TWindow*>(fixed)}) {
      SCOPED_TRACE(w->Title + " at " + std::to_string(size.X) + "x" + std::to_string(size.Y));
      EXPECT_GE(w->Origin.X, 0);
      EXPECT_GE(w->Origin.Y, 0);
      EXPECT_LE(w->Origin.X + std::min(w->Size.X, desk.X), std::max<int>(desk.X, kMinWinSize.X));
      EXPECT_LE(w->Origin.Y + std::min(w->Size.Y, desk.Y), std::max<int>(desk.Y, kMinWinSize.Y));
    }
  }
  EXPECT_EQ(App->Desktop->GetBounds(), TRect(0, 1, 80, 24));
  EXPECT_EQ(scaled->GetBounds(), TRect(10, 5, 70, 20));
  EXPECT_EQ(strip->GetBounds(), TRect(2, 2, 50, 3));
  EXPECT_EQ(fixed->GetBounds(), TRect(50, 12, 78, 22));
}

// Zoom on a desktop smaller than the smallest window: zoomed is that size,
// and a second zoom goes back.
TEST_F(WindowTest, ZoomOnADesktopSmallerThanTheWindowTogglesBack) {
  TWindow* w = AddWindow(TRect(2, 0, 20, 7), "W");
  Driver->Resize(20, 5);
  Pump();
  const TRect before = w->GetBounds();
  Keys({kbF5});
  Pump();
  EXPECT_EQ(w->GetBounds(), TRect(0, 0, 20, 6));
  Keys({kbF5});
  Pump();
  EXPECT_EQ(w->GetBounds(), before);
}

// A view that sees a key calls its action (if any) and notes the key; it
// leaves the event for the others.
class KeyWatcher : public TView {
 public:
  KeyWatcher(uint16_t options, std::function<void()> action = nullptr)
      : TView(TRect(0, 0, 1, 1)), Action_(std::move(action)) {
    Options |= options;
  }
  void HandleEvent(TEvent& event) override {
    if (event.What != evKeyDown) return;
    ++Seen;
    if (Action_) Action_();
  }
  int Seen = 0;

 private:
  std::function<void()> Action_;
};

// A pre- or post-processing view that deletes a sibling still waiting for
// the same key: the sibling is skipped, never touched, and the views
// behind it still get the key.
TEST(GroupRouting, ViewDeletedByASiblingDuringAKeyIsSkipped) {
  for (uint16_t option : {ofPreProcess, ofPostProcess}) {
    SCOPED_TRACE(option);
    TGroup group(TRect(0, 0, 10, 10));
    auto* back = new KeyWatcher(option);
    auto* doomed = new KeyWatcher(option);
    group.Insert(back);
    group.Insert(doomed);
    group.Insert(new KeyWatcher(option, [&] { Destroy(doomed); }));  // in front
    TEvent key;
    key.What = evKeyDown;
    key.KeyDown.KeyCode = kbEnter;
    group.HandleEvent(key);
    EXPECT_EQ(group.Count(), 2);
    EXPECT_EQ(back->Seen, 1);
  }
}

// A screen beyond the widest row a view composes: rows are cut there (the
// cells beyond stay as they were) and nothing is read past the row; a
// vertical bar taller than that still ends in its arrow.
TEST_F(WindowTest, ScreenBeyondTheWidestDrawRow) {
  constexpr int kBig = TDrawBuffer::kMaxWidth + 100;
  for (TPoint size : {TPoint{kBig, 30}, TPoint{40, kBig}}) {
    SCOPED_TRACE(testing::Message() << size.X << "x" << size.Y);
    Start(size.X, size.Y);
    TWindow* w = AddWindow(TRect(0, 0, 20, 10), "W");
    w->StandardScrollBar(sbVertical);
    w->StandardScrollBar(sbHorizontal);
    Keys({kbF5});
    Pump();
    ASSERT_EQ(w->GetBounds(), TRect(0, 0, size.X, size.Y - 2));
    for (int x = TDrawBuffer::kMaxWidth; x < size.X - 1; ++x)  // the last: the bar
      ASSERT_EQ(Driver->CellAt(x, 5), TCell{}) << "column " << x;
    if (size.Y > TDrawBuffer::kMaxWidth) {
      EXPECT_EQ(Driver->CellAt(size.X - 1, size.Y - 3).Char, 0x1F);
    }
  }
}

}  // namespace
}  // namespace tv::test
