#pragma once
// Code page 437, the PC's character set, against Unicode. The screen holds
// code page 437 bytes; the terminal speaks UTF-8.
#include <cstdint>
#include <string>

namespace tv {

// The Unicode code point of a code page 437 byte, control range included
// (0x10 is U+25BA, 0x11 U+25C4). Byte 0 shows as a blank.
char32_t Cp437ToUnicode(uint8_t byte);

// The code page 437 byte at or above 0x80 that shows `code_point`, or -1
// when there is none. ASCII maps to itself. Bytes below 0x20 and 0x7F are
// never answered for non-ASCII input: they are control keys, not glyphs.
int UnicodeToCp437High(char32_t code_point);

// Appends the UTF-8 form of `code_point` to `out`.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace tv
