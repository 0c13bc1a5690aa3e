/*
 * Keeps the text in one bounded string and finds its lines by scanning for line ends. WriteText
 * appends the pieces between CRs, then Settle scans the whole buffer once to set the limits,
 * scroll to the end and place the cursor; Draw scans again from the start to reach the first line
 * shown.
 */
#include "tv/terminal.h"

#include <algorithm>

namespace tv {

TTerminal::TTerminal(const TRect& bounds, TScrollBar* hScrollBar, TScrollBar* vScrollBar,
                     size_t bufSize)
    : TTextDevice(bounds, hScrollBar, vScrollBar), BufSize(bufSize) {
  GrowMode = gfGrowHiX | gfGrowHiY;
  // Reserved once: writing never allocates afterwards.
  Buffer_.reserve(bufSize);
  ShowCursor();
  SetLimit(0, 1);
}

void TTerminal::Append(std::string_view text) {
  if (text.size() >= BufSize) {
    Buffer_.clear();
    text = text.substr(text.size() - BufSize);
  }
  // With BufSize 10, adding 3 bytes to the 8 of "ab\ncdef\n" drops "ab\n", leaving 5 + 3 = 8.
  while (Buffer_.size() + text.size() > BufSize) {
    size_t end = Buffer_.find('\n');
    // One unfinished line fills the buffer: only its oldest bytes go.
    if (end == std::string::npos) Buffer_.erase(0, Buffer_.size() + text.size() - BufSize);
    else Buffer_.erase(0, end + 1);
  }
  Buffer_.append(text);
}

bool TTerminal::WriteText(std::string_view text, bool endLine) {
  // CRs are dropped piece by piece, so the text is never copied whole.
  while (!text.empty()) {
    size_t cr = text.find('\r');
    Append(text.substr(0, cr));
    if (cr == std::string_view::npos) break;
    text.remove_prefix(cr + 1);
  }
  if (endLine) Append("\n");
  Settle();
  return true;
}

void TTerminal::Settle() {
  int lines = 1, longest = 0, width = 0;
  for (char c : Buffer_) {
    if (c == '\n') {
      ++lines;
      width = 0;
    } else {
      longest = std::max(longest, ++width);
    }
  }
  Lines_ = lines;
  // Limit is set directly because SetLimit would first scroll and redraw at the old place.
  Limit = TPoint{short(longest), short(lines)};
  ScrollTo(0, lines - Size.Y);
  // Needs the Delta that ScrollTo has just set: 30 lines in 10 rows give Delta.Y 20 and cursor row
  // 9.
  SetCursor(width - Delta.X, lines - 1 - Delta.Y);
}

void TTerminal::Draw() {
  uint8_t color = MapColor(1);
  TDrawBuffer b;
  std::string_view rest = Buffer_;
  // Skip the lines above the view.
  for (int skip = Delta.Y; skip > 0; --skip) {
    size_t end = rest.find('\n');
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  bool more = true;
  for (int y = 0; y < Size.Y; ++y) {
    b.MoveChar(0, ' ', color, Size.X);
    if (more) {
      size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      // A line that ends left of Delta.X stays blank; substr would throw for a start past its end.
      if (int(line.size()) > Delta.X) b.MoveStr(0, line.substr(size_t(Delta.X), size_t(Size.X)), color);
      if (end == std::string_view::npos) more = false;
      else rest.remove_prefix(end + 1);
    }
    WriteLine(0, y, Size.X, 1, b);
  }
}

}  // namespace tv
