/*
 * Keeps Focused, TopItem and Range in step with the scroll bars and draws the visible items. Keys,
 * mouse and the vertical bar yield an item number for FocusItemNum, which clamps it; FocusItem
 * then scrolls, moves the bar and redraws. Draw and ItemAt use the same column arithmetic, so a
 * change to one must be made in the other.
 */
#include "tv/list_viewer.h"

#include <algorithm>

#include "tv/group.h"
#include "tv/scroll_bar.h"

namespace tv {

namespace {
constexpr uint8_t kDivider = 0xB3;
constexpr int kWheelStep = 3;
}  // namespace

TListViewer::TListViewer(const TRect& bounds, int numCols, TScrollBar* hScrollBar,
                         TScrollBar* vScrollBar)
    : TView(bounds), HScrollBar(hScrollBar), VScrollBar(vScrollBar), NumCols(std::max(1, numCols)) {
  Options |= ofFirstClick | ofSelectable;
  EventMask |= evBroadcast;
  if (VScrollBar != nullptr) {
    int rows = std::max(1, int(Size.Y));
    // With 10 rows, one column pages by 9, which keeps one old row in view. Two columns page by 20
    // and step by 10, a whole column.
    if (NumCols == 1) VScrollBar->SetStep(std::max(1, rows - 1), 1);
    else VScrollBar->SetStep(rows * NumCols, rows);
  }
  if (HScrollBar != nullptr) HScrollBar->SetStep(std::max(1, Size.X / NumCols), 1);
}

TPalette TListViewer::GetPalette() const { return cpListViewer; }

void TListViewer::GetText(std::string& dest, int, int) { dest.clear(); }

void TListViewer::SelectItem(int) { Message(Owner, evBroadcast, cmListItemSelected, this); }

void TListViewer::FocusItem(int item) {
  Focused = item;
  int rows = std::max(1, int(Size.Y));
  // With several columns TopItem moves by whole columns. For 5 rows, 2 columns and TopItem 0, item
  // 12 gives 12 - 2 - 5 = 5, so the columns start at 5 and 10. In a single column, item 7 gives 7
  // - 5 + 1 = 3.
  if (item < TopItem) {
    TopItem = NumCols == 1 ? item : item - item % rows;
  } else if (item >= TopItem + rows * NumCols) {
    TopItem = NumCols == 1 ? item - rows + 1 : item - item % rows - rows * (NumCols - 1);
  }
  // Focused is already set, so a change broadcast from the bar finds both values equal in
  // HandleEvent and stops there.
  if (VScrollBar != nullptr) VScrollBar->SetValue(item);
  DrawView();
}

void TListViewer::FocusItemNum(int item) {
  if (Range > 0) FocusItem(std::clamp(item, 0, Range - 1));
}

void TListViewer::SetRange(int range) {
  Range = std::max(0, range);
  if (Focused >= Range) Focused = 0;
  if (TopItem >= Range) TopItem = 0;
  if (VScrollBar != nullptr) {
    VScrollBar->SetParams(Focused, 0, std::max(0, Range - 1), VScrollBar->PgStep,
                          VScrollBar->ArStep);
  }
}

void TListViewer::NewList(int count) {
  SetRange(count);
  Focused = 0;
  TopItem = 0;
  if (Range > 0) FocusItem(0);
  else if (VScrollBar != nullptr) VScrollBar->SetValue(0);
  DrawView();
}

void TListViewer::Draw() {
  bool active = (State & (sfSelected | sfActive)) == (sfSelected | sfActive);
  uint8_t normal = MapColor(active ? 1 : 2), focusedColor = MapColor(3),
          selected = MapColor(4), divider = MapColor(5);
  int indent = HScrollBar != nullptr ? HScrollBar->Value : 0;
  // The extra cell puts the last divider outside the view: 21 cells in 2 columns give width 11,
  // with dividers at 10 and 21.
  int colWidth = Size.X / NumCols + 1;
  TDrawBuffer b;
  for (int y = 0; y < Size.Y; ++y) {
    for (int col = 0; col < NumCols; ++col) {
      int item = col * Size.Y + y + TopItem;
      int x = col * colWidth;
      uint8_t color = normal;
      if (active && item == Focused && Range > 0) color = focusedColor;
      else if (item < Range && IsSelected(item)) color = selected;
      b.MoveChar(x, ' ', color, colWidth);
      if (item < Range) {
        GetText(Text_, item, colWidth + indent);
        if (int(Text_.size()) > indent) {
          std::string_view shown(Text_);
          // The text may run past its column; the divider and the next column, drawn later, cover
          // the excess.
          b.MoveStr(x + 1, shown.substr(size_t(indent), size_t(colWidth)), color);
        }
      } else if (item == 0) {
        // Only an empty list gets here, as item 0 is otherwise below Range.
        b.MoveStr(x + 1, "<empty>", MapColor(1));
      }
      b.MoveChar(x + colWidth - 1, kDivider, divider, 1);
    }
    WriteLine(0, y, Size.X, 1, b);
  }
}

int TListViewer::ItemAt(TPoint p) const {
  if (!GetExtent().Contains(p)) return -1;
  int colWidth = Size.X / NumCols + 1;
  // With width 11, 5 rows and TopItem 0, point (12, 3) lies in column 12 / 11 = 1 and gives item 5
  // + 3 = 8.
  int item = (p.X / colWidth) * Size.Y + p.Y + TopItem;
  return item < Range ? item : -1;
}

void TListViewer::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.What == evMouseDown) {
    if (event.Mouse.Flags & (meWheelUp | meWheelDown)) {
      FocusItemNum(Focused + ((event.Mouse.Flags & meWheelUp) ? -kWheelStep : kWheelStep));
      ClearEvent(event);
      return;
    }
    bool doubleClick = event.Mouse.Flags & meDoubleClick;
    int start = ItemAt(MakeLocal(event.Mouse.Where));
    if (doubleClick && start >= 0) {
      FocusItemNum(start);
      ClearEvent(event);
      SelectItem(Focused);
      return;
    }
    // Follow the mouse; above or below the view the list scrolls one item
    // per repeat.
    TEventStash stash(this);
    do {
      TPoint p = MakeLocal(event.Mouse.Where);
      int item = ItemAt(p);
      if (item >= 0) FocusItemNum(item);
      else if (p.Y < 0 && event.What == evMouseAuto) FocusItemNum(Focused - 1);
      else if (p.Y >= Size.Y && event.What == evMouseAuto) FocusItemNum(Focused + 1);
    } while (MouseEvent(event, evMouseMove | evMouseAuto, stash));
    ClearEvent(event);
  } else if (event.What == evKeyDown) {
    int rows = std::max(1, int(Size.Y)), page = rows * NumCols, item = Focused;
    switch (event.KeyDown.KeyCode) {
      case kbUp: --item; break;
      case kbDown: ++item; break;
      // With one column the key stays uncleared, for other views to use.
      case kbLeft: if (NumCols == 1) return; item -= rows; break;
      case kbRight: if (NumCols == 1) return; item += rows; break;
      case kbPgUp: item -= page; break;
      case kbPgDn: item += page; break;
      case kbHome: item = TopItem; break;
      case kbEnd: item = TopItem + page - 1; break;
      case kbCtrlPgUp: item = 0; break;
      case kbCtrlPgDn: item = Range - 1; break;
      case kbEnter:
      case kbSpace:
        if (Range == 0) return;
        ClearEvent(event);
        SelectItem(Focused);
        return;
      default: return;
    }
    // The cases may overshoot, as PgDn near the end does; clamping lands on the first or last
    // item.
    FocusItemNum(item);
    ClearEvent(event);
  } else if (event.What == evBroadcast) {
    if ((Options & ofSelectable) && event.Message.Command == cmScrollBarClicked &&
        event.Message.InfoPtr != nullptr &&
        (event.Message.InfoPtr == HScrollBar || event.Message.InfoPtr == VScrollBar)) {
      Select();
    } else if (event.Message.Command == cmScrollBarChanged) {
      // Not cleared: a shared bar tells every list that uses it.
      if (VScrollBar != nullptr && event.Message.InfoPtr == VScrollBar) {
        if (VScrollBar->Value != Focused) FocusItemNum(VScrollBar->Value);
      } else if (HScrollBar != nullptr && event.Message.InfoPtr == HScrollBar) {
        DrawView();
      }
    }
  }
}

void TListViewer::SetState(uint16_t state, bool enable) {
  // The base call comes first, because Draw reads State to choose between active and inactive
  // colours.
  TView::SetState(state, enable);
  if (state & (sfSelected | sfActive | sfVisible)) {
    ShowScrollBars(*this, HScrollBar, VScrollBar);
    DrawView();
  }
}

}  // namespace tv
