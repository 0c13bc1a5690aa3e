/*
 * Draws a window's border with its title, number and icons, and turns mouse presses on that border
 * into window commands and drags. Draw works row by row: it gathers a mask of line directions for
 * each cell, lets BoxChar pick the character, then overlays title and icons before the row is
 * written. HandleEvent tests for the icons where Draw puts them, so the two must change together.
 * SetState redraws for the flags that decide Draw's colours and line style.
 */
#include "tv/frame.h"

#include <algorithm>
#include <array>

#include "tv/window.h"

namespace tv {
namespace {

// Box characters indexed by direction mask, for the four line styles.
struct TBoxSet { uint8_t Chars[16]; };
//                         0     U     D     UD    L     UL    DL    UDL   R     UR    DR    UDR   LR    ULR   DLR   all
constexpr TBoxSet kSingle{{' ', 0xB3, 0xB3, 0xB3, 0xC4, 0xD9, 0xBF, 0xB4, 0xC4, 0xC0, 0xDA, 0xC3, 0xC4, 0xC1, 0xC2, 0xC5}};
constexpr TBoxSet kDouble{{' ', 0xBA, 0xBA, 0xBA, 0xCD, 0xBC, 0xBB, 0xB9, 0xCD, 0xC8, 0xC9, 0xCC, 0xCD, 0xCA, 0xCB, 0xCE}};
constexpr TBoxSet kDoubleV{{' ', 0xBA, 0xBA, 0xBA, 0xC4, 0xBD, 0xB7, 0xB6, 0xC4, 0xD3, 0xD6, 0xC7, 0xC4, 0xD0, 0xD2, 0xD7}};
constexpr TBoxSet kDoubleH{{' ', 0xB3, 0xB3, 0xB3, 0xCD, 0xBE, 0xB8, 0xB5, 0xCD, 0xD4, 0xD5, 0xC6, 0xCD, 0xCF, 0xD1, 0xD8}};

}  // namespace

// The index is a sum of bits in the order of the tables' columns: up 1, down 2, left 4, right 8.
// Up, down and right give 11, the tee UDR, so the kLine constants must keep to these values.
uint8_t BoxChar(uint8_t mask, bool doubleVertical, bool doubleHorizontal) {
  const TBoxSet& set = doubleVertical ? (doubleHorizontal ? kDouble : kDoubleV)
                                     : (doubleHorizontal ? kDoubleH : kSingle);
  return set.Chars[mask & 15];
}

TFrame::TFrame(const TRect& bounds) : TView(bounds) {
  GrowMode = gfGrowHiX | gfGrowHiY;
  EventMask |= evBroadcast;
}

TPalette TFrame::GetPalette() const { return cpFrame; }

void TFrame::Draw() {
  // Null when the owner is no TWindow: the lines are still drawn, without title, number or icons.
  auto* window = dynamic_cast<TWindow*>(Owner);
  int w = Size.X, h = Size.Y;
  if (w <= 0 || h <= 0) return;
  // Dragging overrides active: while it lasts the border is single and the icons are gone.
  bool active = (State & sfActive) && !(State & sfDragging);
  bool dragging = State & sfDragging;
  uint8_t frameAttr = MapColor(dragging ? 5 : active ? 3 : 1);
  uint8_t titleAttr = MapColor(active ? 4 : 2);
  uint8_t iconAttr = MapColor(5);
  bool outerDouble = active;

  TDrawBuffer b;
  // Drawing allocates nothing: windows are redrawn from kernel processes.
  std::array<uint8_t, TDrawBuffer::kMaxWidth> mask;
  w = std::min(w, TDrawBuffer::kMaxWidth);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t m = 0;
      bool left = x == 0, right = x == w - 1, top = y == 0, bottom = y == h - 1;
      if (left || right) {
        if (!top) m |= kLineUp;
        if (!bottom) m |= kLineDown;
      }
      if (top || bottom) {
        if (!left) m |= kLineLeft;
        if (!right) m |= kLineRight;
      }
      mask[size_t(x)] = m;
    }
    // Inner lines: a rectangle one cell outside each ofFramed subview.
    if (Owner != nullptr) {
      for (auto& v : Owner->Subviews()) {
        if (v.get() == this || !(v->Options & ofFramed) || !(v->State & sfVisible)) continue;
        TRect r = v->GetBounds();
        r.Grow(1, 1);
        // The far edges are exclusive, hence the - 1. A subview over columns 5 to 9 gets its box
        // at x0 = 4 and x1 = 10.
        int x0 = r.A.X, x1 = r.B.X - 1, y0 = r.A.Y, y1 = r.B.Y - 1;
        if (y == y0 || y == y1) {
          for (int x = std::max(x0, 0); x <= std::min(x1, w - 1); ++x) {
            uint8_t m = 0;
            if (x > x0) m |= kLineLeft;
            if (x < x1) m |= kLineRight;
            if (x == x0 || x == x1) m |= (y == y0) ? kLineDown : kLineUp;
            // Merged, not assigned, so that lines join: where a box's top left corner (down,
            // right) lies on the left border (up, down), the cell becomes a tee.
            mask[size_t(x)] |= m;
          }
        } else if (y > y0 && y < y1) {
          for (int x : {x0, x1})
            if (x >= 0 && x < w) mask[size_t(x)] |= kLineUp | kLineDown;
        }
      }
    }
    for (int x = 0; x < w; ++x) {
      bool onOuterColumn = x == 0 || x == w - 1, onOuterRow = y == 0 || y == h - 1;
      // Only the outer border doubles. A box line that meets its left side is single across and
      // double down, which selects kDoubleV.
      bool dv = outerDouble && onOuterColumn, dh = outerDouble && onOuterRow;
      b.MoveChar(x, BoxChar(mask[size_t(x)], dv, dh), frameAttr, 1);
    }
    if (y == 0 && window != nullptr) {
      int reserved = 12;
      std::string_view title = window->GetTitle(std::max(0, w - reserved));
      if (!title.empty()) {
        int len = int(title.size()) + 2;
        // Centred with a blank on each side: w = 40 and a 10-byte title give len 12 and x 14, so
        // the title fills columns 15 to 24.
        int x = std::max(1, (w - len) / 2);
        b.MoveChar(x, ' ', titleAttr, 1);
        b.MoveStr(x + 1, title, titleAttr);
        b.MoveChar(x + 1 + int(title.size()), ' ', titleAttr, 1);
      }
      if (window->Number > 0 && window->Number < 10) {
        int x = (window->Flags & wfZoom) ? w - 7 : w - 3;
        if (x > 0) b.MoveChar(x, uint8_t('0' + window->Number), frameAttr, 1);
      }
      if (active && (window->Flags & wfClose) && w >= 8)
        b.MoveCStr(kCloseIconX, "[~\xFE~]", uint16_t(frameAttr | (iconAttr << 8)));
      if (active && (window->Flags & wfZoom) && w >= 10) {
        TPoint min, max;
        window->SizeLimits(min, max);
        bool zoomed = window->Size == max;
        b.MoveCStr(w - kZoomIconFromRight, zoomed ? "[~\x12~]" : "[~\x18~]",
                   uint16_t(frameAttr | (iconAttr << 8)));
      }
    }
    // With h = 1 the only row is the title row, so it gets no grow corner.
    if (y == h - 1 && h > 1 && active && window != nullptr && (window->Flags & wfGrow) && w >= 2) {
      b.MoveChar(w - 2, 0xC4, iconAttr, 1);
      b.MoveChar(w - 1, 0xD9, iconAttr, 1);
    }
    WriteLine(0, y, w, 1, b);
  }
}

void TFrame::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  auto* window = dynamic_cast<TWindow*>(Owner);
  // The base class goes first and may use the event up, so its type is tested only afterwards.
  if (event.What != evMouseDown || window == nullptr) return;
  TPoint p = MakeLocal(event.Mouse.Where);
  bool active = State & sfActive;
  int w = Size.X;
  if (p.Y == 0) {
    if (active && (window->Flags & wfClose) && p.X >= kCloseIconX && p.X <= kCloseIconX + 2) {
      // The close icon acts on release over it.
      TEventStash stash(this);
      while (MouseEvent(event, evMouseMove | evMouseAuto, stash)) {
      }
      // The pointer may have left the icon while the button was held: then no command is sent, but
      // the press is still used up.
      p = MakeLocal(event.Mouse.Where);
      if (p.Y == 0 && p.X >= kCloseIconX && p.X <= kCloseIconX + 2) {
        PutCommand(cmClose, window);
      }
      ClearEvent(event);
      return;
    }
    bool onZoom = p.X >= w - kZoomIconFromRight && p.X <= w - kZoomIconFromRight + 2;
    // Tested before wfMove, or the press would start a drag. The icon needs an active window; a
    // double click on the title row does not.
    if ((window->Flags & wfZoom) && ((active && onZoom) || (event.Mouse.Flags & meDoubleClick))) {
      PutCommand(cmZoom, window);
      ClearEvent(event);
      return;
    }
    if (window->Flags & wfMove) {
      window->DragWindow(event, dmDragMove);
      ClearEvent(event);
    }
  } else if (p.Y == Size.Y - 1 && p.X >= w - 2 && active && (window->Flags & wfGrow)) {
    window->DragWindow(event, dmDragGrow);
    ClearEvent(event);
  }
}

void TFrame::SetState(uint16_t state, bool enable) {
  // The base class goes first so that Draw finds the new State.
  TView::SetState(state, enable);
  if (state & (sfActive | sfDragging)) DrawView();
}

}  // namespace tv
