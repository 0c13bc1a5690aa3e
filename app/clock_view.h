#pragma once
// TClockView: the time of day as "hh:mm:ss", kept by the kernel's clock
// (time of day at the kernel's start plus NowMs). It redraws at most once
// per 1000 ms of kernel time, and is blank until the first update.
#include <cstdint>
#include <string>

#include "tv/view.h"

namespace quorin {

class TClockView : public tv::TView {
 public:
  static constexpr size_t kMaxText = 10;

  // DayOffset from the kernel's start time; call after KernelInit.
  explicit TClockView(const tv::TRect& bounds);
  void Draw() override;
  // Each number padded with "0" to at least 2 digits, joined by ":".
  virtual std::string FormatTime(uint16_t hours, uint16_t minutes, uint16_t seconds);
  // Redraws when the kernel clock is 1000 ms or more away from the last
  // redraw (in either direction).
  virtual void Update();

  // Milliseconds since midnight at the kernel's start.
  int32_t DayOffset = 0;
  // NowMs at the last redraw.
  int32_t LastUpdate = 0;
  // Kernel time at the last redraw, counted on from the steps between
  // redraws: equal to LastUpdate until the 32-bit kernel clock wraps (after
  // about 24.8 days), right beyond it.
  int64_t Elapsed = 0;
  // What the view shows; empty until the first update.
  std::string Text;
};

}  // namespace quorin
