/*
 * Wraps text one row at a time: Draw asks TTextWrap for a row per screen line, and the wrapper
 * keeps only its position and whether it is inside a centred line. Rows are views into the text,
 * so it must stay unchanged while they are used.
 */
#include "tv/static_text.h"

#include <algorithm>

namespace tv {

bool TTextWrap::Next(TTextRow& out) {
  const std::string_view text = Text_;
  const size_t len = text.size();
  size_t i = At_;
  if (Width_ <= 0 || i >= len) return false;
  if (text[i] == kCenterChar) {
    Center_ = true;
    ++i;
  }
  size_t start = i, end = i, lastBlank = std::string_view::npos;
  while (end < len && text[end] != kLineEndChar && int(end - start) < Width_) {
    if (text[end] == ' ') lastBlank = end;
    ++end;
  }
  size_t next;
  bool cutByWidth = end < len && text[end] != kLineEndChar;
  // With width 10, "Hello big world" stops at the w; the last blank is at 9, so the row is "Hello
  // big" and the next starts at 10.
  if (cutByWidth) {
    if (text[end] == ' ') {
      next = end;
    } else if (lastBlank != std::string_view::npos && lastBlank > start) {
      end = lastBlank;
      next = lastBlank + 1;
    } else {
      next = end;
    }
    while (next < len && text[next] == ' ') ++next;
  } else {
    next = end;
    if (next < len) ++next;  // the line end
  }
  std::string_view row = text.substr(start, end - start);
  while (!row.empty() && row.back() == ' ' && cutByWidth) row.remove_suffix(1);
  const int column = Center_ ? std::max(0, (Width_ - int(row.size())) / 2) : 0;
  out = TTextRow{row, column};
  // Only a line end stops centring, so the wrapped rows of a centred line are all centred.
  if (!cutByWidth) Center_ = false;
  At_ = next;
  return true;
}

TStaticText::TStaticText(const TRect& bounds, std::string_view text)
    : TView(bounds), Text(text) {}

TPalette TStaticText::GetPalette() const { return cpStaticText; }

void TStaticText::Draw() {
  uint8_t attr = MapColor(1);
  // Drawing allocates nothing: views are redrawn from kernel processes.
  TTextWrap wrap(GetText(), Size.X);
  TTextRow row;
  bool more = true;
  TDrawBuffer b;
  for (int y = 0; y < Size.Y; ++y) {
    b.MoveChar(0, ' ', attr, Size.X);
    more = more && wrap.Next(row);
    if (more) b.MoveStr(row.Column, row.Chars, attr);
    WriteLine(0, y, Size.X, 1, b);
  }
}

}  // namespace tv
