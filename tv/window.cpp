/*
 * Implements a framed window group that zooms, drags, closes and stays within its owner. Commands
 * and keys arrive in HandleEvent, which lets the group act first and then turns what is left into
 * a zoom, drag, close or focus move. Selection changes pass through SetState, which switches the
 * matching commands on or off. Zooming, owner resizing and the reachability check share one
 * clamping helper.
 */
#include "tv/window.h"

#include <cstdint>

#include "tv/frame.h"

namespace tv {

TWindow::TWindow(const TRect& bounds, std::string_view title, int number)
    : TGroup(bounds), ZoomRect(bounds), Number(number), Title(title) {
  State |= sfShadow;
  Options |= ofSelectable | ofTopSelect;
  GrowMode = gfGrowAll | gfGrowRel;
  // A virtual call inside a constructor runs this class's InitFrame, even for a subclass that
  // overrides it.
  Frame = InitFrame(GetExtent());
  if (Frame != nullptr) Insert(Frame);
}

TFrame* TWindow::InitFrame(const TRect& bounds) { return new TFrame(bounds); }

void TWindow::Close() {
  if (Valid(cmClose)) Destroy(this);
}

namespace {

// Moves r inside an owner of size `in` where it fits, else to the owner's
// top left corner on that axis.
void KeepInside(TRect& r, TPoint in) {
  auto axis = [](short& a, short& b, int size) {
    const int length = b - a;
    int to = a;
    // With size 80, a span 70..90 moves to 60..80. A span 0..100 gives -20 here, which the next
    // test raises to 0, so the length is kept and the far end overhangs.
    if (b > size) to = size - length;
    if (to < 0) to = 0;
    a = short(to);
    b = short(to + length);
  };
  axis(r.A.X, r.B.X, in.X);
  axis(r.A.Y, r.B.Y, in.Y);
}

}  // namespace

void TWindow::Zoom() {
  TPoint min, max;
  SizeLimits(min, max);
  // On an owner smaller than the smallest window, zoomed is that size.
  TRect full(0, 0, max.X, max.Y);
  FitSizeLimits(full);
  // The current bounds are the only record of being zoomed; ZoomRect is saved only on the way up,
  // so it never holds the full size.
  if (GetBounds() != full) {
    ZoomRect = GetBounds();
    Locate(full);
  } else {
    // The owner may have changed size since the window was zoomed.
    TRect back = ZoomRect;
    FitSizeLimits(back);
    if (Owner != nullptr) KeepInside(back, Owner->Size);
    Locate(back);
  }
}

void TWindow::KeepReachable() {
  if (Owner == nullptr) return;
  const TRect owner = Owner->GetExtent();
  // Only the top left corner counts: a window hanging over the right or bottom edge stays put.
  if (owner.Contains(Origin)) return;
  TRect r = GetBounds();
  KeepInside(r, Owner->Size);
  Locate(r);
}

void TWindow::CalcBounds(TRect& bounds, TPoint delta) {
  TGroup::CalcBounds(bounds, delta);
  if (Owner != nullptr) KeepInside(bounds, Owner->Size);
}

std::string_view TWindow::GetTitle(int maxSize) const {
  std::string_view t = Title;
  // A negative maxSize cast straight to size_t would become huge and return the whole title.
  return t.substr(0, size_t(maxSize < 0 ? 0 : maxSize));
}

void TWindow::DragWindow(TEvent& event, uint8_t mode) {
  if (Owner == nullptr) return;
  TPoint min, max;
  SizeLimits(min, max);
  DragView(event, uint8_t(DragMode | mode), Owner->GetExtent(), min, max);
  ClearEvent(event);
}

TPalette TWindow::GetPalette() const {
  switch (Palette) {
    case TWindowPalette::Cyan: return cpCyanWindow;
    case TWindowPalette::Gray: return cpGrayWindow;
    case TWindowPalette::Blue: break;
  }
  return cpBlueWindow;
}

void TWindow::HandleEvent(TEvent& event) {
  TGroup::HandleEvent(event);
  if (event.What == evCommand) {
    bool forMe = event.Message.InfoPtr == nullptr || event.Message.InfoPtr == this;
    switch (event.Message.Command) {
      case cmResize:
        if ((Flags & (wfMove | wfGrow)) && forMe && Owner != nullptr) {
          // wfMove and wfGrow have the same values as dmDragMove and dmDragGrow, so the flags
          // serve directly as the mode.
          DragWindow(event, Flags & (wfMove | wfGrow));
          ClearEvent(event);
        }
        break;
      case cmClose:
        if ((Flags & wfClose) && forMe) {
          ClearEvent(event);
          if (!(State & sfModal)) {
            Close();  // deletes this window
            // Return at once, since no member may be touched after the deletion.
            return;
          }
          PutCommand(cmCancel);
        }
        break;
      case cmZoom:
        if ((Flags & wfZoom) && forMe) {
          Zoom();
          ClearEvent(event);
        }
        break;
      default:
        break;
    }
  } else if (event.What == evKeyDown) {
    if (event.KeyDown.KeyCode == kbTab) {
      SelectNext(true);
      ClearEvent(event);
    } else if (event.KeyDown.KeyCode == kbShiftTab) {
      SelectNext(false);
      ClearEvent(event);
    }
  } else if (event.What == evBroadcast && event.Message.Command == cmSelectWindowNum &&
             reinterpret_cast<intptr_t>(event.Message.InfoPtr) == Number && Number != wnNoNumber &&
             (Options & ofSelectable)) {
    // InfoPtr carries the number itself, not an address; excluding wnNoNumber keeps a null InfoPtr
    // from matching unnumbered windows.
    Select();
    ClearEvent(event);
  }
}

void TWindow::SetState(uint16_t state, bool enable) {
  TGroup::SetState(state, enable);
  if (state & sfSelected) {
    // This nested call lacks sfSelected, so it skips this block and the recursion ends.
    SetState(sfActive, enable);
    TCommandSet commands{cmNext, cmPrev};
    if (Flags & (wfMove | wfGrow)) commands.EnableCmd(cmResize);
    if (Flags & wfClose) commands.EnableCmd(cmClose);
    if (Flags & wfZoom) commands.EnableCmd(cmZoom);
    if (enable) EnableCommands(commands);
    else DisableCommands(commands);
  }
}

void TWindow::SizeLimits(TPoint& min, TPoint& max) {
  TGroup::SizeLimits(min, max);
  min = kMinWinSize;
}

}  // namespace tv
