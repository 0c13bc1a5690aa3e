/*
 * Maps a range of values onto a row or column of cells and back, and turns mouse and key input
 * into new values. The first and last cells are the arrows; ThumbPos places the thumb between them
 * for both Draw and PartAt, so what is drawn and what is hit agree. Input ends in SetValue and so
 * in SetParams, which clamps, stores, redraws and then tells the owner through ScrollDraw.
 */
#include "tv/scroll_bar.h"

#include <algorithm>

#include "tv/group.h"
#include "tv/window.h"

namespace tv {

namespace {
// Characters: back arrow, forward arrow, page area, thumb.
constexpr uint8_t kVerticalChars[4] = {0x1E, 0x1F, 0xB1, 0xFE};
constexpr uint8_t kHorizontalChars[4] = {0x11, 0x10, 0xB1, 0xFE};
}  // namespace

TScrollBar::TScrollBar(const TRect& bounds) : TView(bounds) {
  GrowMode = Vertical() ? uint8_t(gfGrowLoX | gfGrowHiX | gfGrowHiY)
                        : uint8_t(gfGrowLoY | gfGrowHiX | gfGrowHiY);
}

TPalette TScrollBar::GetPalette() const { return cpScrollBar; }

// Scales Value to the cells between the arrows, rounding to the nearest: with 0..100 on 13 cells,
// room is 10 and Value 50 gives (500 + 50) / 100 = 5, plus 1 for the arrow. The product is taken
// in 64 bits, since a large range would overflow int.
int TScrollBar::ThumbPos() const {
  int range = Max - Min, room = Length() - 3;
  if (range <= 0 || room <= 0) return 1;
  return int((int64_t(Value - Min) * room + range / 2) / range) + 1;
}

void TScrollBar::Draw() {
  const uint8_t* chars = Vertical() ? kVerticalChars : kHorizontalChars;
  uint8_t page = MapColor(1), controls = MapColor(2), thumb = MapColor(3);
  int len = Length();
  TDrawBuffer b;
  b.MoveChar(0, chars[0], controls, 1);
  b.MoveChar(1, chars[2], page, std::max(0, len - 2));
  if (len >= 3) b.MoveChar(ThumbPos(), chars[3], thumb, 1);
  b.MoveChar(len - 1, chars[1], controls, 1);
  if (Vertical()) {
    for (int y = 0; y < len; ++y) WriteBuf(0, y, 1, 1, &b[y]);
  } else {
    WriteLine(0, 0, len, 1, b);
  }
}

void TScrollBar::SetParams(int value, int min, int max, int pgStep, int arStep) {
  // Max is raised first because std::clamp needs ordered bounds: value 50 with min 10 and max 5
  // becomes 10 in 10..10.
  max = std::max(max, min);
  value = std::clamp(value, min, max);
  bool moved = value != Value;
  bool changed = moved || min != Min || max != Max;
  Value = value;
  Min = min;
  Max = max;
  PgStep = pgStep;
  ArStep = arStep;
  // The fields are stored by now, so a receiver of the broadcast that reads the bar finds the new
  // state. New steps alone cause no redraw, as they do not show.
  if (changed) DrawView();
  if (moved) ScrollDraw();
}

void TScrollBar::ScrollDraw() { Message(Owner, evBroadcast, cmScrollBarChanged, this); }

int TScrollBar::ScrollStep(TScrollPart part) const {
  switch (part) {
    case TScrollPart::ArrowBack: return -ArStep;
    case TScrollPart::ArrowForward: return ArStep;
    case TScrollPart::PageBack: return -PgStep;
    case TScrollPart::PageForward: return PgStep;
    default: return 0;
  }
}

TScrollPart TScrollBar::PartAt(TPoint p) const {
  if (!GetExtent().Contains(p)) return TScrollPart::None;
  int at = Along(p), len = Length();
  // The arrows are tested before the thumb: on a bar of two cells ThumbPos gives 1, which is the
  // forward arrow.
  if (at == 0) return TScrollPart::ArrowBack;
  if (at == len - 1) return TScrollPart::ArrowForward;
  int thumb = ThumbPos();
  if (at == thumb) return TScrollPart::Thumb;
  return at < thumb ? TScrollPart::PageBack : TScrollPart::PageForward;
}

// Follows the mouse along the bar until the button is released; the thumb
// lands where the mouse is and Value follows it.
void TScrollBar::TrackThumb(TEvent& event) {
  TEventStash stash(this);
  int room = Length() - 3;
  do {
    int at = std::clamp(Along(MakeLocal(event.Mouse.Where)), 1, std::max(1, Length() - 2));
    // The inverse of ThumbPos: on 13 cells with 0..100, cell 6 gives (5 * 100 + 5) / 10 = 50, cell
    // 1 gives Min and cell 11 gives Max.
    if (room > 0)
      SetValue(int((int64_t(at - 1) * (Max - Min) + room / 2) / room) + Min);
  } while (MouseEvent(event, evMouseMove | evMouseAuto, stash));
}

void TScrollBar::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.What == evMouseDown) {
    Message(Owner, evBroadcast, cmScrollBarClicked, this);
    if (event.Mouse.Flags & (meWheelUp | meWheelDown)) {
      SetValue(Value + ((event.Mouse.Flags & meWheelUp) ? -ArStep : ArStep) * 3);
      ClearEvent(event);
      return;
    }
    TScrollPart part = PartAt(MakeLocal(event.Mouse.Where));
    if (part == TScrollPart::Thumb) {
      TrackThumb(event);
    } else if (part != TScrollPart::None) {
      // The first step at the press, then one per repeat while the mouse
      // stays on the same part.
      TEventStash stash(this);
      do {
        // Paging moves the thumb towards the mouse; once it reaches or passes it, PartAt answers
        // another part and the steps stop.
        if (PartAt(MakeLocal(event.Mouse.Where)) == part) SetValue(Value + ScrollStep(part));
      } while (MouseEvent(event, evMouseAuto, stash));
    }
    ClearEvent(event);
  } else if (event.What == evKeyDown && (State & sfVisible)) {
    int value = Value;
    uint16_t key = event.KeyDown.KeyCode;
    if (Vertical()) {
      switch (key) {
        case kbUp: value -= ArStep; break;
        case kbDown: value += ArStep; break;
        case kbPgUp: value -= PgStep; break;
        case kbPgDn: value += PgStep; break;
        case kbCtrlPgUp: value = Min; break;
        case kbCtrlPgDn: value = Max; break;
        default: return;
      }
    } else {
      switch (key) {
        case kbLeft: value -= ArStep; break;
        case kbRight: value += ArStep; break;
        case kbCtrlLeft: value -= PgStep; break;
        case kbCtrlRight: value += PgStep; break;
        case kbHome: value = Min; break;
        case kbEnd: value = Max; break;
        default: return;
      }
    }
    SetValue(value);
    ClearEvent(event);
  }
}

void ShowScrollBars(const TView& view, TScrollBar* hScrollBar, TScrollBar* vScrollBar) {
  bool show = (view.State & sfActive) && (view.State & sfVisible);
  for (TScrollBar* bar : {hScrollBar, vScrollBar}) {
    if (bar == nullptr) continue;
    if (show) bar->Show();
    else bar->Hide();
  }
}

// The window's standard bars lie on its frame: the vertical one on the
// right column between the corners, the horizontal one on the bottom row
// clear of the corners.
TScrollBar* TWindow::StandardScrollBar(uint16_t options) {
  TRect r = GetExtent();
  // With an extent of 0,0 to 40,12 this gives column 39, rows 1 to 10; the width of one column is
  // what makes the bar vertical. The horizontal one gets row 11, columns 2 to 37.
  if (options & sbVertical) r = TRect(r.B.X - 1, r.A.Y + 1, r.B.X, r.B.Y - 1);
  else r = TRect(r.A.X + 2, r.B.Y - 1, r.B.X - 2, r.B.Y);
  auto* bar = new TScrollBar(r);
  if (options & sbHandleKeyboard) bar->Options |= ofPostProcess;
  Insert(bar);
  return bar;
}

}  // namespace tv
