// The status-line indicators: their texts, how they are cut, the clock's
// format and its once-a-second rule.
#include <cstdio>

#include <gtest/gtest.h>

#include <string>

#include "kernel/sim_fixture.h"
#include "kernel/core/clock.h"
#include "app/clock_view.h"
#include "app/heap_view.h"
#include "app/rate_view.h"
#include "tv/platform/headless_driver.h"
#include "tv/platform/input.h"
#include "tv/program.h"

namespace quorin::test {
namespace {

struct RateCase {
  const char* Name;
  const char* Label;
  int32_t Value;
  const char* Text;
};

class RateText : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateText, BarLabelSixWideFigureAndHz) {
  TRateView v(tv::TRect(0, 0, 19, 1), GetParam().Label);
  v.Value = GetParam().Value;
  EXPECT_EQ(v.Text(), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RateText,
    ::testing::Values(RateCase{"Real100", " Real:", 100, "\xB3 Real:   100 Hz"},
                      RateCase{"Pseudo18", " Pseudo:", 18, "\xB3 Pseudo:    18 Hz"},
                      RateCase{"SevenDigitsKeepAll", " Scan: ", 1234567, "\xB3 Scan: 1234567 Hz"},
                      RateCase{"Negative", " Scan: ", -5, "\xB3 Scan:     -5 Hz"},
                      RateCase{"LabelCutTo15", "0123456789ABCDEFGH", 1, "\xB3" "0123456789ABCDE     1 Hz"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(HeapText, TwoSevenWideFigures) {
  EXPECT_EQ(THeapView::Text(9218736, 65536), "\xB3 Mem=9218736  Max=  65536");
  EXPECT_EQ(THeapView::Text(0, 0).size(), 26u);
}

// Indicators drawn on a headless screen, without a kernel.
class Drawn : public ::testing::Test {
 protected:
  void SetUp() override {
    tv::SetScreenDriver(&Screen);
    Program = std::make_unique<tv::TProgram>();
  }
  void TearDown() override {
    Program.reset();
    tv::SetScreenDriver(nullptr);
  }
  std::string Shown(tv::TView* v) {
    Program->Insert(v);
    v->DrawView();
    Program->FlushScreen();
    return Screen.Row(0);
  }
  tv::THeadlessDriver Screen{40, 3};
  std::unique_ptr<tv::TProgram> Program;
};

TEST_F(Drawn, RateViewFillsItsWidthInTheMenuColourAndIsCutAtItsEdge) {
  auto* wide = new TRateView(tv::TRect(0, 0, 19, 1), " Real:");
  wide->Value = 100;
  EXPECT_EQ(Shown(wide).substr(0, 19), "\xB3 Real:   100 Hz   ");
  for (int x = 0; x < 19; ++x) ASSERT_EQ(Screen.AttrAt(x, 0), tv::cpAppColor[1]) << "column " << x;

  auto* narrow = new TRateView(tv::TRect(20, 0, 30, 1), " Scan: ");
  narrow->Value = 1234567;
  EXPECT_EQ(Shown(narrow).substr(20, 10), "\xB3 Scan: 12");
  EXPECT_EQ(Screen.Row(0)[30], ' ') << "nothing past the view's edge";
}

// The idle pass sets both rate views every time round; a value that shows
// what is already there is not drawn again, and anything else is.
TEST_F(Drawn, SetValueShowsEveryChangeAndFlushesNothingWhenTheTextStays) {
  auto* rate = new TRateView(tv::TRect(0, 0, 19, 1), " Real:");
  EXPECT_EQ(Shown(rate).substr(0, 19), "\xB3 Real:     0 Hz   ");
  struct Step {
    int32_t Value;
    const char* Text;
    bool Flushed;
  };
  const Step steps[] = {
      {100, "\xB3 Real:   100 Hz   ", true},  {100, "\xB3 Real:   100 Hz   ", false},
      {1000, "\xB3 Real:  1000 Hz   ", true}, {-7, "\xB3 Real:    -7 Hz   ", true},
      {-7, "\xB3 Real:    -7 Hz   ", false},  {2147483647, "\xB3 Real:2147483647 H", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Value);
    const int flushes = Screen.FlushCount();
    rate->SetValue(step.Value);
    Program->FlushScreen();
    EXPECT_EQ(Screen.Row(0).substr(0, 19), step.Text);
    EXPECT_EQ(Screen.FlushCount() - flushes, step.Flushed ? 1 : 0);
  }
}

// What the skip relies on: cells of the view overwritten while it was
// covered, or a width given without a drawing, are drawn again.
TEST_F(Drawn, SetValueRedrawsAfterAViewInFrontWentAndAfterAWidthChange) {
  auto* rate = new TRateView(tv::TRect(0, 0, 12, 1), " Scan:");
  rate->Value = 100;
  ASSERT_EQ(Shown(rate).substr(0, 19), "\xB3 Scan:   10       ");
  auto* cover = new TRateView(tv::TRect(0, 0, 10, 1), "#########");
  Program->Insert(cover);
  cover->DrawView();
  Program->FlushScreen();
  ASSERT_EQ(Screen.Row(0).substr(0, 10), "\xB3#########");
  Program->Remove(cover);
  delete cover;
  rate->SetValue(100);
  Program->FlushScreen();
  EXPECT_EQ(Screen.Row(0).substr(0, 12), "\xB3 Scan:   10");

  rate->SetBounds(tv::TRect(0, 0, 19, 1));
  rate->SetValue(100);
  Program->FlushScreen();
  EXPECT_EQ(Screen.Row(0).substr(0, 19), "\xB3 Scan:   100 Hz   ") << "drawn again at its new width";
}

TEST(FormatTime, TwoDigitsAtLeastJoinedByColons) {
  TClockView clock(tv::TRect(0, 0, 9, 1));
  EXPECT_EQ(clock.FormatTime(7, 5, 9), "07:05:09");
  EXPECT_EQ(clock.FormatTime(0, 0, 0), "00:00:00");
  EXPECT_EQ(clock.FormatTime(23, 59, 59), "23:59:59");
  EXPECT_EQ(clock.FormatTime(100, 5, 3), "100:05:03");
}

class CountingClock : public TClockView {
 public:
  using TClockView::TClockView;
  void Draw() override {
    ++Draws;
    TClockView::Draw();
  }
  int Draws = 0;
};

// The clock over a kernel on the simulated machine: the kernel clock moves
// 10 ms per tick at 100 Hz.
class ClockOnKernel : public SimKernel {
 protected:
  void StartAt(TClockTime t) {
    Machine.SetClock(t);
    Start(smReal, 100);
    Machine.SetClockStep(0);  // the real-time clock stands: no second correction
  }
  void TickMs(int ms) {
    for (int i = 0; i < ms / 10; ++i) Machine.Tick();
  }
  void TearDown() override {
    Machine.SetClockStep(1);
    SimKernel::TearDown();
  }
};

TEST_F(ClockOnKernel, RedrawsOncePerKernelSecondAndWhenTheClockGoesBack) {
  StartAt(TClockTime{12, 0, 0});
  tv::THeadlessDriver screen(20, 2);
  tv::SetScreenDriver(&screen);
  {
    tv::TProgram program;
    auto* clock = new CountingClock(tv::TRect(0, 0, 9, 1));
    program.Insert(clock);
    clock->Draws = 0;
    clock->Update();
    EXPECT_EQ(clock->Draws, 0);
    EXPECT_EQ(clock->Text, "") << "blank until the first second";
    TickMs(990);
    clock->Update();
    EXPECT_EQ(clock->Draws, 0);
    TickMs(10);
    clock->Update();
    EXPECT_EQ(clock->Draws, 1);
    EXPECT_EQ(clock->Text, "12:00:01");
    TickMs(500);
    clock->Update();
    EXPECT_EQ(clock->Draws, 1) << "500 ms after the last redraw";
    TickMs(500);
    clock->Update();
    EXPECT_EQ(clock->Draws, 2);
    program.FlushScreen();
    EXPECT_EQ(screen.Row(0).substr(0, 9), "12:00:02 ");

    clock->LastUpdate = NowMs() + 1000;  // a reading 1000 ms below the last
    clock->Update();
    EXPECT_EQ(clock->Draws, 3);
  }
  tv::SetScreenDriver(nullptr);
}

TEST_F(ClockOnKernel, HoursWrapAt24) {
  StartAt(TClockTime{23, 59, 59});
  TClockView clock(tv::TRect(0, 0, 9, 1));
  EXPECT_EQ(clock.DayOffset, (23 * 3600 + 59 * 60 + 59) * 1000);
  TickMs(1000);
  clock.Update();
  EXPECT_EQ(clock.Text, "00:00:00");
}

TEST_F(ClockOnKernel, TimeOfDayRunsOnAcrossTheKernelClockWrap) {
  // About 24.8 days in, the 32-bit kernel clock passes the top of its range
  // and goes on from the bottom; the time of day must simply go on.
  StartAt(TClockTime{10, 0, 0});
  TClockView clock(tv::TRect(0, 0, 9, 1));
  TickMs(1000);
  clock.Update();
  EXPECT_EQ(clock.Text, "10:00:01");
  SecondMs = INT32_MAX - 2999;  // the kernel clock leaps to 2 s before the wrap
  int64_t elapsed = int64_t(NowMs());  // kernel time, counted without a wrap
  clock.Update();
  for (int second = 1; second <= 6; ++second) {
    TickMs(1000);
    elapsed += 1000;
    clock.Update();
    const int64_t s = (elapsed + 10 * 3600 * 1000) / 1000 % 86400;
    char want[16];
    std::snprintf(want, sizeof want, "%02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
    EXPECT_EQ(clock.Text, want) << second;
  }
  EXPECT_LT(NowMs(), 0) << "the kernel clock has wrapped";
}

}  // namespace
}  // namespace quorin::test
