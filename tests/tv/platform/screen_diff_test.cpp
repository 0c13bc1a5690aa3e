#include "tv/platform/screen_diff.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "tv/platform/cp437.h"

namespace tv {
namespace {

// A small terminal that understands what the encoder sends (cursor
// position, SGR colours, UTF-8 text, cursor show/hide), so that tests can
// check what the terminal ends up showing rather than exact bytes.
class MiniTerminal {
 public:
  MiniTerminal(int w, int h, bool cursorVisible = true) : Screen_(w, h), Visible_(cursorVisible) {
    for (int b = 1; b < 256; ++b) Glyph_[Cp437ToUnicode(uint8_t(b))] = uint8_t(b);
    Glyph_[U' '] = ' ';
  }
  void Apply(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      if (bytes[i] == '\x1b') { i = Control(bytes, i); continue; }
      const uint8_t lead = uint8_t(bytes[i]);
      const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      char32_t cp = n == 1 ? lead : lead & (0x3F >> (n - 1));
      for (size_t k = 1; k < n; ++k) cp = cp << 6 | (uint8_t(bytes[i + k]) & 0x3F);
      i += n;
      ASSERT_TRUE(Glyph_.count(cp)) << "unexpected code point " << uint32_t(cp);
      ASSERT_LT(X_, Screen_.Width()) << "wrote past the end of a row";
      Screen_.At(X_, Y_) = TCell{Glyph_[cp], Attr_};
      ++X_;
    }
  }
  const TScreenBuffer& Screen() const { return Screen_; }
  TPoint Cursor() const { return TPoint{short(X_), short(Y_)}; }
  bool CursorVisible() const { return Visible_; }

 private:
  size_t Control(const std::string& s, size_t i) {
    size_t j = i + 2;  // after ESC [
    bool priv = s[j] == '?';
    if (priv) ++j;
    std::vector<int> params{0};
    for (; j < s.size() && !std::isalpha(uint8_t(s[j])); ++j) {
      if (s[j] == ';') params.push_back(0);
      else params.back() = params.back() * 10 + (s[j] - '0');
    }
    const char f = s[j];
    if (priv && params[0] == 25) Visible_ = f == 'h';
    if (!priv && f == 'H') { Y_ = params[0] - 1; X_ = params.size() > 1 ? params[1] - 1 : 0; }
    if (!priv && f == 'm') {
      for (int p : params) {
        if (p == 0) { Fg_ = 7; Bg_ = 0; }
        else if (p >= 30 && p < 38) Fg_ = Pc(p - 30);
        else if (p >= 90 && p < 98) Fg_ = 8 | Pc(p - 90);
        else if (p >= 40 && p < 48) Bg_ = Pc(p - 40);
        else if (p >= 100 && p < 108) Bg_ = 8 | Pc(p - 100);
      }
      Attr_ = uint8_t(Bg_ << 4 | Fg_);
    }
    return j + 1;
  }
  static int Pc(int ansi) { constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7}; return kPc[ansi]; }

  TScreenBuffer Screen_;
  std::map<char32_t, uint8_t> Glyph_;
  int X_ = 0, Y_ = 0, Fg_ = 7, Bg_ = 0;
  uint8_t Attr_ = 0x07;
  bool Visible_;
};

void Put(TScreenBuffer& b, int x, int y, const char* text, uint8_t attr) {
  for (; *text; ++text, ++x) b.At(x, y) = TCell{uint8_t(*text), attr};
}

TEST(ScreenDiff, FirstFrameSendsEveryCellThenNothing) {
  TScreenDiffEncoder enc;
  TScreenBuffer b(3, 2);
  Put(b, 0, 0, "ab", 0x1E);
  std::string out;
  enc.Encode(b, {0, 0}, false, out);
  EXPECT_EQ(out,
            "\x1b[1;1H\x1b[0;93;44mab\x1b[0;37;40m \x1b[2;1H   "  // rows, each from its start
            "\x1b[?25l");
  out.clear();
  enc.Encode(b, {0, 0}, false, out);
  EXPECT_EQ(out, "");
}

TEST(ScreenDiff, OneChangedCellIsOneMoveAndOneCharacter) {
  TScreenDiffEncoder enc;
  TScreenBuffer b(80, 25);
  std::string out;
  enc.Encode(b, {0, 0}, false, out);
  b.At(40, 12).Char = 0xB0;
  out.clear();
  enc.Encode(b, {0, 0}, false, out);
  EXPECT_EQ(out, "\x1b[13;41H\xE2\x96\x91");
}

TEST(ScreenDiff, ColourModes) {
  struct Case { TColourMode Mode; uint8_t Attr; const char* Sgr; };
  const Case cases[] = {
      {TColourMode::Colour16, 0x9F, "\x1b[0;97;104m"},  // blink bit: bright background
      {TColourMode::Colour16, 0x71, "\x1b[0;34;47m"},
      {TColourMode::Colour8, 0x9F, "\x1b[0;1;37;44m"},
      {TColourMode::Colour8, 0x4E, "\x1b[0;1;33;41m"},
      {TColourMode::Mono, 0x70, "\x1b[0;7m"},
      {TColourMode::Mono, 0x0F, "\x1b[0;1m"},
  };
  for (const Case& c : cases) {
    TScreenDiffEncoder enc(c.Mode);
    TScreenBuffer b(1, 1);
    b.At(0, 0) = TCell{'x', c.Attr};
    std::string out;
    enc.Encode(b, {0, 0}, false, out);
    EXPECT_EQ(out, std::string("\x1b[1;1H") + c.Sgr + "x\x1b[?25l") << int(c.Attr);
  }
}

// A description whose strings are not the ANSI ones: each part is sent
// from its own string (the PC colour numbered as the ANSI one), after the
// reset; the cursor is placed and hidden by its strings.
TEST(ScreenDiff, ADescriptionsOwnStringsAreSentForEachPart) {
  TOutputStrings own;
  own.Ansi = false;
  own.Move = [](int x, int y, std::string& out) { out += "<" + std::to_string(y) + "," + std::to_string(x) + ">"; };
  own.CursorHide = "<hide>";
  own.Reset = "<reset>";
  own.Bold = "<bold>";
  own.Reverse = "<rev>";
  for (int n = 0; n < 16; ++n) {
    own.Foreground[n] = "<f" + std::to_string(n) + ">";
    own.Background[n] = "<b" + std::to_string(n) + ">";
  }
  struct Case { TColourMode Mode; uint8_t Attr; const char* Sgr; };
  const Case cases[] = {
      {TColourMode::Colour16, 0x9E, "<reset><f11><b12>"},  // yellow on bright blue
      {TColourMode::Colour8, 0x4E, "<reset><bold><f3><b1>"},
      {TColourMode::Mono, 0x7F, "<reset><bold><rev>"},
  };
  for (const Case& c : cases) {
    TScreenDiffEncoder enc(c.Mode, {}, own);
    TScreenBuffer b(3, 2);
    std::string out;
    enc.Encode(b, {0, 0}, false, out);
    EXPECT_TRUE(out.ends_with("<hide>")) << out;
    b.At(2, 1) = TCell{'x', c.Attr};
    out.clear();
    enc.Encode(b, {0, 0}, false, out);
    EXPECT_EQ(out, std::string("<1,2>") + c.Sgr + "x");
  }
}

TEST(ScreenDiff, CursorIsPlacedAfterDrawingAndOnlySentWhenItChanges) {
  TScreenDiffEncoder enc;
  TScreenBuffer b(4, 1);
  std::string out;
  enc.Encode(b, {2, 0}, true, out);
  EXPECT_TRUE(out.ends_with("\x1b[1;3H\x1b[?25h")) << out;
  out.clear();
  enc.EncodeCursor({2, 0}, true, out);
  EXPECT_EQ(out, "");
  b.At(0, 0).Char = 'z';
  enc.Encode(b, {2, 0}, true, out);
  EXPECT_EQ(out, "\x1b[1;1Hz\x1b[1;3H");  // drawing moved it: put back
  out.clear();
  enc.EncodeCursor({2, 0}, false, out);
  EXPECT_EQ(out, "\x1b[?25l");
}

// Random frames on a terminal model: after every frame the terminal shows
// exactly the buffer, whatever changed, across invalidation and resize.
TEST(ScreenDiff, TerminalAlwaysShowsTheBuffer) {
  std::mt19937 rng(437);
  TScreenDiffEncoder enc;
  int w = 20, h = 6;
  TScreenBuffer b(w, h);
  auto term = std::make_unique<MiniTerminal>(w, h);
  for (int frame = 0; frame < 300; ++frame) {
    if (frame == 100) enc.Invalidate();
    if (frame == 200) {
      w = 13; h = 9;
      b.Resize(w, h);
      // A bigger window: same terminal, contents to be redrawn.
      term = std::make_unique<MiniTerminal>(w, h, term->CursorVisible());
    }
    const int changes = int(rng() % 12);
    for (int i = 0; i < changes; ++i) {
      TCell& c = b.At(int(rng() % w), int(rng() % h));
      c.Char = uint8_t(1 + rng() % 255);
      if (rng() % 3 == 0) c.Attr = uint8_t(rng());
    }
    const TPoint cursor{short(rng() % w), short(rng() % h)};
    const bool visible = rng() % 2;
    std::string out;
    enc.Encode(b, cursor, visible, out);
    term->Apply(out);
    ASSERT_EQ(term->Screen().Cells(), b.Cells()) << "frame " << frame;
    ASSERT_EQ(term->CursorVisible(), visible);
    if (visible) {
      ASSERT_EQ(term->Cursor(), cursor) << "frame " << frame;
    }
  }
}

// A row with a frame, text and the desktop's shade, as each character set
// sends it.
TScreenBuffer FramedRow() {
  const uint8_t cells[] = {0xDA, 0xC4, 'a', 'q', 0xBF, 0xB0, 0x82};
  TScreenBuffer b(7, 1);
  for (int x = 0; x < 7; ++x) b.At(x, 0) = TCell{cells[x], 0x07};
  return b;
}

// The text of the output without escape sequences and the sequences
// seen: what a terminal would print, and whether any byte leaves ASCII.
std::string Printed(const std::string& out) {
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\x1b') {
      text += out[i];
      continue;
    }
    if (out.compare(i, 3, "\x1b(0") == 0) {
      text += '{';  // into the line-drawing set
      i += 2;
    } else if (out.compare(i, 3, "\x1b(B") == 0) {
      text += '}';  // out of it
      i += 2;
    } else if (out.compare(i, 2, "\x1b[") == 0) {
      // CSI: parameters up to the final byte.
      for (i += 2; i < out.size() && (out[i] < 0x40 || out[i] > 0x7E); ++i) {
      }
    } else {
      ++i;
    }
  }
  return text;
}

TEST(ScreenDiff, EachCharacterSetSendsWhatItsTerminalShows) {
  const TOutputCharset lines = TOutputCharset::LineDrawing("``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0", "\x1b(B");
  // A terminal whose set lacks the shade: the ASCII stand-in instead.
  const TOutputCharset partial = TOutputCharset::LineDrawing("llqqkk", "\x1b(0", "\x1b(B");
  struct Case {
    const char* Name;
    TOutputCharset Charset;
    std::string Printed;
  } cases[] = {
      {"ascii", TOutputCharset::Plain(TCharset::Ascii), "+-aq+ e"},
      {"lines", lines, "{lq}aq{ka}e"},
      {"partial", partial, "{lq}aq{k} e"},
      {"no strings", TOutputCharset::LineDrawing("lqkk", "", ""), "+-aq+ e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TScreenDiffEncoder encoder(TColourMode::Colour16, c.Charset);
    std::string out;
    encoder.Encode(FramedRow(), TPoint{0, 0}, false, out);
    for (char b : out) ASSERT_LT(static_cast<unsigned char>(b), 0x80) << "a byte outside ASCII";
    EXPECT_EQ(Printed(out), c.Printed);
  }
}

TEST(ScreenDiff, LineDrawingSetIsEnteredAgainAfterInvalidate) {
  TScreenDiffEncoder encoder(TColourMode::Colour16,
                             TOutputCharset::LineDrawing("llqqkk", "\x1b(0", "\x1b(B"));
  TScreenBuffer b(2, 1);
  b.At(0, 0) = TCell{0xC4, 0x07};
  b.At(1, 0) = TCell{0xC4, 0x07};
  std::string out;
  encoder.Encode(b, TPoint{0, 0}, false, out);
  EXPECT_EQ(Printed(out), "{qq");
  out.clear();
  b.At(1, 0) = TCell{0xDA, 0x07};
  encoder.Encode(b, TPoint{0, 0}, false, out);
  EXPECT_EQ(Printed(out), "l") << "still in the set";
  // After a resize what the terminal's set is is not known.
  encoder.Invalidate();
  out.clear();
  encoder.Encode(b, TPoint{0, 0}, false, out);
  EXPECT_EQ(Printed(out), "{ql");
}

}  // namespace
}  // namespace tv
