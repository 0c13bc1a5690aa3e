// The keyboard and mouse services over a driver: one event or nothing per
// call, auto-repeat while a button is held, double clicks, moves only when
// the position changed.
#include "tv/platform/input.h"

#include <gtest/gtest.h>

#include "tv/platform/headless_driver.h"

namespace tv {
namespace {

// The time the services see, in milliseconds. It moves only when a test changes it, so delays are
// exact and nothing sleeps.
uint64_t FakeNow = 0;
uint64_t FakeClock() { return FakeNow; }

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeNow = 1000;
    SetScreenDriver(&Driver);
    SetInputClock(&FakeClock);
  }
  // The services reach the driver through a global pointer. It has to be cleared here, before the
  // fixture and its Driver member are destroyed.
  void TearDown() override {
    SetScreenDriver(nullptr);
    SetInputClock(nullptr);
  }
  // The next mouse event's class, or evNothing.
  uint16_t Next() {
    TEvent e;
    return GetMouseEvent(e) ? e.What : evNothing;
  }
  THeadlessDriver Driver;
};

TEST_F(InputTest, KeysComeOneAtATime) {
  Driver.PushKey(kbF1);
  Driver.PushKey('a');
  TEvent e;
  ASSERT_TRUE(GetKeyEvent(e));
  EXPECT_EQ(e.What, evKeyDown);
  EXPECT_EQ(e.KeyDown.KeyCode, kbF1);
  ASSERT_TRUE(GetKeyEvent(e));
  EXPECT_EQ(e.KeyDown.KeyCode, 'a');
  EXPECT_FALSE(GetKeyEvent(e));
  // A call that finds nothing also resets the event, so the previous key does not linger in it.
  EXPECT_EQ(e.What, evNothing);
}

TEST_F(InputTest, NoDriverGivesNothing) {
  SetScreenDriver(nullptr);
  TEvent e;
  EXPECT_FALSE(GetKeyEvent(e));
  EXPECT_FALSE(GetMouseEvent(e));
}

// The press happens at 1000, so the first repeat is due at 1000 + kRepeatDelayMs and the next one
// kAutoRepeatMs later. Asking twice at the same time gives one event, because delivering it moves
// the next due time on.
TEST_F(InputTest, HeldButtonRepeatsAfterTheDelayThenSteadily) {
  Driver.PushMouse(evMouseDown, TPoint{5, 5});
  EXPECT_EQ(Next(), evMouseDown);
  struct Step { uint64_t At; uint16_t What; };
  const Step steps[] = {
      {1000 + kRepeatDelayMs - 1, evNothing},
      {1000 + kRepeatDelayMs, evMouseAuto},
      {1000 + kRepeatDelayMs, evNothing},
      {1000 + kRepeatDelayMs + kAutoRepeatMs - 1, evNothing},
      {1000 + kRepeatDelayMs + kAutoRepeatMs, evMouseAuto},
      // After a long gap one event, not a burst.
      {1000 + kRepeatDelayMs + 10 * kAutoRepeatMs, evMouseAuto},
      {1000 + kRepeatDelayMs + 10 * kAutoRepeatMs + 1, evNothing},
  };
  for (const Step& s : steps) {
    FakeNow = s.At;
    EXPECT_EQ(Next(), s.What) << "at " << s.At;
  }
  Driver.PushMouse(evMouseUp, TPoint{5, 5}, 0);
  EXPECT_EQ(Next(), evMouseUp);
  // Long enough for many repeats, had the release not ended them.
  FakeNow += 10 * kRepeatDelayMs;
  EXPECT_EQ(Next(), evNothing);
  EXPECT_EQ(MouseButtonsHeld(), 0);
}

TEST_F(InputTest, AutoEventsCarryTheLastPosition) {
  Driver.PushMouse(evMouseDown, TPoint{5, 5});
  Driver.PushMouse(evMouseMove, TPoint{7, 8});
  // These two calls take the press and the move. Left in the queue, they would be returned below
  // in place of the auto event.
  Next();
  Next();
  FakeNow += kRepeatDelayMs;
  TEvent e;
  ASSERT_TRUE(GetMouseEvent(e));
  EXPECT_EQ(e.What, evMouseAuto);
  EXPECT_EQ(e.Mouse.Where, (TPoint{7, 8}));
  EXPECT_EQ(e.Mouse.Buttons, mbLeftButton);
}

struct ClickCase {
  const char* Name;
  // The clock stands still during the first click, so the gap is the same from its press as from
  // its release.
  uint64_t GapMs;
  TPoint Second;
  uint8_t SecondButtons;
  bool DoubleClick;
};
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.Name; }

class DoubleClick : public InputTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(DoubleClick, SecondPress) {
  const ClickCase& c = GetParam();
  Driver.Click(TPoint{3, 4});
  // Takes the press and release of the first click, so that the event examined below is the second
  // press. A gap of exactly kDoubleClickMs still counts as double, and one millisecond more does
  // not.
  Next();
  Next();
  FakeNow += c.GapMs;
  Driver.PushMouse(evMouseDown, c.Second, c.SecondButtons);
  TEvent e;
  ASSERT_TRUE(GetMouseEvent(e));
  EXPECT_EQ(e.What, evMouseDown);
  EXPECT_EQ(bool(e.Mouse.Flags & meDoubleClick), c.DoubleClick);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleClick,
    ::testing::Values(ClickCase{"Quick", 100, {3, 4}, mbLeftButton, true},
                      ClickCase{"AtTheLimit", kDoubleClickMs, {3, 4}, mbLeftButton, true},
                      ClickCase{"TooSlow", kDoubleClickMs + 1, {3, 4}, mbLeftButton, false},
                      ClickCase{"Elsewhere", 100, {4, 4}, mbLeftButton, false},
                      ClickCase{"OtherButton", 100, {3, 4}, mbRightButton, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The three clicks share one time and place, so time alone would make the third press double as
// well. A double click has to use up the press before it, and the third starts a new count.
TEST_F(InputTest, ThirdQuickPressIsNotADoubleClickAgain) {
  for (int i = 0; i < 3; ++i) Driver.Click(TPoint{1, 1});
  uint8_t flags[3];
  for (int i = 0; i < 3; ++i) {
    TEvent e;
    ASSERT_TRUE(GetMouseEvent(e));
    flags[i] = e.Mouse.Flags;
    ASSERT_TRUE(GetMouseEvent(e));  // the release
  }
  EXPECT_EQ(flags[0] & meDoubleClick, 0);
  EXPECT_NE(flags[1] & meDoubleClick, 0);
  EXPECT_EQ(flags[2] & meDoubleClick, 0);
}

TEST_F(InputTest, MoveOnlyWhenThePositionChanged) {
  Driver.PushMouse(evMouseMove, TPoint{2, 2}, 0);
  Driver.PushMouse(evMouseMove, TPoint{2, 2}, 0);
  Driver.PushMouse(evMouseMove, TPoint{3, 2}, 0);
  TEvent e;
  ASSERT_TRUE(GetMouseEvent(e));
  EXPECT_EQ(e.Mouse.Where, (TPoint{2, 2}));
  ASSERT_TRUE(GetMouseEvent(e));  // the repeat was skipped in the same call
  EXPECT_EQ(e.Mouse.Where, (TPoint{3, 2}));
  // Testing the bit and not the whole field leaves room for other flags.
  EXPECT_EQ(e.Mouse.Flags & meMouseMoved, meMouseMoved);
  EXPECT_FALSE(GetMouseEvent(e));
}

TEST_F(InputTest, WheelPassesThroughWithoutPressingAButton) {
  // The terminal's parser reports a wheel step as a move with the flag; other
  // drivers may report it as a press. Both reach views as a press, no button.
  for (uint16_t rawClass : {evMouseDown, evMouseMove}) {
    SCOPED_TRACE(rawClass);
    Driver.PushMouse(rawClass, TPoint{2, 2}, 0, meWheelDown);
    TEvent e;
    ASSERT_TRUE(GetMouseEvent(e));
    EXPECT_EQ(e.What, evMouseDown);
    EXPECT_EQ(e.Mouse.Flags & meWheelDown, meWheelDown);
    EXPECT_EQ(MouseButtonsHeld(), 0);
    // A wheel step taken for a held button would start to repeat after this wait.
    FakeNow += 10 * kRepeatDelayMs;
    EXPECT_EQ(Next(), evNothing);
  }
}

}  // namespace
}  // namespace tv
