#include "tv/static_text.h"

#include <algorithm>
#include <array>

namespace tv {

int WrapStaticText(std::string_view text, int width, TTextRow* rows, int maxRows) {
  int count = 0;
  size_t i = 0, len = text.size();
  bool center = false;
  if (width <= 0) return 0;
  while (i < len && count < maxRows) {
    if (text[i] == kCenterChar) {
      center = true;
      ++i;
    }
    size_t start = i, end = i, lastBlank = std::string_view::npos;
    while (end < len && text[end] != kLineEndChar && int(end - start) < width) {
      if (text[end] == ' ') lastBlank = end;
      ++end;
    }
    size_t next;
    bool cutByWidth = end < len && text[end] != kLineEndChar;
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
    int column = center ? std::max(0, (width - int(row.size())) / 2) : 0;
    rows[count++] = TTextRow{row, column};
    if (!cutByWidth) center = false;
    i = next;
  }
  return count;
}

TStaticText::TStaticText(const TRect& bounds, std::string_view text)
    : TView(bounds), Text(text) {}

TPalette TStaticText::GetPalette() const { return cpStaticText; }

void TStaticText::Draw() {
  uint8_t attr = MapColor(1);
  // Drawing allocates nothing: views are redrawn from kernel processes.
  std::array<TTextRow, 256> rows;
  int n = WrapStaticText(GetText(), Size.X, rows.data(), std::min<int>(Size.Y, int(rows.size())));
  TDrawBuffer b;
  for (int y = 0; y < Size.Y; ++y) {
    b.MoveChar(0, ' ', attr, Size.X);
    if (y < n) b.MoveStr(rows[size_t(y)].Column, rows[size_t(y)].Chars, attr);
    WriteLine(0, y, Size.X, 1, b);
  }
}

}  // namespace tv
