/*
 * Translates between code page 437 screen bytes, Unicode, the terminal's line-drawing set and
 * ASCII by table lookup, and walks text in the locale's bytes one character at a time. Output goes
 * from byte to glyph through the Cp437To functions. Text goes the other way: CharSize finds a
 * character's length, and CellOfChar decodes it and searches the glyph table. Those text functions
 * share one flag, set through SetUtf8Text, so it has to be settled before positions in a text are
 * computed.
 */
#include "tv/platform/cp437.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tv {
namespace {

// Index = code page 437 byte.
constexpr char16_t kCp437[256] = {
    u' ',    u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
    u' ', u'!', u'"', u'#', u'$', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    u'@', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O',
    u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'[', u'\\', u']', u'^', u'_',
    u'`', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o',
    u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'{', u'|', u'}', u'~', u'\u2302',
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0',
};

// Index = code page 437 byte; ASCII stand-ins of the glyphs outside ASCII.
constexpr char kAsciiLow[33] = " oo*************><|!PS-|^v><L-^v";
// Indexed by byte - 0x80: 0xC4, the horizontal line, is entry 0x44 and gives '-'. The size is 128
// entries plus the literal's closing NUL; an entry added or lost shifts the glyphs after it.
constexpr char kAsciiHigh[129] =
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--%%!<>"   // A0: halves and quarters as %
    " ##|++++++|+++++"   // B0
    "++++-++++++++=++"   // C0
    "+++++++++++#####"   // D0
    "aBGpSsutFTOd8fen"   // E0
    "=+><()/~o..vn2# ";  // F0

// Line-drawing stand-ins, from 0xB0 to 0xDF.
constexpr char kLinesB0[49] =
    "aaaxuuukkuxkjjjk"   // B0
    "mvwtqnttmlvwtqnv"   // C0
    "vwwmmllnnjl0    ";  // D0

}  // namespace

// The first variable that is set and not empty decides alone: with LC_ALL "C" and LANG
// "en_US.UTF-8" the result is not UTF-8, because LANG is never looked at.
TCharset ChooseCharset(const char* lcAll, const char* lcCtype, const char* lang, bool lineDrawing) {
  const char* locale = nullptr;
  for (const char* v : {lcAll, lcCtype, lang})
    if (v != nullptr && *v != '\0') {
      locale = v;
      break;
    }
  if (locale != nullptr) {
    // The character set after the '.', without '-' and case: "utf8".
    std::string set;
    if (const char* dot = std::strchr(locale, '.')) {
      // An '@' modifier ends the name, so "de_DE.UTF-8@euro" still yields "utf8".
      for (const char* c = dot + 1; *c != '\0' && *c != '@'; ++c)
        if (*c != '-' && *c != '_') set += char(std::tolower(static_cast<unsigned char>(*c)));
    }
    if (set == "utf8") return TCharset::Utf8;
  }
  return lineDrawing ? TCharset::LineDrawing : TCharset::Ascii;
}

char Cp437ToLineDrawing(uint8_t byte) {
  if (byte >= 0xB0 && byte < 0xE0) {
    // 0xC4 is entry 20, 'q'. The blanks from 0xDC to 0xDF mark half blocks with no counterpart and
    // become 0, the answer for none.
    const char c = kLinesB0[byte - 0xB0];
    return c == ' ' ? 0 : c;
  }
  switch (byte) {
    case 0x04: return '`';  // diamond
    case 0x07: case 0xF9: case 0xFA: return '~';  // bullet
    case 0x10: case 0x1A: return '+';  // right arrow
    case 0x11: case 0x1B: return ',';  // left arrow
    case 0x18: case 0x1E: return '-';  // up arrow
    case 0x19: case 0x1F: return '.';  // down arrow
    case 0x9C: return '}';  // pound
    case 0xE3: return '{';  // pi
    case 0xF1: return 'g';  // plus-minus
    case 0xF2: return 'z';  // greater or equal
    case 0xF3: return 'y';  // less or equal
    case 0xF8: return 'f';  // degree
    default: return 0;
  }
}

char Cp437ToAscii(uint8_t byte) {
  if (byte < 0x20) return kAsciiLow[byte];
  // Code page 437 has a glyph here, a small house, so it is caught before the range that passes
  // through unchanged.
  if (byte == 0x7F) return '^';
  if (byte < 0x80) return char(byte);
  return kAsciiHigh[byte - 0x80];
}

char32_t Cp437ToUnicode(uint8_t byte) { return kCp437[byte]; }

int UnicodeToCp437High(char32_t codePoint) {
  if (codePoint < 0x80) return int(codePoint);
  // The search starts at 0x80, so U+2665, which the table holds only at 0x03, gives -1, while
  // U+00E9 is found at 0x82.
  for (int byte = 0x80; byte < 0x100; ++byte)
    if (kCp437[byte] == codePoint) return byte;
  return -1;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three bytes carry 4 + 6 + 6 bits: U+2500 becomes 0xE2 0x94 0x80. The code page's glyphs all
    // fit in this form or a shorter one.
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

namespace {

bool Utf8Locale = true;

// The code point of the valid UTF-8 sequence at `pos` and its length, or
// length 0 when none begins there (overlong forms, surrogates and values
// past U+10FFFF are not valid).
size_t DecodeUtf8(std::string_view text, size_t pos, char32_t& cp) {
  // `pos` has to be below text.size(), since this byte is read before the length check.
  const uint8_t lead = uint8_t(text[pos]);
  // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could start only overlong forms, and
  // leads from 0xF5 up would pass U+10FFFF, so these get length 0.
  const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || pos + length > text.size()) return 0;
  // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (size_t i = 1; i < length; ++i) {
    const uint8_t b = uint8_t(text[pos + i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b & 0x3F);
  }
  // The smallest value that needs this length: 0xE0 0x80 0x80 decodes to 0, below 0x800, and is
  // refused as overlong.
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

void SetUtf8Text(bool utf8) { Utf8Locale = utf8; }
bool Utf8Text() { return Utf8Locale; }

size_t CharSize(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  char32_t cp;
  const size_t length = Utf8Locale ? DecodeUtf8(text, pos, cp) : 1;
  // An invalid byte counts as one, so a loop that steps by CharSize moves on at each position
  // inside the text.
  return length == 0 ? 1 : length;
}

size_t PrevCharStart(std::string_view text, size_t pos) {
  if (pos == 0) return 0;
  pos = std::min(pos, text.size());
  // A sequence of up to four bytes that ends exactly at pos, else one byte.
  for (size_t back = 2; Utf8Locale && back <= 4 && back <= pos; ++back) {
    // The whole text is measured, so a sequence running past `pos` is longer than `back` and does
    // not match. In 0x61 0xC3 0xA9 with pos 3, back 2 finds the pair at 1.
    if (CharSize(text, pos - back) == back) return pos - back;
  }
  return pos - 1;
}

uint8_t CellOfChar(std::string_view text, size_t pos) {
  const uint8_t b = uint8_t(text[pos]);
  if (b < 0x80) return b;
  char32_t cp;
  if (!Utf8Locale || DecodeUtf8(text, pos, cp) == 0) return kStandInCell;
  const int cell = UnicodeToCp437High(cp);
  return cell >= 0x80 ? uint8_t(cell) : kStandInCell;
}

std::string TextToCells(std::string_view text) {
  std::string cells;
  cells.reserve(text.size());
  for (size_t pos = 0; pos < text.size(); pos += CharSize(text, pos)) cells += char(CellOfChar(text, pos));
  return cells;
}

std::string Cp437ToText(uint8_t byte) {
  std::string text;
  // Control bytes stay what they are instead of becoming their glyphs: 0x0D stays 0x0D, whereas
  // Cp437ToUnicode gives U+266A.
  if (byte < 0x80 || !Utf8Locale) text += char(byte);
  else AppendUtf8(text, Cp437ToUnicode(byte));
  return text;
}

}  // namespace tv
