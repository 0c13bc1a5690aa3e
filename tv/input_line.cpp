/*
 * Edits one line of text in a string, with the cursor, the selection and the scroll offset all
 * kept as byte positions in it. Keys and mouse drags change these through small helpers that leave
 * redrawing to the event handler, which then scrolls the cursor into view, redraws and clears the
 * event. The selection runs from SelStart up to but not including SelEnd and is empty when they
 * are equal; otherwise the cursor stands at one of its ends.
 */
#include "tv/input_line.h"

#include <algorithm>

namespace tv {

namespace {
// The value KeyCodeOfChar gives for byte 0x19: scan code 0x15, character 0x19.
constexpr uint16_t kbCtrlY = 0x1519;
constexpr uint8_t kLeftArrow = 0x11, kRightArrow = 0x10;
}  // namespace

// A negative limit becomes 0, because SetText converts MaxLen to size_t, where it would turn into
// a huge length.
TInputLine::TInputLine(const TRect& bounds, int maxLen) : TView(bounds), MaxLen(std::max(0, maxLen)) {
  State |= sfCursorVis;
  Options |= ofSelectable | ofFirstClick;
}

TPalette TInputLine::GetPalette() const { return cpInputLine; }

void TInputLine::Draw() {
  uint8_t color = MapColor((State & sfFocused) ? 2 : 1);
  int room = std::max(0, Size.X - 2);
  TDrawBuffer b;
  b.MoveChar(0, ' ', color, Size.X);
  // substr throws when its start lies past the end of the string, hence the test.
  if (FirstPos < int(Data.size()))
    b.MoveStr(1, std::string_view(Data).substr(size_t(FirstPos), size_t(room)), color);
  if (FirstPos > 0) b.MoveChar(0, kLeftArrow, MapColor(4), 1);
  if (int(Data.size()) - FirstPos > room) b.MoveChar(Size.X - 1, kRightArrow, MapColor(4), 1);
  if (State & sfFocused) {
    // Byte p is drawn in column p - FirstPos + 1; both ends are cut to the visible part, so an
    // empty selection paints nothing.
    int left = std::max(0, SelStart - FirstPos), right = std::min(room, SelEnd - FirstPos);
    for (int x = left; x < right; ++x) b.PutAttribute(x + 1, MapColor(3));
  }
  WriteLine(0, 0, Size.X, Size.Y, b);
  SetCursor(CurPos - FirstPos + 1, 0);
}

void TInputLine::KeepCursorInView() {
  if (FirstPos > CurPos) FirstPos = CurPos;
  // With Size.X 10 and CurPos 12, FirstPos becomes at least 4, which puts the cursor in column 9,
  // the last one.
  FirstPos = std::max(FirstPos, CurPos - Size.X + 2);
  FirstPos = std::max(FirstPos, 0);
}

void TInputLine::SelectAll(bool enable) {
  SelStart = 0;
  SelEnd = enable ? int(Data.size()) : 0;
  CurPos = SelEnd;
  FirstPos = 0;
  KeepCursorInView();
  DrawView();
}

void TInputLine::SetText(std::string_view text) {
  Data.assign(text.substr(0, size_t(MaxLen)));
  SelectAll(true);
}

void TInputLine::MoveCursor(int to, bool extend) {
  int anchor = CurPos;
  // The anchor is the end away from the cursor. With 2..5 selected and the cursor at 5, extending
  // to 4 keeps 2 and gives 2..4.
  if (SelStart != SelEnd) anchor = CurPos == SelStart ? SelEnd : SelStart;
  CurPos = std::clamp(to, 0, int(Data.size()));
  if (extend) {
    SelStart = std::min(anchor, CurPos);
    SelEnd = std::max(anchor, CurPos);
  } else {
    SelStart = SelEnd = 0;
  }
}

bool TInputLine::DeleteSelection() {
  if (SelStart >= SelEnd) return false;
  Data.erase(size_t(SelStart), size_t(SelEnd - SelStart));
  // The cursor may have stood at the far end, which is now possibly beyond the text.
  CurPos = SelStart;
  SelStart = SelEnd = 0;
  return true;
}

void TInputLine::Type(char c) {
  // Comes first so that a full line has room again for the new character.
  DeleteSelection();
  if (Overwriting() && CurPos < int(Data.size())) {
    Data[size_t(CurPos++)] = c;
  } else if (int(Data.size()) < MaxLen) {
    Data.insert(size_t(CurPos++), 1, c);
  }
}

// Skips spaces, then the word before them: in "ab cd" position 5 leads to 3, and 3 to 0.
int TInputLine::WordLeft() const {
  int p = CurPos;
  while (p > 0 && Data[size_t(p - 1)] == ' ') --p;
  while (p > 0 && Data[size_t(p - 1)] != ' ') --p;
  return p;
}

int TInputLine::WordRight() const {
  int p = CurPos, n = int(Data.size());
  while (p < n && Data[size_t(p)] != ' ') ++p;
  while (p < n && Data[size_t(p)] == ' ') ++p;
  return p;
}

int TInputLine::ColumnToPos(int x) const {
  return std::clamp(x - 1 + FirstPos, 0, int(Data.size()));
}

void TInputLine::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (!(State & sfSelected)) return;
  if (event.What == evMouseDown) {
    if (event.Mouse.Flags & meDoubleClick) {
      SelectAll(true);
      ClearEvent(event);
      return;
    }
    TEventStash stash(this);
    MoveCursor(ColumnToPos(MakeLocal(event.Mouse.Where).X), false);
    int anchor = CurPos;
    // The first pass handles the press itself, later ones each move or repeat; repeats keep the
    // text scrolling while the mouse rests outside.
    do {
      int x = MakeLocal(event.Mouse.Where).X;
      // Beyond either end the text scrolls one character per repeat.
      if (event.What == evMouseAuto && x < 1 && FirstPos > 0) --FirstPos;
      else if (event.What == evMouseAuto && x >= Size.X - 1) ++FirstPos;
      CurPos = ColumnToPos(x);
      SelStart = std::min(anchor, CurPos);
      SelEnd = std::max(anchor, CurPos);
      KeepCursorInView();
      DrawView();
    } while (MouseEvent(event, evMouseMove | evMouseAuto, stash));
    ClearEvent(event);
    return;
  }
  if (event.What != evKeyDown) return;
  bool extend = event.KeyDown.Shift & kbShiftState;
  uint16_t key = event.KeyDown.KeyCode;
  switch (key) {
    case kbLeft: MoveCursor(CurPos - 1, extend); break;
    case kbRight: MoveCursor(CurPos + 1, extend); break;
    case kbHome: MoveCursor(0, extend); break;
    case kbEnd: MoveCursor(int(Data.size()), extend); break;
    case kbCtrlLeft: MoveCursor(WordLeft(), extend); break;
    case kbCtrlRight: MoveCursor(WordRight(), extend); break;
    case kbBack:
      // A deleted selection uses up the key, so no further character goes.
      if (!DeleteSelection() && CurPos > 0) Data.erase(size_t(--CurPos), 1);
      break;
    case kbDel:
      if (!DeleteSelection() && CurPos < int(Data.size())) Data.erase(size_t(CurPos), 1);
      break;
    case kbIns: SetState(sfCursorIns, !Overwriting()); break;
    case kbCtrlY:
      Data.clear();
      CurPos = SelStart = SelEnd = 0;
      break;
    default: {
      uint8_t c = event.KeyDown.CharCode();
      // Returning here leaves the event uncleared, so others can still handle the key.
      if (c < ' ' || (event.KeyDown.Shift & (kbAltShift | kbCtrlShift))) return;
      Type(char(c));
      break;
    }
  }
  KeepCursorInView();
  DrawView();
  ClearEvent(event);
}

void TInputLine::SetState(uint16_t state, bool enable) {
  TView::SetState(state, enable);
  // Selects all on gaining the selected state and drops the selection on losing it; a change of
  // the active state does the same only while this view is selected.
  if (state == sfSelected || (state == sfActive && (State & sfSelected))) SelectAll(enable);
  else if (state & sfFocused) DrawView();
}

// The record must be a live std::string, as it is assigned to and not filled as raw bytes.
void TInputLine::GetData(void* rec) { *static_cast<std::string*>(rec) = Data; }

void TInputLine::SetData(const void* rec) { SetText(*static_cast<const std::string*>(rec)); }

}  // namespace tv
