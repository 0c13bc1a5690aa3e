#pragma once
// TInputLine: a one-line text editor of at most MaxLen bytes. Column 0 and
// the last column show arrows when the text reaches beyond the view; the text
// scrolls sideways to keep the cursor in sight.
//
// The text is the locale's bytes (cp437.h): a typed character goes in as
// the bytes the terminal sent, and editing moves over, deletes and selects
// whole characters. Each character takes one column, shown by its code page
// 437 cell or a stand-in; a byte that is no character of the locale is one
// character of its own, so any name can be shown and edited.
//
// Keys: Left/Right, Home/End move (with Shift they extend the selection);
// Ctrl+Left/Right move by words; Backspace and Del delete the selection or
// one character; Ctrl+Y clears the line; Ins switches between inserting and
// overwriting (a block cursor); a typed character first replaces the
// selection. Text that would pass MaxLen is refused. Taking the focus
// selects all, so typing replaces the old text. The mouse places the cursor,
// drags a selection, and a double click selects all.
//
// Data record: a std::string.
#include <string>
#include <string_view>

#include "tv/view.h"

namespace tv {

// Passive, active, selected text, arrows: the dialog's input entries 19..21.
inline constexpr uint8_t cpInputLine[4] = {19, 19, 20, 21};

class TInputLine : public TView {
 public:
  TInputLine(const TRect& bounds, int maxLen);

  void Draw() override;
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;

  // Selects the whole text (cursor at its end) or nothing (cursor at 0).
  void SelectAll(bool enable);
  // Replaces the text (cut to MaxLen), selects it all and redraws.
  void SetText(std::string_view text);
  bool Overwriting() const { return State & sfCursorIns; }

  size_t DataSize() override { return sizeof(std::string); }
  void GetData(void* rec) override;
  void SetData(const void* rec) override;

  std::string Data;
  int MaxLen;
  // Text positions, byte offsets into Data, each at the start of a
  // character (or the end): the cursor, the first character shown, and the
  // selection [SelStart, SelEnd) (empty when they are equal).
  int CurPos = 0, FirstPos = 0, SelStart = 0, SelEnd = 0;

 private:
  // Moves the cursor to `to` (clamped); with extend the selection runs from
  // the end that stays to the cursor, else it is dropped.
  void MoveCursor(int to, bool extend);
  bool DeleteSelection();
  // Puts one character's bytes at the cursor (over the character there
  // when overwriting); refused when the text would pass MaxLen.
  void Type(std::string_view ch);
  // The characters in Data[from, to).
  int Chars(int from, int to) const;
  // The offset n characters after `from` (before it when negative), held
  // within the text.
  int Advance(int from, int n) const;
  void KeepCursorInView();
  int ColumnToPos(int x) const;
  int WordLeft() const;
  int WordRight() const;
};

}  // namespace tv
