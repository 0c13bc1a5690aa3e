#include "tv/input_line.h"

#include <algorithm>

#include "tv/platform/cp437.h"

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

int TInputLine::Chars(int from, int to) const {
  int n = 0;
  for (int p = from; p < to; p += int(CharSize(Data, size_t(p)))) ++n;
  return n;
}

int TInputLine::Advance(int from, int n) const {
  int p = from;
  if (n >= 0) {
    for (; n > 0 && p < int(Data.size()); --n) p += int(CharSize(Data, size_t(p)));
  } else {
    for (; n < 0 && p > 0; ++n) p = int(PrevCharStart(Data, size_t(p)));
  }
  return p;
}

void TInputLine::Draw() {
  uint8_t color = MapColor((State & sfFocused) ? 2 : 1);
  int room = std::max(0, Size.X - 2);
  TDrawBuffer b;
  b.MoveChar(0, ' ', color, Size.X);
  // One cell per character, from the first one in view.
  const std::string cells = FirstPos < int(Data.size()) ? TextToCells(std::string_view(Data).substr(size_t(FirstPos)))
                                                        : std::string();
  b.MoveStr(1, std::string_view(cells).substr(0, size_t(room)), color);
  if (FirstPos > 0) b.MoveChar(0, kLeftArrow, MapColor(4), 1);
  if (int(cells.size()) > room) b.MoveChar(Size.X - 1, kRightArrow, MapColor(4), 1);
  if ((State & sfFocused) && SelStart < SelEnd) {
    const int left = SelStart > FirstPos ? Chars(FirstPos, SelStart) : 0;
    const int right = std::min(room, SelEnd > FirstPos ? Chars(FirstPos, SelEnd) : 0);
    for (int x = left; x < right; ++x) b.PutAttribute(x + 1, MapColor(3));
  }
  WriteLine(0, 0, Size.X, Size.Y, b);
  SetCursor(Chars(FirstPos, CurPos) + 1, 0);
}

void TInputLine::KeepCursorInView() {
  if (FirstPos > CurPos) FirstPos = CurPos;
  const int over = Chars(FirstPos, CurPos) - std::max(0, Size.X - 2);
  if (over > 0) FirstPos = Advance(FirstPos, over);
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
  // Cut to MaxLen, but never inside a character.
  size_t keep = 0;
  while (keep < text.size() && keep + CharSize(text, keep) <= size_t(MaxLen)) keep += CharSize(text, keep);
  Data.assign(text.substr(0, keep));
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

void TInputLine::Type(std::string_view ch) {
  DeleteSelection();
  const size_t replaced = Overwriting() ? CharSize(Data, size_t(CurPos)) : 0;
  if (Data.size() - replaced + ch.size() > size_t(MaxLen)) return;
  Data.replace(size_t(CurPos), replaced, ch);
  CurPos += int(ch.size());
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

int TInputLine::ColumnToPos(int x) const { return Advance(FirstPos, x - 1); }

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
    do {
      int x = MakeLocal(event.Mouse.Where).X;
      // Beyond either end the text scrolls one character per repeat.
      if (event.What == evMouseAuto && x < 1 && FirstPos > 0) FirstPos = Advance(FirstPos, -1);
      else if (event.What == evMouseAuto && x >= Size.X - 1) FirstPos = Advance(FirstPos, 1);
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
    case kbLeft: MoveCursor(Advance(CurPos, -1), extend); break;
    case kbRight: MoveCursor(Advance(CurPos, 1), extend); break;
    case kbHome: MoveCursor(0, extend); break;
    case kbEnd: MoveCursor(int(Data.size()), extend); break;
    case kbCtrlLeft: MoveCursor(WordLeft(), extend); break;
    case kbCtrlRight: MoveCursor(WordRight(), extend); break;
    case kbBack:
      if (!DeleteSelection() && CurPos > 0) {
        const int start = Advance(CurPos, -1);
        Data.erase(size_t(start), size_t(CurPos - start));
        CurPos = start;
      }
      break;
    case kbDel:
      if (!DeleteSelection()) Data.erase(size_t(CurPos), CharSize(Data, size_t(CurPos)));
      break;
    case kbIns: SetState(sfCursorIns, !Overwriting()); break;
    case kbCtrlY:
      Data.clear();
      CurPos = SelStart = SelEnd = 0;
      break;
    default: {
      uint8_t c = event.KeyDown.CharCode();
      if (c < ' ' || (event.KeyDown.Shift & (kbAltShift | kbCtrlShift))) return;
      // The terminal's own bytes when the key carries them.
      const std::string_view text = event.KeyDown.Text();
      Type(text.empty() ? std::string_view(Cp437ToText(c)) : text);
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
