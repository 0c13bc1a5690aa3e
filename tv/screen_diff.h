#pragma once
// Turns the framework's screen buffer into terminal output: it remembers
// what the terminal shows and, given the next buffer, produces the bytes
// that change only the cells that differ (cursor moves, SGR colours, code
// page 437 translated to UTF-8). Pure: it writes to a string, not a device.
#include <cstdint>
#include <string>

#include "tv/screen.h"

namespace tv {

// What the terminal can show of the PC colour attribute.
enum class TColourMode {
  Mono,       // no colours: non-black background as reverse, bright as bold
  Colour8,    // eight colours: bright foreground as bold, bright background lost
  Colour16,   // sixteen: bright foreground and background (blink bit) as colours
};

class TScreenDiffEncoder {
 public:
  explicit TScreenDiffEncoder(TColourMode mode = TColourMode::Colour16) : Mode_(mode) {}

  // Forgets what the terminal shows (start, resize, after something else
  // wrote to it): the next Encode sends every cell.
  void Invalidate() {
    Valid_ = false;
    Attr_ = -1;
    CursorVisible_ = -1;
    Cursor_ = TPoint{-1, -1};
  }

  // Appends to `out` the bytes that make the terminal show `next`, and
  // places the cursor at `cursor` and shows or hides it.
  void Encode(const TScreenBuffer& next, TPoint cursor, bool cursor_visible, std::string& out);
  // Appends only the cursor placement, when it differs from the last one.
  void EncodeCursor(TPoint cursor, bool cursor_visible, std::string& out);

 private:
  void AppendMove(int x, int y, std::string& out);
  void AppendAttr(uint8_t attr, std::string& out);

  TColourMode Mode_;
  TScreenBuffer Shown_{0, 0};
  bool Valid_ = false;
  int Attr_ = -1;             // attribute the terminal draws with; -1 unknown
  int CursorVisible_ = -1;    // -1 unknown
  TPoint Cursor_{-1, -1};     // where the cursor was left
};

}  // namespace tv
