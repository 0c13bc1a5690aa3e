#pragma once
// TFrame: the border of a window. It draws the outline (double lines while
// its window is active, single otherwise), the title, the close and zoom
// icons, the window number and the resize corner, lines round the window's
// ofFramed subviews, and turns mouse presses on itself into closing,
// zooming, moving and resizing its window.
#include "tv/view.h"

namespace tv {

class TFrame : public TView {
 public:
  explicit TFrame(const TRect& bounds);
  void Draw() override;
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;

  // Columns of the icons on the top row.
  static constexpr int kCloseIconX = 2;          // "[■]" at 2..4
  static constexpr int kZoomIconFromRight = 5;   // "[↑]" at width-5..width-3
};

// The box-drawing character (code page 437) for lines leaving a cell in the
// directions of mask (kLineUp | kLineDown | kLineLeft | kLineRight), vertical
// and horizontal lines double or single; blank for no line.
inline constexpr uint8_t kLineUp = 1, kLineDown = 2, kLineLeft = 4, kLineRight = 8;
uint8_t BoxChar(uint8_t mask, bool doubleVertical, bool doubleHorizontal);

}  // namespace tv
