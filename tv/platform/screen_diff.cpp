#include "tv/platform/screen_diff.h"

#include <cstring>

#include "tv/platform/cp437.h"

namespace tv {
namespace {

// PC colour number (blue = 1, red = 4) to the ANSI one (red = 1, blue = 4).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int n) {
  char digits[12];
  int len = 0;
  do { digits[len++] = char('0' + n % 10); n /= 10; } while (n > 0);
  while (len > 0) out += digits[--len];
}

}  // namespace

TOutputCharset TOutputCharset::LineDrawing(std::string_view acsc, std::string enter, std::string exit) {
  TOutputCharset c = Plain(TCharset::Ascii);
  if (enter.empty() || exit.empty()) return c;
  bool any = false;
  for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
    const unsigned char from = static_cast<unsigned char>(acsc[i]), to = static_cast<unsigned char>(acsc[i + 1]);
    // Only printable stand-ins: anything else could act as a control.
    if (from < 0x80 && to > 0x20 && to < 0x7F) {
      c.Map[from] = char(to);
      any = true;
    }
  }
  if (!any) return c;
  c.Kind = TCharset::LineDrawing;
  c.Enter = std::move(enter);
  c.Exit = std::move(exit);
  return c;
}

TScreenDiffEncoder::TScreenDiffEncoder(TColourMode mode, TOutputCharset charset, TOutputStrings strings)
    : Mode_(mode), Charset_(std::move(charset)), Strings_(std::move(strings)) {
  auto orAnsi = [](std::string& s, const char* ansi) {
    if (s.empty()) s = ansi;
  };
  orAnsi(Strings_.CursorShow, "\x1b[?25h");
  orAnsi(Strings_.CursorHide, "\x1b[?25l");
  orAnsi(Strings_.Reset, "\x1b[0m");
  orAnsi(Strings_.Bold, "\x1b[1m");
  orAnsi(Strings_.Reverse, "\x1b[7m");
  for (int n = 0; n < 16; ++n) {
    const std::string digit(1, char('0' + n % 8));
    orAnsi(Strings_.Foreground[n], ((n < 8 ? "\x1b[3" : "\x1b[9") + digit + "m").c_str());
    orAnsi(Strings_.Background[n], ((n < 8 ? "\x1b[4" : "\x1b[10") + digit + "m").c_str());
  }
}

void TScreenDiffEncoder::AppendChar(uint8_t c, std::string& out) {
  switch (Charset_.Kind) {
    case TCharset::Utf8:
      AppendUtf8(out, Cp437ToUnicode(c));
      return;
    case TCharset::Ascii:
      out += Cp437ToAscii(c);
      return;
    case TCharset::LineDrawing:
      break;
  }
  const char line = Cp437ToLineDrawing(c);
  const char shown = line != 0 ? Charset_.Map[static_cast<unsigned char>(line)] : 0;
  // Letters are line pieces inside the set: it is left before anything else.
  if (shown != 0) {
    if (LineSet_ != 1) out += Charset_.Enter;
    LineSet_ = 1;
    out += shown;
  } else {
    if (LineSet_ != 0) out += Charset_.Exit;
    LineSet_ = 0;
    out += Cp437ToAscii(c);
  }
}

void TScreenDiffEncoder::AppendMove(int x, int y, std::string& out) {
  if (Strings_.Move != nullptr) {
    Strings_.Move(x, y, out);
    return;
  }
  out += "\x1b[";
  AppendNumber(out, y + 1);
  out += ';';
  AppendNumber(out, x + 1);
  out += 'H';
}

void TScreenDiffEncoder::AppendAttr(uint8_t attr, std::string& out) {
  if (Attr_ == attr) return;
  const int fg = attr & 0x0F, bg = attr >> 4;
  Attr_ = attr;
  if (!Strings_.Ansi) {
    AppendOwnAttr(fg, bg, out);
    return;
  }
  // Always from a reset: shorter than tracking which parts changed, and
  // correct whatever the terminal did with bold or reverse before.
  out += "\x1b[0";
  switch (Mode_) {
    case TColourMode::Colour16:
      out += ';';
      AppendNumber(out, (fg & 8 ? 90 : 30) + kAnsiOfPc[fg & 7]);
      out += ';';
      AppendNumber(out, (bg & 8 ? 100 : 40) + kAnsiOfPc[bg & 7]);
      break;
    case TColourMode::Colour8:
      if (fg & 8) out += ";1";
      out += ';';
      AppendNumber(out, 30 + kAnsiOfPc[fg & 7]);
      out += ';';
      AppendNumber(out, 40 + kAnsiOfPc[bg & 7]);
      break;
    case TColourMode::Mono:
      if (fg & 8) out += ";1";
      if (bg & 7) out += ";7";
      break;
  }
  out += 'm';
}

void TScreenDiffEncoder::AppendOwnAttr(int fg, int bg, std::string& out) {
  out += Strings_.Reset;
  LineSet_ = -1;  // a reset may leave the line-drawing set
  switch (Mode_) {
    case TColourMode::Colour16:
      out += Strings_.Foreground[(fg & 8) + kAnsiOfPc[fg & 7]];
      out += Strings_.Background[(bg & 8) + kAnsiOfPc[bg & 7]];
      break;
    case TColourMode::Colour8:
      if (fg & 8) out += Strings_.Bold;
      out += Strings_.Foreground[kAnsiOfPc[fg & 7]];
      out += Strings_.Background[kAnsiOfPc[bg & 7]];
      break;
    case TColourMode::Mono:
      if (fg & 8) out += Strings_.Bold;
      if (bg & 7) out += Strings_.Reverse;
      break;
  }
}

void TScreenDiffEncoder::Encode(const TScreenBuffer& next, TPoint cursor, bool cursorVisible,
                                std::string& out) {
  const int w = next.Width(), h = next.Height();
  if (!Valid_ || Shown_.Width() != w || Shown_.Height() != h) {
    Shown_.Resize(w, h);
    Valid_ = false;
  }
  bool moved = false;
  for (int y = 0; y < h; ++y) {
    // -1: the terminal's cursor is not known to stand right after the
    // previous cell sent, so the next changed cell needs a move.
    int at = -1;
    // Most flushes change a few cells of a few rows: an unchanged row is
    // passed over in one comparison of its bytes.
    static_assert(sizeof(TCell) == 2, "a row compares as bytes");
    if (Valid_ && w > 0 && std::memcmp(&next.At(0, y), &Shown_.At(0, y), size_t(w) * sizeof(TCell)) == 0) continue;
    for (int x = 0; x < w; ++x) {
      const TCell cell = next.At(x, y);
      TCell& shown = Shown_.At(x, y);
      if (Valid_ && cell == shown) continue;
      if (at != x) AppendMove(x, y, out);
      AppendAttr(cell.Attr, out);
      AppendChar(cell.Char, out);
      shown = cell;
      moved = true;
      // After the last column the cursor waits to wrap: never rely on it.
      at = x + 1 < w ? x + 1 : -1;
    }
  }
  Valid_ = true;
  if (moved) Cursor_ = TPoint{-1, -1};  // left after the last cell sent
  EncodeCursor(cursor, cursorVisible, out);
}

void TScreenDiffEncoder::EncodeCursor(TPoint cursor, bool cursorVisible, std::string& out) {
  if (cursorVisible && !(cursor == Cursor_)) {
    AppendMove(cursor.X, cursor.Y, out);
    Cursor_ = cursor;
  }
  if (int(cursorVisible) != CursorVisible_) {
    out += cursorVisible ? Strings_.CursorShow : Strings_.CursorHide;
    CursorVisible_ = cursorVisible;
  }
}

}  // namespace tv
