#include "app/clock_view.h"

#include <cstdio>
#include <cstdlib>

#include "kernel/clock.h"
#include "kernel/machine/machine.h"
#include "app/rate_view.h"

namespace quorin {

TClockView::TClockView(const tv::TRect& bounds) : TView(bounds), DayOffset(GetStartTime()) {}

std::string TClockView::FormatTime(uint16_t hours, uint16_t minutes, uint16_t seconds) {
  char text[24];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(hours), unsigned(minutes), unsigned(seconds));
  return text;
}

void TClockView::Update() {
  const int32_t now = NowMs();
  const int32_t step = WrappingDifference(now, LastUpdate);
  if (std::abs(int64_t(step)) < 1000) return;
  LastUpdate = now;
  Elapsed += step;
  {
    // No switch between computing the text and storing it: a redraw from
    // anywhere sees the old text or the new one.
    TInterruptsOff off;
    const int64_t totalSeconds = (Elapsed + DayOffset) / 1000;
    const auto seconds = uint16_t(totalSeconds % 60);
    const auto minutes = uint16_t(totalSeconds / 60 % 60);
    const auto hours = uint16_t(totalSeconds / 60 / 60 % 24);
    Text = FormatTime(hours, minutes, seconds).substr(0, kMaxText);
  }
  DrawView();
}

void TClockView::Draw() { DrawIndicatorRow(*this, Text); }

}  // namespace quorin
