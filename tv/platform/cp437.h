#pragma once
// Code page 437, the PC's character set, against what a terminal can show.
// The screen holds code page 437 bytes; the terminal gets them as UTF-8,
// as its own line-drawing set, or as plain ASCII stand-ins.
#include <cstdint>
#include <string>

namespace tv {

// The Unicode code point of a code page 437 byte, control range included
// (0x10 is U+25BA, 0x11 U+25C4). Byte 0 shows as a blank.
char32_t Cp437ToUnicode(uint8_t byte);

// The code page 437 byte at or above 0x80 that shows `codePoint`, or -1
// when there is none. ASCII maps to itself. Bytes below 0x20 and 0x7F are
// never answered for non-ASCII input: they are control keys, not glyphs.
int UnicodeToCp437High(char32_t codePoint);

// Appends the UTF-8 form of `codePoint` to `out`.
void AppendUtf8(std::string& out, char32_t codePoint);

// How the screen's characters go to the terminal.
enum class TCharset {
  Utf8,         // every character as UTF-8
  LineDrawing,  // lines and blocks in the terminal's line-drawing set, the rest ASCII
  Ascii,        // plain ASCII stand-ins ('+', '-', '|' for lines)
};

// UTF-8 when the locale's character set is UTF-8 (the first set of
// LC_ALL, LC_CTYPE and LANG names it, as "xx_YY.UTF-8" or ".utf8"), else
// the line-drawing set when the terminal has one, else ASCII. Arguments
// may be nullptr.
TCharset ChooseCharset(const char* lcAll, const char* lcCtype, const char* lang, bool lineDrawing);

// The line-drawing character ('q' horizontal, 'x' vertical, 'l' 'k' 'm' 'j'
// corners, 't' 'u' 'v' 'w' 'n' joins, 'a' shade, '0' block, ...) that stands
// for a code page 437 byte, or 0 when there is none. Double lines get the
// single ones.
char Cp437ToLineDrawing(uint8_t byte);

// A printable ASCII character that stands for a code page 437 byte:
// ASCII itself, base letters for accented ones, '+', '-', '=' and '|' for
// lines, '#' for blocks, a blank for the light shade.
char Cp437ToAscii(uint8_t byte);

}  // namespace tv
