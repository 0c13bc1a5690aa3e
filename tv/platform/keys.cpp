/*
 * Converts letters and digits to Alt key codes and back through the same three scan-code rows, and
 * reads tilde markup in texts.
 */
#include "tv/platform/keys.h"

#include <cctype>

#include "tv/platform/event.h"

namespace tv {
namespace {

// Letters in the order of their PC scan codes, in three keyboard rows.
constexpr std::string_view kRowQ = "QWERTYUIOP";  // scan codes 0x10..0x19
constexpr std::string_view kRowA = "ASDFGHJKL";   // 0x1E..0x26
constexpr std::string_view kRowZ = "ZXCVBNM";     // 0x2C..0x32

// toupper is undefined for negative values, which bytes from 0x80 become where char is signed.
char Upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

uint16_t GetAltCode(char c) {
  c = Upper(c);
  if (c >= '1' && c <= '9') return uint16_t(kbAlt1 + ((c - '1') << 8));
  if (c == '0') return kbAlt0;
  struct TRow { std::string_view Letters; uint8_t First; };
  for (TRow row : {TRow{kRowQ, 0x10}, TRow{kRowA, 0x1E}, TRow{kRowZ, 0x2C}}) {
    // 'S' has index 1 in its row, so 0x1E + 1 gives 0x1F00.
    size_t i = row.Letters.find(c);
    if (i != std::string_view::npos) return uint16_t((row.First + i) << 8);
  }
  return 0;
}

char GetAltChar(uint16_t keyCode) {
  // A low byte means a typed character: 0x1E61 is plain 'a', 0x1E00 is Alt-A.
  if ((keyCode & 0xFF) != 0) return 0;
  uint8_t scan = keyCode >> 8;
  if (scan >= 0x78 && scan <= 0x80) return char('1' + (scan - 0x78));
  if (scan == 0x81) return '0';
  if (scan >= 0x10 && scan < 0x10 + kRowQ.size()) return kRowQ[scan - 0x10];
  if (scan >= 0x1E && scan < 0x1E + kRowA.size()) return kRowA[scan - 0x1E];
  if (scan >= 0x2C && scan < 0x2C + kRowZ.size()) return kRowZ[scan - 0x2C];
  return 0;
}

char HotKey(std::string_view text) {
  size_t p = text.find('~');
  // A tilde that ends the text has no letter after it to return.
  if (p == std::string_view::npos || p + 1 >= text.size()) return 0;
  return Upper(text[p + 1]);
}

int CStrLen(std::string_view text) {
  int n = 0;
  // Tildes are skipped even when unpaired: "~F~ile" counts 4.
  for (char c : text)
    if (c != '~') ++n;
  return n;
}

}  // namespace tv
