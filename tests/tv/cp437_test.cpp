/*
 * Pins the code page 437 table against known glyphs, checks that the reverse lookup undoes it for
 * the high half, and checks the UTF-8 bytes a code point becomes.
 */
#include "tv/cp437.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(Cp437, GlyphsTheProgramUses) {
  const std::pair<uint8_t, char32_t> cases[] = {
      {0x00, U' '},     {0x10, U'\u25BA'}, {0x11, U'\u25C4'}, {0x18, U'\u2191'},
      {0x1F, U'\u25BC'}, {0x41, U'A'},     {0x7F, U'\u2302'}, {0x82, U'\u00E9'},
      {0xB0, U'\u2591'}, {0xB1, U'\u2592'}, {0xB2, U'\u2593'}, {0xB3, U'\u2502'},
      {0xBA, U'\u2551'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'},
      {0xDA, U'\u250C'}, {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'},
      {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (auto [byte, cp] : cases) EXPECT_EQ(Cp437ToUnicode(byte), cp) << int(byte);
}

TEST(Cp437, HighHalfMapsBackToItself) {
  // The counter is an int because a uint8_t would wrap at 0xFF and never end the loop. Two high
  // bytes sharing a glyph would fail here, as the lookup can return just one.
  for (int b = 0x80; b < 0x100; ++b)
    EXPECT_EQ(UnicodeToCp437High(Cp437ToUnicode(uint8_t(b))), b) << b;
  EXPECT_EQ(UnicodeToCp437High(U'x'), 'x');
  EXPECT_EQ(UnicodeToCp437High(U'\u25BA'), -1);  // a glyph of the control range
  EXPECT_EQ(UnicodeToCp437High(U'\u20AC'), -1);  // not in the code page
}

TEST(Cp437, Utf8Forms) {
  // One case for each encoded length, from one byte to four.
  const std::pair<char32_t, const char*> cases[] = {
      {U'A', "A"}, {U'\u00E9', "\xC3\xA9"}, {U'\u2591', "\xE2\x96\x91"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
  };
  for (auto [cp, bytes] : cases) {
    std::string out;
    AppendUtf8(out, cp);
    EXPECT_EQ(out, bytes);
  }
}

}  // namespace
}  // namespace tv
