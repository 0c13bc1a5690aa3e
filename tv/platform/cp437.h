#pragma once
// Code page 437, the PC's character set, against what a terminal can show.
// The screen holds code page 437 bytes; the terminal gets them as UTF-8,
// as its own line-drawing set, or as plain ASCII stand-ins.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// Text in the locale's bytes: file names and what is typed into them, kept
// as the system gives them, never re-encoded. Under a UTF-8 locale a
// character is one valid UTF-8 sequence; under any other it is one byte. A
// byte that begins no valid sequence is a character of its own, so every
// byte string is text and every name can be shown and edited.
//
// Whether the locale is UTF-8; the terminal driver sets it from the locale
// (true until then).
void SetUtf8Text(bool utf8);
bool Utf8Text();
// The bytes of the character at `pos` (0 at the end).
size_t CharSize(std::string_view text, size_t pos);
// Where the character that ends at `pos` begins (0 at the start).
size_t PrevCharStart(std::string_view text, size_t pos);
// The cell that shows a character the code page has no glyph for, and a
// byte that is no character of the locale: an inverted question mark.
inline constexpr uint8_t kStandInCell = 0xA8;
// The screen cell of the character at `pos`: ASCII itself, else its code
// page 437 byte, else kStandInCell.
uint8_t CellOfChar(std::string_view text, size_t pos);
// A text as screen cells, one per character.
std::string TextToCells(std::string_view text);
// The locale's bytes for a code page 437 byte (a key's character).
std::string Cp437ToText(uint8_t byte);

}  // namespace tv
