// Scroll bars: value clamping and the broadcast of changes, the thumb's
// place, arrows, page areas and thumb dragging by the mouse, keys when the
// bar takes them, and the window's standard bars on the frame.
#include "tv/scroll_bar.h"

#include "tests/tv/widget_fixture.h"

namespace tv::test {
namespace {

class ScrollBarTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Window = AddWindow(TRect(0, 0, 30, 12), "Bars");
    Log = new BroadcastLog(cmScrollBarChanged,
                           [](void* bar) { return static_cast<TScrollBar*>(bar)->Value; });
    Window->Insert(Log);
  }
  TScrollBar* Vertical(uint16_t extra = 0) {
    TScrollBar* bar = Window->StandardScrollBar(sbVertical | extra);
    Show();
    return bar;
  }
  // The bar's cells top to bottom (vertical bar on screen column 29).
  std::string Column() {
    std::string s;
    for (int y = 2; y < 12; ++y) s += char(Driver->CellAt(29, y).Char);
    return s;
  }
  TWindow* Window = nullptr;
  BroadcastLog* Log = nullptr;
};

struct ParamsCase {
  const char* Name;
  int Value, Min, Max;
  int WantValue, WantMin, WantMax;
  bool Broadcast;
};

class ScrollBarParams : public ScrollBarTest, public ::testing::WithParamInterface<ParamsCase> {};

// The bar starts at 0 in 0..0.
TEST_P(ScrollBarParams, ClampsAndBroadcastsOnlyValueChanges) {
  const ParamsCase& c = GetParam();
  TScrollBar* bar = Vertical();
  bar->SetParams(c.Value, c.Min, c.Max, 5, 1);
  EXPECT_EQ(bar->Value, c.WantValue);
  EXPECT_EQ(bar->Min, c.WantMin);
  EXPECT_EQ(bar->Max, c.WantMax);
  EXPECT_EQ(Log->Values.size(), c.Broadcast ? 1u : 0u);
  // Setting the same again says nothing.
  bar->SetParams(c.Value, c.Min, c.Max, 5, 1);
  EXPECT_EQ(Log->Values.size(), c.Broadcast ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollBarParams,
    ::testing::Values(ParamsCase{"InRange", 5, 0, 10, 5, 0, 10, true},
                      ParamsCase{"BelowMin", -3, 0, 10, 0, 0, 10, false},
                      ParamsCase{"AboveMax", 50, 0, 10, 10, 0, 10, true},
                      ParamsCase{"MaxBelowMinIsRaised", 5, 10, 3, 10, 10, 10, true},
                      ParamsCase{"NegativeRange", -7, -20, -5, -7, -20, -5, true},
                      ParamsCase{"EmptyRange", 4, 0, 0, 0, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ScrollBarTest, ThumbStandsForTheValue) {
  TScrollBar* bar = Vertical();
  const std::string page(1, char(0xB1)), thumb(1, char(0xFE)), up(1, char(0x1E)),
      down(1, char(0x1F));
  bar->SetParams(0, 0, 100, 5, 1);
  Show();
  EXPECT_EQ(Column(), up + thumb + std::string(7, char(0xB1)) + down);
  bar->SetValue(100);
  Show();
  EXPECT_EQ(Column(), up + std::string(7, char(0xB1)) + thumb + down);
  bar->SetValue(50);
  EXPECT_EQ(bar->ThumbPos(), 5);  // (50 * 7 + 50) / 100 + 1
  // Positions never leave the page area, whatever the range.
  bar->SetParams(7, 0, 1000000000, 5, 1);
  EXPECT_GE(bar->ThumbPos(), 1);
  EXPECT_LE(bar->ThumbPos(), 8);
}

TEST_F(ScrollBarTest, MouseOnArrowsPagesAndThumb) {
  TScrollBar* bar = Vertical();
  bar->SetParams(10, 0, 100, 20, 2);
  Click(TPoint{29, 11});  // down arrow
  EXPECT_EQ(bar->Value, 12);
  Click(TPoint{29, 2});  // up arrow
  EXPECT_EQ(bar->Value, 10);
  Click(TPoint{29, 9});  // page area below the thumb
  EXPECT_EQ(bar->Value, 30);
  Click(TPoint{29, 3});  // page area above it
  EXPECT_EQ(bar->Value, 10);
  // Drag the thumb to the last page cell: the value goes to the end.
  TPoint thumb{29, short(2 + bar->ThumbPos())};
  Driver->PushMouse(evMouseDown, thumb);
  Driver->PushMouse(evMouseMove, TPoint{29, 10});
  Driver->PushMouse(evMouseUp, TPoint{29, 10}, 0);
  Pump();
  EXPECT_EQ(bar->Value, 100);
  EXPECT_EQ(Log->Values.back(), 100);
  // Dragging far past the end still stops at the end.
  Driver->PushMouse(evMouseDown, TPoint{29, 10});
  Driver->PushMouse(evMouseMove, TPoint{29, 2});
  Driver->PushMouse(evMouseMove, TPoint{29, 0});
  Driver->PushMouse(evMouseUp, TPoint{29, 0}, 0);
  Pump();
  EXPECT_EQ(bar->Value, 0);
}

TEST_F(ScrollBarTest, HeldArrowRepeatsWhileTheMouseStaysOnIt) {
  TScrollBar* bar = Vertical();
  bar->SetParams(0, 0, 100, 20, 1);
  // Each time the input runs dry the clock moves on to the next repeat;
  // the third repeat finds the mouse on the page area and does nothing.
  std::vector<std::function<void()>> script = {
      [&] { WidgetNow += kRepeatDelayMs; },
      [&] { WidgetNow += kAutoRepeatMs; },
      [&] {
        Driver->PushMouse(evMouseMove, TPoint{29, 8});
        WidgetNow += kAutoRepeatMs;
      },
      [&] { Driver->PushMouse(evMouseUp, TPoint{29, 8}, 0); },
  };
  size_t next = 0;
  std::function<void()> runNext = [&] {
    if (next < script.size()) {
      script[next++]();
      App->WhenIdle = runNext;
    }
  };
  App->WhenIdle = runNext;
  Driver->PushMouse(evMouseDown, TPoint{29, 11});
  Step();
  EXPECT_EQ(next, script.size());
  EXPECT_EQ(bar->Value, 3);  // the press and two repeats
}

struct KeyCase {
  const char* Name;
  uint16_t Key;
  int Want;
};

class ScrollBarKeys : public ScrollBarTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ScrollBarKeys, BarWithKeyboardTakesTheKeysOthersLeave) {
  TScrollBar* bar = Vertical(sbHandleKeyboard);
  bar->SetParams(50, 0, 100, 10, 1);
  Keys({GetParam().Key});
  Pump();
  EXPECT_EQ(bar->Value, GetParam().Want);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrollBarKeys,
                         ::testing::Values(KeyCase{"Down", kbDown, 51}, KeyCase{"Up", kbUp, 49},
                                           KeyCase{"PgDn", kbPgDn, 60}, KeyCase{"PgUp", kbPgUp, 40},
                                           KeyCase{"CtrlPgDn", kbCtrlPgDn, 100},
                                           KeyCase{"CtrlPgUp", kbCtrlPgUp, 0},
                                           KeyCase{"LeftIsNotVertical", kbLeft, 50}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ScrollBarTest, BarWithoutKeyboardIgnoresKeys) {
  TScrollBar* bar = Vertical();
  bar->SetParams(50, 0, 100, 10, 1);
  Keys({kbDown, kbPgDn});
  Pump();
  EXPECT_EQ(bar->Value, 50);
}

TEST_F(ScrollBarTest, StandardBarsStayOnTheFrameWhenTheWindowGrows) {
  TScrollBar* v = Window->StandardScrollBar(sbVertical);
  TScrollBar* h = Window->StandardScrollBar(sbHorizontal | sbHandleKeyboard);
  EXPECT_EQ(v->GetBounds(), TRect(29, 1, 30, 11));
  EXPECT_EQ(h->GetBounds(), TRect(2, 11, 28, 12));
  EXPECT_FALSE(v->Options & ofPostProcess);
  EXPECT_TRUE(h->Options & ofPostProcess);
  Window->Locate(TRect(0, 0, 40, 16));
  EXPECT_EQ(v->GetBounds(), TRect(39, 1, 40, 15));
  EXPECT_EQ(h->GetBounds(), TRect(2, 15, 38, 16));
  // Horizontal keys.
  h->SetParams(5, 0, 40, 8, 1);
  Keys({kbRight, kbCtrlRight});
  Pump();
  EXPECT_EQ(h->Value, 14);
  Keys({kbEnd});
  Pump();
  EXPECT_EQ(h->Value, 40);
}

}  // namespace
}  // namespace tv::test
