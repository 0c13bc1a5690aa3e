/*
 * Keeps the shown part of an area and its scroll bars in step, in both directions. ScrollTo clamps
 * Delta, hands it to the bars through SetBars and redraws; a bar moved by the user broadcasts its
 * change, and HandleEvent copies the bar values back into Delta. SettingBars_ marks the first
 * direction so that it does not trigger the second.
 */
#include "tv/scroller.h"

#include <algorithm>

#include "tv/scroll_bar.h"

namespace tv {

TScroller::TScroller(const TRect& bounds, TScrollBar* hScrollBar, TScrollBar* vScrollBar)
    : TView(bounds), HScrollBar(hScrollBar), VScrollBar(vScrollBar) {
  Options |= ofSelectable;
  EventMask |= evBroadcast;
}

TPalette TScroller::GetPalette() const { return cpScroller; }

void TScroller::SetBars() {
  // Without the flag, the first bar's broadcast would make HandleEvent copy the other bar's old
  // value into Delta before that bar is set.
  SettingBars_ = true;
  if (HScrollBar != nullptr)
    HScrollBar->SetParams(Delta.X, 0, std::max(0, Limit.X - Size.X), std::max(1, Size.X - 1), 1);
  // 100 rows in a view of 20 give a range of 0..80 and a page of 19, which keeps one old row in
  // sight.
  if (VScrollBar != nullptr)
    VScrollBar->SetParams(Delta.Y, 0, std::max(0, Limit.Y - Size.Y), std::max(1, Size.Y - 1), 1);
  SettingBars_ = false;
}

void TScroller::ScrollTo(int x, int y) {
  x = std::clamp(x, 0, std::max(0, Limit.X - Size.X));
  y = std::clamp(y, 0, std::max(0, Limit.Y - Size.Y));
  Delta = TPoint{short(x), short(y)};
  SetBars();
  DrawView();
}

void TScroller::SetLimit(int x, int y) {
  Limit = TPoint{short(x), short(y)};
  ScrollTo(Delta.X, Delta.Y);
}

void TScroller::ChangeBounds(const TRect& bounds) {
  SetBounds(bounds);
  ScrollTo(Delta.X, Delta.Y);
}

void TScroller::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.What == evBroadcast && event.Message.Command == cmScrollBarChanged && !SettingBars_ &&
      event.Message.InfoPtr != nullptr &&
      (event.Message.InfoPtr == HScrollBar || event.Message.InfoPtr == VScrollBar)) {
    Delta = TPoint{short(HScrollBar != nullptr ? HScrollBar->Value : Delta.X),
                   short(VScrollBar != nullptr ? VScrollBar->Value : Delta.Y)};
    DrawView();
  } else if (event.What == evMouseDown && (event.Mouse.Flags & (meWheelUp | meWheelDown))) {
    ScrollTo(Delta.X, Delta.Y + ((event.Mouse.Flags & meWheelUp) ? -3 : 3));
    ClearEvent(event);
  }
}

void TScroller::SetState(uint16_t state, bool enable) {
  // The base runs first because ShowScrollBars reads the new State.
  TView::SetState(state, enable);
  if (state & (sfActive | sfSelected | sfVisible)) ShowScrollBars(*this, HScrollBar, VScrollBar);
}

}  // namespace tv
