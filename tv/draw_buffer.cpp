/*
 * Fills a row of cells from a start column and stops at the row's right edge.
 */
#include "tv/draw_buffer.h"

namespace tv {

void TDrawBuffer::MoveChar(int x, uint8_t c, uint8_t attr, int count) {
  for (int i = 0; i < count && In(x + i); ++i) {
    if (x + i < 0) continue;
    if (c != 0) Cells_[x + i].Char = c;
    if (attr != 0) Cells_[x + i].Attr = attr;
  }
}

void TDrawBuffer::MoveStr(int x, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && In(x + int(i)); ++i) {
    if (x + int(i) < 0) continue;
    Cells_[x + i].Char = uint8_t(text[i]);
    if (attr != 0) Cells_[x + i].Attr = attr;
  }
}

void TDrawBuffer::MoveCStr(int x, std::string_view text, uint16_t attrs) {
  bool high = false;
  for (char c : text) {
    // A tilde takes no column: with attrs 0x1F07, "~O~K" at column 0 puts O there in 0x1F and K at
    // column 1 in 0x07.
    if (c == '~') { high = !high; continue; }
    if (!In(x)) break;
    if (x >= 0) Cells_[x] = TCell{uint8_t(c), uint8_t(high ? attrs >> 8 : attrs & 0xFF)};
    ++x;
  }
}

}  // namespace tv
