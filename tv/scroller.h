#pragma once
// TScroller: a view onto a larger area of Limit columns and rows, of which
// the part from Delta is shown. Its scroll bars (either may be nullptr) show
// and set Delta; they are shown only while the scroller is active.
#include "tv/view.h"

namespace tv {

class TScrollBar;

// Normal text, selected text: the window's 6 and 7.
inline constexpr uint8_t cpScroller[2] = {6, 7};

class TScroller : public TView {
 public:
  TScroller(const TRect& bounds, TScrollBar* hScrollBar, TScrollBar* vScrollBar);

  // Scrolls so that (x, y) of the area is at the top left, within the
  // limits, and redraws.
  void ScrollTo(int x, int y);
  // The size of the area; Delta is kept within it.
  void SetLimit(int x, int y);

  void ChangeBounds(const TRect& bounds) override;
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;

  TScrollBar* HScrollBar;
  TScrollBar* VScrollBar;
  TPoint Delta{};  // the area's point shown at the top left
  TPoint Limit{};  // the area's size (SetLimit)

 private:
  // Sets the bars from Delta, Limit and Size without echoing their
  // broadcasts back into Delta.
  void SetBars();
  bool SettingBars_ = false;
};

}  // namespace tv
