#include "tv/platform/cp437.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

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
  // The round trip fails if two high bytes share a code point. The counter is an int because a
  // uint8_t would wrap from 0xFF to 0 and the loop would never end.
  for (int b = 0x80; b < 0x100; ++b)
    EXPECT_EQ(UnicodeToCp437High(Cp437ToUnicode(uint8_t(b))), b) << b;
  EXPECT_EQ(UnicodeToCp437High(U'x'), 'x');
  // Failure is -1 in a type wider than a byte, since 0xFF is itself a valid answer.
  EXPECT_EQ(UnicodeToCp437High(U'\u25BA'), -1);  // a glyph of the control range
  EXPECT_EQ(UnicodeToCp437High(U'\u20AC'), -1);  // not in the code page
}

// One case for each UTF-8 length from one to four bytes. U+00E9 splits into 00011 and 101001,
// which gives 0xC3 0xA9.
TEST(Cp437, Utf8Forms) {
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

namespace tv {
namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  // Bytes above 0x7F become negative where char is signed, so the loops below cast back through
  // uint8_t before converting.
  for (int b : bytes) s += char(b);
  return s;
}

struct LocaleCase {
  const char* LcAll;
  const char* LcCtype;
  const char* Lang;
  bool Lines;
  TCharset Want;
};

// The character set is what follows the dot, without an @ modifier. The Lines flag matters just
// when the locale does not ask for UTF-8.
TEST(Charset, ChosenFromTheLocaleAndTheTerminal) {
  const LocaleCase cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", true, TCharset::Utf8},
      {nullptr, nullptr, "de_DE.utf8", false, TCharset::Utf8},
      {nullptr, nullptr, "sr_RS.UTF-8@latin", true, TCharset::Utf8},
      {nullptr, nullptr, "C", true, TCharset::LineDrawing},
      {nullptr, nullptr, "C", false, TCharset::Ascii},
      {nullptr, nullptr, nullptr, true, TCharset::LineDrawing},
      {nullptr, nullptr, "POSIX", false, TCharset::Ascii},
      {nullptr, nullptr, "en_US.ISO-8859-1", true, TCharset::LineDrawing},
      {nullptr, nullptr, "UTF-8", false, TCharset::Ascii},  // no character set after a dot
      // The first one set decides, an empty one counts as unset.
      {"C", nullptr, "en_US.UTF-8", true, TCharset::LineDrawing},
      {"", "C.UTF-8", "C", false, TCharset::Utf8},
      {nullptr, "C", "en_US.UTF-8", false, TCharset::Ascii},
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(std::string(c.LcAll ? c.LcAll : "-") + " " + (c.LcCtype ? c.LcCtype : "-") + " " +
                 (c.Lang ? c.Lang : "-"));
    EXPECT_EQ(ChooseCharset(c.LcAll, c.LcCtype, c.Lang, c.Lines), c.Want);
  }
}

TEST(Charset, AsciiStandInsArePrintableAndKeepTheShapes) {
  for (int b = 0; b < 256; ++b) {
    const char c = Cp437ToAscii(uint8_t(b));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(c, char(b));
    }
  }
  // The frames, the shade of the desktop, the arrows and an accented letter.
  const std::string frame = Bytes({0xDA, 0xC4, 0xBF, 0xB3, 0xC9, 0xCD, 0xBB, 0xBA, 0xC3, 0xB0, 0xDB, 0x10, 0x11, 0x82});
  std::string shown;
  for (char b : frame) shown += Cp437ToAscii(uint8_t(b));
  EXPECT_EQ(shown, "+-+|+=+|+ #><e");
}

TEST(Charset, LineDrawingStandsForLinesAndBlocksOnly) {
  const std::string bytes = Bytes({0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9, 0xC3, 0xB4, 0xC2, 0xC1, 0xC5, 0xC9, 0xCD, 0xBC, 0xB1, 0xDB});
  std::string shown;
  for (char b : bytes) shown += Cp437ToLineDrawing(uint8_t(b));
  EXPECT_EQ(shown, "lqkxmjtuwvnlqja0");
  // This is the number 0, meaning no line-drawing form, and not the character '0' that stands for
  // 0xDB above.
  for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(Cp437ToLineDrawing(uint8_t(b)), 0) << "byte " << b;
}

}  // namespace
}  // namespace tv
