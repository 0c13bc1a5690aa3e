/*
 * Feeds byte strings to TInputParser as a terminal would send them and compares the key and mouse
 * events that come out. Time is an argument of Feed and Expire, so the hold after an unfinished
 * sequence is tested with chosen numbers instead of waiting. Keys and mouse events are drained
 * through separate calls, NextKey and NextMouse. The two tables and the random streams are also
 * cut into pieces, because a read may end in the middle of a sequence. The last group checks the
 * bytes a key carries, which depend on a setting kept outside the parser.
 */
#include "tv/platform/input_parser.h"

#include <gtest/gtest.h>

#include "tv/platform/cp437.h"

#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tv {
namespace {

constexpr TInputParser::TTimeNs kMs = 1'000'000;

// A case's description as a test name.
std::string TestName(const char* description) {
  // Test names may hold only letters, digits and underscores, so "Home CSI H" becomes Home_CSI_H.
  // Descriptions in one table must still differ after this, because duplicate names are refused.
  // The cast keeps isalnum defined for negative chars.
  std::string name;
  for (const char* c = description; *c; ++c) name += std::isalnum(uint8_t(*c)) ? *c : '_';
  return name;
}

// Empties the key queue, so a second call on the same parser returns just the keys that arrived in
// between.
std::vector<uint16_t> Keys(TInputParser& p) {
  std::vector<uint16_t> out;
  for (TEvent e; p.NextKey(e);) out.push_back(e.KeyDown.KeyCode);
  return out;
}

struct KeyCase {
  const char* Name;
  std::string Bytes;
  // Literal codes hold the character in the low byte and the key in the high byte: 'a' is 0x1E61,
  // 'A' is 0x1E41 and Ctrl-A is 0x1E01.
  std::vector<uint16_t> Expected;
};

// Some strings are written in two parts, such as "\x1b" "e", because a hex escape takes in each
// hex digit that follows it. For a dropped sequence the expected list shows that its bytes vanish
// as a whole and the character after it still arrives.
const std::vector<KeyCase> kKeyCases = {
    {"letter", "a", {0x1E61}},
    {"capital", "A", {0x1E41}},
    {"plain minus is a character", "-", {0x0C2D}},
    {"plain plus is a character", "+", {0x0D2B}},
    {"space", " ", {kbSpace}},
    {"enter", "\r", {kbEnter}},
    {"tab", "\t", {kbTab}},
    {"backspace DEL", "\x7f", {kbBack}},
    {"backspace BS", "\x08", {kbBack}},
    {"ctrl letter", "\x01", {0x1E01}},
    {"two characters", "ab", {0x1E61, 0x3062}},
    {"F1 SS3", "\x1bOP", {kbF1}},
    {"F1 rxvt", "\x1b[11~", {kbF1}},
    {"F1 linux console", "\x1b[[A", {kbF1}},
    {"F5 linux console", "\x1b[[E", {kbF5}},
    {"F5", "\x1b[15~", {kbF5}},
    {"F6", "\x1b[17~", {kbF6}},
    {"F10", "\x1b[21~", {kbF10}},
    {"Shift-F1 xterm", "\x1b[1;2P", {kbShiftF1}},
    {"Shift-F1 old xterm", "\x1bO2P", {kbShiftF1}},
    {"Shift-F4 xterm", "\x1b[1;2S", {kbShiftF4}},
    {"Shift-F5 xterm", "\x1b[15;2~", {kbShiftF5}},
    {"Shift-F6 xterm", "\x1b[17;2~", {kbShiftF6}},
    {"Shift-F1 linux console", "\x1b[25~", {kbShiftF1}},
    {"Shift-F3 linux console", "\x1b[28~", {kbShiftF3}},
    {"Shift-F6 linux console", "\x1b[32~", {kbShiftF6}},
    {"Alt-F3", "\x1b[1;3R", {kbAltF3}},
    {"Ctrl-F5", "\x1b[15;5~", {kbCtrlF5}},
    {"Ctrl-Del", "\x1b[3;5~", {kbCtrlDel}},
    {"Ctrl-Ins", "\x1b[2;5~", {kbCtrlIns}},
    {"Ctrl-Del rxvt", "\x1b[3^", {kbCtrlDel}},
    {"Ctrl-Ins rxvt", "\x1b[2^", {kbCtrlIns}},
    {"Shift-Del", "\x1b[3;2~", {kbShiftDel}},
    {"Up CSI", "\x1b[A", {kbUp}},
    {"Down SS3", "\x1bOB", {kbDown}},
    {"Right", "\x1b[C", {kbRight}},
    {"Left", "\x1b[D", {kbLeft}},
    {"Ctrl-Right", "\x1b[1;5C", {kbCtrlRight}},
    {"Home CSI H", "\x1b[H", {kbHome}},
    {"Home SS3", "\x1bOH", {kbHome}},
    {"Home tilde 1", "\x1b[1~", {kbHome}},
    {"Home tilde 7", "\x1b[7~", {kbHome}},
    {"End CSI F", "\x1b[F", {kbEnd}},
    {"End tilde 4", "\x1b[4~", {kbEnd}},
    {"PgUp", "\x1b[5~", {kbPgUp}},
    {"PgDn", "\x1b[6~", {kbPgDn}},
    {"Ctrl-PgDn", "\x1b[6;5~", {kbCtrlPgDn}},
    {"Ins", "\x1b[2~", {kbIns}},
    {"Del", "\x1b[3~", {kbDel}},
    {"Shift-Tab", "\x1b[Z", {kbShiftTab}},
    {"gray minus", "\x1bOm", {kbGrayMinus}},
    {"gray plus", "\x1bOk", {kbGrayPlus}},
    {"keypad enter", "\x1bOM", {kbEnter}},
    {"Alt-X", "\x1bx", {kbAltX}},
    {"Alt-E", "\x1b" "e", {kbAltE}},
    {"Alt with shift", "\x1bL", {kbAltL}},
    {"Alt-1", "\x1b" "1", {kbAlt1}},
    {"Alt-9", "\x1b" "9", {kbAlt9}},
    {"Alt-0", "\x1b" "0", {kbAlt0}},
    {"Esc Esc is two Escs and more", "\x1b\x1b[A", {kbEsc, kbUp}},
    {"two sequences in one read", "\x1b[A\x1b[B", {kbUp, kbDown}},
    {"unknown CSI is dropped", "\x1b[99~x", {0x2D78}},
    {"focus report is dropped", "\x1b[I", {}},
    {"utf8 e acute", "\xc3\xa9", {0x82}},
    {"utf8 light shade", "\xe2\x96\x91", {0xB0}},
    {"utf8 without cp437 form", "\xe2\x82\xac" "a", {kStandInCell, 0x1E61}},
    {"stray byte is a character of its own", "\xff" "a", {kStandInCell, 0x1E61}},
};

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, WholeRead) {
  TInputParser p;
  p.Feed(GetParam().Bytes, 0);
  EXPECT_EQ(Keys(p), GetParam().Expected);
  // Expire is not called here, so an entry must be complete in itself. One ending in a lone ESC
  // would still be held and does not fit this table.
  EXPECT_FALSE(p.Holding());
}

// However the bytes are split between reads, with time passing (less than
// the hold) between the pieces, the same keys come out.
TEST_P(KeyTable, SplitAtEveryPoint) {
  const std::string& bytes = GetParam().Bytes;
  // Both pieces are non-empty, so inputs of a single byte skip this loop and are covered by
  // WholeRead alone.
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    TInputParser p;
    p.Feed(bytes.substr(0, cut), 0);
    // Half the hold has passed, so this must not release the first piece as an Esc or drop it.
    p.Expire(TInputParser::kHoldNs / 2);
    p.Feed(bytes.substr(cut), TInputParser::kHoldNs / 2);
    EXPECT_EQ(Keys(p), GetParam().Expected) << "cut at " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeyTable, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return TestName(info.param.Name); });

TEST(InputParserTiming, LoneEscWaitsForTheHold) {
  TInputParser p;
  p.Feed("\x1b", 0);
  EXPECT_TRUE(p.Holding());
  // The limit is inclusive: one nanosecond before the hold nothing comes out, and exactly at it
  // the Esc does.
  p.Expire(TInputParser::kHoldNs - 1);
  EXPECT_TRUE(Keys(p).empty());
  p.Expire(TInputParser::kHoldNs);
  EXPECT_EQ(Keys(p), std::vector<uint16_t>{kbEsc});
  EXPECT_FALSE(p.Holding());
}

TEST(InputParserTiming, HoldCountsFromTheLastByte) {
  TInputParser p;
  p.Feed("\x1b", 0);
  p.Feed("[1", 90 * kMs);
  // The hold has to be longer than 90 ms for this to pass. Counted from the ESC, a hold of 180 ms
  // or less would have run out here and broken the sequence.
  p.Expire(180 * kMs);  // 180 ms after ESC, but only 90 after the last byte
  p.Feed(";2P", 180 * kMs);
  EXPECT_EQ(Keys(p), std::vector<uint16_t>{kbShiftF1});
}

TEST(InputParserTiming, CharacterAfterTheHoldIsNotAlt) {
  // Nobody asked for input in between: the late byte still ends the Esc.
  TInputParser p;
  p.Feed("\x1b", 0);
  // Feed has to apply the hold at its own time before it takes the new byte, otherwise ESC and x
  // would join into Alt-X.
  p.Feed("x", TInputParser::kHoldNs + 1);
  EXPECT_EQ(Keys(p), (std::vector<uint16_t>{kbEsc, 0x2D78}));
}

TEST(InputParserTiming, IntroducerAloneIsAltOfItsCharacter) {
  // Both characters can open a longer sequence, so unlike ESC x they cannot be decided at once and
  // wait for the hold. The cast gives both pairs the same type, which the braced list needs.
  for (auto [bytes, code] : {std::pair{"\x1bO", kbAltO}, std::pair{"\x1b[", uint16_t(0x1A00)}}) {
    TInputParser p;
    p.Feed(bytes, 0);
    EXPECT_TRUE(Keys(p).empty());
    p.Expire(TInputParser::kHoldNs);
    EXPECT_EQ(Keys(p), std::vector<uint16_t>{code}) << bytes + 1;
  }
}

// Unlike a lone ESC, a sequence broken off after its parameters gives no key at all: neither an
// Esc nor the characters 1, ; and 2 may appear before the 'a'.
TEST(InputParserTiming, BrokenSequenceIsDroppedAfterTheHold) {
  TInputParser p;
  p.Feed("\x1b[1;2", 0);
  p.Expire(TInputParser::kHoldNs);
  EXPECT_FALSE(p.Holding());
  p.Feed("a", TInputParser::kHoldNs);
  EXPECT_EQ(Keys(p), std::vector<uint16_t>{0x1E61});
}

TEST(InputParserTable, TerminfoSequenceWinsOverTheBuiltInForm) {
  TInputParser p;
  p.Feed("\x1b\t", 0);
  EXPECT_EQ(Keys(p), std::vector<uint16_t>{0xA500});  // Alt-Tab by the ESC rule
  // The entry is added to a parser that has already read input and takes effect from the next
  // Feed. The third argument is the shift state the key reports.
  p.AddSequence("\x1b\t", kbShiftTab, kbShiftState);  // the Linux console's kcbt
  p.Feed("\x1b\t", 0);
  EXPECT_EQ(Keys(p), std::vector<uint16_t>{kbShiftTab});
}

TEST(InputParserTable, PrefixOfATerminfoSequenceIsHeld) {
  TInputParser p;
  // Without the entry, ESC a would be Alt-A at once.
  p.AddSequence("\x1b" "ab", kbF9);
  p.Feed("\x1b" "a", 0);
  EXPECT_TRUE(Keys(p).empty());
  p.Feed("b", 1);
  EXPECT_EQ(Keys(p), std::vector<uint16_t>{kbF9});
}

// The number after the semicolon is one more than the modifier bits: 2 is 1 + 1 for Shift and 5 is
// 1 + 4 for Ctrl. The third key has no such number and gets Alt from its ESC prefix.
TEST(InputParserKeys, ModifierBitsReachTheShiftField) {
  TInputParser p;
  p.Feed("\x1b[1;2P\x1b[3;5~\x1bx", 0);
  TEvent e;
  ASSERT_TRUE(p.NextKey(e));
  EXPECT_EQ(e.KeyDown.Shift, kbShiftState);
  ASSERT_TRUE(p.NextKey(e));
  EXPECT_EQ(e.KeyDown.Shift, kbCtrlShift);
  ASSERT_TRUE(p.NextKey(e));
  EXPECT_EQ(e.KeyDown.Shift, kbAltShift);
}

struct MouseCase {
  const char* Name;
  std::string Bytes;
  // Reports count cells from 1 and events from 0, so 10;5 is expected as 9, 4. Buttons are those
  // still held after the event, hence 0 once the last one is released.
  struct Expect { uint16_t What; uint8_t Buttons, Flags; short X, Y; };
  std::vector<Expect> Expected;
};

// Each value travels as one byte raised by 32: code 0 at 10, 5 is sent as the bytes 32, 42 and 37.
// Arguments above 223 would no longer fit in a byte.
std::string X10(int code, int x, int y) {
  return std::string("\x1b[M") + char(32 + code) + char(32 + x) + char(32 + y);
}

// In the button code 16 marks Ctrl, 32 marks motion and 64 the wheel, so 35 is motion with no
// button (32 + 3). An SGR report ends in M for a press and m for a release. The X10 release, code
// 3, does not name the button.
const std::vector<MouseCase> kMouseCases = {
    {"sgr left press and release", "\x1b[<0;10;5M\x1b[<0;10;5m",
     {{evMouseDown, mbLeftButton, 0, 9, 4}, {evMouseUp, 0, 0, 9, 4}}},
    {"sgr right press", "\x1b[<2;1;1M", {{evMouseDown, mbRightButton, 0, 0, 0}}},
    {"sgr press with ctrl held", "\x1b[<16;2;3M", {{evMouseDown, mbLeftButton, 0, 1, 2}}},
    {"sgr drag", "\x1b[<0;1;1M\x1b[<32;2;1M\x1b[<0;2;1m",
     {{evMouseDown, mbLeftButton, 0, 0, 0},
      {evMouseMove, mbLeftButton, meMouseMoved, 1, 0},
      {evMouseUp, 0, 0, 1, 0}}},
    {"sgr motion without button", "\x1b[<35;7;8M", {{evMouseMove, 0, meMouseMoved, 6, 7}}},
    {"moves not yet read are merged", "\x1b[<35;1;1M\x1b[<35;2;1M\x1b[<35;3;1M",
     {{evMouseMove, 0, meMouseMoved, 2, 0}}},
    {"sgr wheel up and down", "\x1b[<64;4;4M\x1b[<65;4;4M",
     {{evMouseMove, 0, meWheelUp, 3, 3}, {evMouseMove, 0, meWheelDown, 3, 3}}},
    {"two buttons held", "\x1b[<0;1;1M\x1b[<2;1;1M\x1b[<0;1;1m",
     {{evMouseDown, mbLeftButton, 0, 0, 0},
      {evMouseDown, mbLeftButton | mbRightButton, 0, 0, 0},
      {evMouseUp, mbRightButton, 0, 0, 0}}},
    {"x10 press and release", X10(0, 10, 5) + X10(3, 10, 5),
     {{evMouseDown, mbLeftButton, 0, 9, 4}, {evMouseUp, 0, 0, 9, 4}}},
    {"x10 drag", X10(0, 1, 1) + X10(32, 5, 1),
     {{evMouseDown, mbLeftButton, 0, 0, 0}, {evMouseMove, mbLeftButton, meMouseMoved, 4, 0}}},
};

class MouseTable : public ::testing::TestWithParam<MouseCase> {};

TEST_P(MouseTable, SplitAtEveryPoint) {
  const std::string& bytes = GetParam().Bytes;
  // Starting at 0 also covers an empty first read followed by the whole input. Nothing is read
  // between the two Feed calls, so moves still merge across the cut.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    TInputParser p;
    p.Feed(bytes.substr(0, cut), 0);
    p.Feed(bytes.substr(cut), kMs);
    std::vector<MouseCase::Expect> got;
    for (TEvent e; p.NextMouse(e);)
      got.push_back({e.What, e.Mouse.Buttons, e.Mouse.Flags, e.Mouse.Where.X, e.Mouse.Where.Y});
    // This must stop the test on a mismatch, because the loop below indexes Expected by the size
    // of got.
    ASSERT_EQ(got.size(), GetParam().Expected.size()) << "cut at " << cut;
    for (size_t i = 0; i < got.size(); ++i) {
      const auto& g = got[i];
      const auto& x = GetParam().Expected[i];
      EXPECT_EQ(g.What, x.What) << "event " << i << " cut " << cut;
      EXPECT_EQ(g.Buttons, x.Buttons) << "event " << i << " cut " << cut;
      EXPECT_EQ(g.Flags, x.Flags) << "event " << i << " cut " << cut;
      EXPECT_EQ(g.X, x.X) << "event " << i << " cut " << cut;
      EXPECT_EQ(g.Y, x.Y) << "event " << i << " cut " << cut;
    }
    EXPECT_TRUE(Keys(p).empty()) << "mouse bytes leaked as keys, cut " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Reports, MouseTable, ::testing::ValuesIn(kMouseCases),
                         [](const auto& info) { return TestName(info.param.Name); });

// Keys and mouse events wait in separate queues: 'b' can be read before the click that was sent
// ahead of it. Order is kept only within each queue.
TEST(InputParserMouse, KeysAndMouseKeepTheirOwnOrder) {
  TInputParser p;
  p.Feed("a\x1b[<0;1;1Mb", 0);
  EXPECT_EQ(Keys(p), (std::vector<uint16_t>{0x1E61, 0x3062}));
  TEvent e;
  ASSERT_TRUE(p.NextMouse(e));
  EXPECT_EQ(e.What, evMouseDown);
}

TEST(InputParserMouse, UnreadMouseEventsAreBounded) {
  TInputParser p;
  // Presses and releases alternate because unread moves would merge and never fill the queue. The
  // test fixes how many events remain, not which ones.
  for (size_t i = 0; i < TInputParser::kMaxMouseEvents + 10; ++i)
    p.Feed("\x1b[<0;1;1M\x1b[<0;1;1m", 0);
  size_t count = 0;
  for (TEvent e; p.NextMouse(e);) ++count;
  EXPECT_EQ(count, TInputParser::kMaxMouseEvents);
}

// Hostile streams (pieces of every form the parser knows, broken off
// anywhere, mixed with arbitrary bytes; fixed seed): fed whole or in random
// pieces they give the same events, and no mouse position is negative.
TEST(InputParserHostile, RandomStreamsGiveTheSameEventsHoweverSplit) {
  // The long number does not fit in 32 bits and tests the parameter arithmetic. Several other
  // pieces are UTF-8 lead bytes without their rest.
  const std::string pieces[] = {"\x1b", "[", "O", "<", "M", "m", ";", "~", "^", "$", "1", "2",
                                "99999999999", "\x7f", "\xc3", "\xa9", "\xe2\x94", "\xf4", "\xff"};
  std::mt19937 rng(20261222);
  struct Events {
    std::vector<uint16_t> Keys;
    std::vector<std::tuple<uint16_t, int, int, int>> Mice;
  };
  auto drain = [](TInputParser& p, Events& out) {
    for (uint16_t k : Keys(p)) out.Keys.push_back(k);
    for (TEvent e; p.NextMouse(e);) {
      EXPECT_GE(e.Mouse.Where.X, 0);
      EXPECT_GE(e.Mouse.Where.Y, 0);
      out.Mice.emplace_back(e.What, e.Mouse.Buttons, e.Mouse.Where.X, e.Mouse.Where.Y);
    }
  };
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    // A stream has 0 to 23 pieces, and about one in four is a single arbitrary byte.
    for (int n = int(rng() % 24); n > 0; --n)
      bytes += rng() % 4 ? pieces[rng() % std::size(pieces)] : std::string(1, char(rng()));
    TInputParser whole, split;
    // This sequence is also a built-in form of F1, so the streams exercise the added table against
    // the built-in one. Both parsers need the same entry to be comparable.
    for (TInputParser* p : {&whole, &split}) p->AddSequence("\x1b[11~", kbF2);
    whole.Feed(bytes, 0);
    for (size_t at = 0; at < bytes.size();) {
      const size_t n = 1 + rng() % 4;
      // The pieces share one time, so no hold can run out between them, which would rightly change
      // the events. The last piece may be shorter, as substr stops at the end.
      split.Feed(std::string_view(bytes).substr(at, n), kMs);
      at += n;
    }
    Events a, b;
    for (auto [p, out] : {std::pair{&whole, &a}, std::pair{&split, &b}}) {
      // Twice the hold also covers the split parser, whose last byte came 1 ms later. Without
      // this, an unfinished tail would stay unread in both and go unchecked.
      p->Expire(TInputParser::kHoldNs * 2);
      drain(*p, *out);
    }
    ASSERT_EQ(a.Keys, b.Keys) << testing::PrintToString(bytes);
    ASSERT_EQ(a.Mice, b.Mice) << testing::PrintToString(bytes);
  }
}

}  // namespace
// Characters beyond ASCII carry the bytes the terminal sent, so that a name
// typed gets exactly those: a whole sequence under a UTF-8 locale, one byte
// for anything that is no valid sequence there, one byte each under any
// other locale.
struct TextCase {
  const char* Name;
  bool Utf8;
  std::string Bytes;
  std::vector<std::string> Texts;  // each key's bytes ("" for ASCII keys)
};

class KeyText : public ::testing::TestWithParam<TextCase> {
 protected:
  // The setting outlives the parser, and the key table's UTF-8 cases need it on, so it is restored
  // even after a failed case.
  void TearDown() override { SetUtf8Text(true); }
};

TEST_P(KeyText, KeysCarryTheLocalesBytes) {
  SetUtf8Text(GetParam().Utf8);
  TInputParser p;
  p.Feed(GetParam().Bytes, 0);
  p.Expire(TInputParser::kHoldNs);
  std::vector<std::string> texts;
  for (TEvent e; p.NextKey(e);) texts.emplace_back(e.KeyDown.Text());
  EXPECT_EQ(texts, GetParam().Texts);
}

// The overlong pair 0xC0 0xAF would decode to 0x2F, a slash, and 0xED 0xA0 0x80 to the surrogate
// U+D800. Neither is valid UTF-8, so each byte becomes a key of its own. In 0xE9 't' the second
// byte cannot continue the first and stays an ordinary 't'.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyText,
    ::testing::Values(TextCase{"Utf8EAcute", true, "\xc3\xa9", {"\xc3\xa9"}},
                      TextCase{"Utf8FourBytes", true, "\xf0\x9f\x98\x80", {"\xf0\x9f\x98\x80"}},
                      TextCase{"Utf8StrayByte", true, "\xff" "a", {"\xff", ""}},
                      TextCase{"Utf8LeadWithoutItsRest", true, "\xe9t", {"\xe9", ""}},
                      TextCase{"Utf8Overlong", true, "\xc0\xaf", {"\xc0", "\xaf"}},
                      TextCase{"Utf8Surrogate", true, "\xed\xa0\x80", {"\xed", "\xa0", "\x80"}},
                      TextCase{"OtherLocaleByte", false, "\xe9t", {"\xe9", ""}},
                      TextCase{"OtherLocaleUtf8Bytes", false, "\xc3\xa9", {"\xc3", "\xa9"}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace tv
