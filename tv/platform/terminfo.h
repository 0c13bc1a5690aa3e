#pragma once
// What the terminal description (terminfo, read through ncursesw) says of
// the terminal the driver opens: the strings the driver writes (alternate
// screen, cursor, keypad mode, attributes and colours), the mouse, and the
// key sequences, which go to the input parser.
#include <string>

#include "tv/platform/input_parser.h"
#include "tv/platform/screen_diff.h"

namespace tv {

struct TTerminfo {
  bool Loaded = false;        // false: TERM unknown; xterm forms are assumed
  std::string KeypadOn;       // smkx, padding removed
  std::string KeypadOff;      // rmkx
  int Colours = 8;            // colours the terminal shows (colors)
  bool Mouse = false;         // the description has mouse reports (kmous)
  // The line-drawing set: acsc pairs, the strings that enter and leave it
  // (smacs, rmacs) and the one that makes it usable first (enacs, often
  // none). Empty when the description has no such set.
  std::string LineChars;
  std::string LineOn, LineOff, LineEnable;
  // Output strings, padding removed; empty where the description has none.
  std::string AltScreenOn, AltScreenOff;  // smcup, rmcup
  std::string Clear;                      // clear
  // cup: false when the description cannot place the cursor (a dumb or
  // hard-copy terminal); true as well when no description is loaded.
  bool PlacesCursor = true;
  // How cells are written: the description's cup, sgr0, bold, rev, setaf
  // and setab (setaf/setab for the 16 ANSI colours when it has 16).
  TOutputStrings Output;
};

// Reads the description of $TERM for the terminal on `fd`.
TTerminfo LoadTerminfo(int fd);

// Adds every key sequence the loaded description names (function keys with
// their shifted, Ctrl and Alt forms, cursor and editing keys, Shift-Tab,
// keypad Enter) to `parser`. Does nothing when no description is loaded.
void AddTerminfoKeys(TInputParser& parser);

}  // namespace tv
