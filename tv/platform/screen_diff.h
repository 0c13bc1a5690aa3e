#pragma once
// Turns the framework's screen buffer into terminal output: it remembers
// what the terminal shows and, given the next buffer, produces the bytes
// that change only the cells that differ (cursor moves, SGR colours, code
// page 437 translated to what the terminal shows: UTF-8, its line-drawing
// set or ASCII). Pure: it writes to a string, not a device.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "tv/platform/cp437.h"
#include "tv/platform/screen.h"

namespace tv {

// What the terminal can show of the PC colour attribute.
enum class TColourMode {
  Mono,       // no colours: non-black background as reverse, bright as bold
  Colour8,    // eight colours: bright foreground as bold, bright background lost
  Colour16,   // sixteen: bright foreground and background (blink bit) as colours
};

// How characters are written (see TCharset). For LineDrawing: the strings
// that enter and leave the terminal's line-drawing set, and for each
// line-drawing character the one the terminal takes for it (0: it has
// none, the ASCII stand-in goes instead).
struct TOutputCharset {
  TCharset Kind = TCharset::Utf8;
  std::string Enter, Exit;
  char Map[128] = {};

  static TOutputCharset Plain(TCharset kind) {
    TOutputCharset c;
    c.Kind = kind;
    return c;
  }
  // From a terminal description's acsc pairs and its smacs and rmacs
  // strings; ASCII when either string is missing or no pair is usable.
  static TOutputCharset LineDrawing(std::string_view acsc, std::string enter, std::string exit);
};

// The strings that place and show the cursor and set attributes, from the
// terminal's description; each empty one is sent in its ANSI form. Ansi:
// the description's attribute strings say what the ANSI ones say, so the
// encoder sends its compact form (one CSI 0;fg;bg m from a reset);
// otherwise it sends Reset and then each part's own string.
struct TOutputStrings {
  void (*Move)(int x, int y, std::string& out) = nullptr;  // null: CSI row;col H
  std::string CursorShow, CursorHide;
  bool Ansi = true;
  std::string Reset, Bold, Reverse;
  std::string Foreground[16], Background[16];  // by ANSI colour number
};

class TScreenDiffEncoder {
 public:
  explicit TScreenDiffEncoder(TColourMode mode = TColourMode::Colour16, TOutputCharset charset = {},
                              TOutputStrings strings = {});

  // Forgets what the terminal shows (start, resize, after something else
  // wrote to it): the next Encode sends every cell.
  void Invalidate() {
    Valid_ = false;
    Attr_ = -1;
    CursorVisible_ = -1;
    Cursor_ = TPoint{-1, -1};
    LineSet_ = -1;
  }

  // Appends to `out` the bytes that make the terminal show `next`, and
  // places the cursor at `cursor` and shows or hides it.
  void Encode(const TScreenBuffer& next, TPoint cursor, bool cursorVisible, std::string& out);
  // Appends only the cursor placement, when it differs from the last one.
  void EncodeCursor(TPoint cursor, bool cursorVisible, std::string& out);

 private:
  void AppendMove(int x, int y, std::string& out);
  void AppendAttr(uint8_t attr, std::string& out);
  void AppendOwnAttr(int fg, int bg, std::string& out);
  void AppendChar(uint8_t c, std::string& out);

  TColourMode Mode_;
  TOutputCharset Charset_;
  TOutputStrings Strings_;
  int LineSet_ = -1;          // the line-drawing set is on (1), off (0), unknown (-1)
  TScreenBuffer Shown_{0, 0};
  bool Valid_ = false;
  int Attr_ = -1;             // attribute the terminal draws with; -1 unknown
  int CursorVisible_ = -1;    // -1 unknown
  TPoint Cursor_{-1, -1};     // where the cursor was left
};

}  // namespace tv
