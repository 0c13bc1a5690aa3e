// Input lines: an editing table (typing over the selection, insert and
// overwrite, deleting, shifted selection, the length limit), sideways
// scrolling with its arrows, the label that follows the focus, and history
// lists: their order and limit, and choosing from one with the down arrow.
#include "tv/input_line.h"

#include "tests/tv/widget_fixture.h"
#include "tv/history.h"
#include "tv/platform/cp437.h"
#include "tv/label.h"

namespace tv::test {
namespace {

constexpr uint8_t kShift = 0x01;

// One key press or one run of typed bytes: when Typed is set, Press sends it and ignores Code and
// Shift.
struct Key {
  uint16_t Code;
  uint8_t Shift = 0;
  const char* Typed = nullptr;  // bytes as the terminal sends them, in place of Code
};

struct EditCase {
  const char* Name;
  const char* Start;  // given with SetText: all of it selected
  int MaxLen;
  std::vector<Key> Keys;
  const char* Want;
  int Cursor;
};

// Dialog and Line stay null until MakeLine runs, so a test calls it before Press or any use of
// Line.
class InputLineTest : public WidgetTest {
 protected:
  // A dialog at desktop (0,0)-(40,8); the line at its (3,2)-(15,3): 12
  // columns, screen row 3 from column 3, 10 characters of text.
  TInputLine* MakeLine(int maxLen) {
    Dialog = AddDialog(TRect(0, 0, 40, 8));
    Line = new TInputLine(TRect(3, 2, 15, 3), maxLen);
    Dialog->Insert(Line);
    // Makes the line the dialog's current view, so that the keys pushed later reach it.
    Line->Select();
    return Line;
  }
  // Queues every key before pumping once, so a test sees the state after the last key and none in
  // between.
  void Press(const std::vector<Key>& keys) {
    for (const Key& k : keys) {
      if (k.Typed != nullptr) Driver->PushText(k.Typed);
      else Driver->PushKey(k.Code, k.Shift);
    }
    Pump();
  }
  TDialog* Dialog = nullptr;
  TInputLine* Line = nullptr;
};

class InputLineEdit : public InputLineTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(InputLineEdit, KeysEditTheText) {
  const EditCase& c = GetParam();
  // SetText leaves everything selected with the cursor at the end. That is why many cases begin
  // with Home or End: without it the first character typed would replace the whole text.
  MakeLine(c.MaxLen)->SetText(c.Start);
  Press(c.Keys);
  EXPECT_EQ(Line->Data, c.Want);
  EXPECT_EQ(Line->CurPos, c.Cursor);
}

std::vector<Key> Chars(const char* s) {
  std::vector<Key> keys;
  // The step through uint8_t keeps bytes from 0x80 up from being sign-extended where char is
  // signed: 0x82 would otherwise become the key code 0xFF82.
  for (; *s; ++s) keys.push_back({uint16_t(uint8_t(*s))});
  return keys;
}

// Joins named keys with typed characters. A braced list can't be an operand of +, so the cases
// spell out std::vector<Key> on the left.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Key kLeft{kbLeft}, kRight{kbRight}, kHome{kbHome}, kEnd{kbEnd}, kBack{kbBack}, kDel{kbDel},
    kIns{kbIns}, kShiftRight{kbRight, kShift}, kShiftLeft{kbLeft, kShift}, kShiftEnd{kbEnd, kShift},
    kShiftHome{kbHome, kShift}, kCtrlLeft{kbCtrlLeft}, kCtrlRight{kbCtrlRight}, kCtrlY{0x1519};

// In WordsByCtrlArrows, End puts the cursor at 13, two Ctrl-Lefts move it to 8 and 4, Shift-End
// selects 4 to 13 and Delete leaves "one ". In MaxLengthAllowsReplacingTheSelection, "a" first
// removes the five selected characters, then "bcde" fills the line to 5, and f and g are refused.
// The names become parts of the test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputLineEdit,
    ::testing::Values(
        EditCase{"TypeIntoEmpty", "", 20, Chars("abc"), "abc", 3},
        EditCase{"TypingReplacesTheSelection", "hello", 20, Chars("x"), "x", 1},
        EditCase{"LeftDropsTheSelection", "hello", 20, std::vector<Key>{kLeft} + Chars("X"),
                 "hellXo", 5},
        EditCase{"BackspaceAtTheEnd", "hello", 20, {kEnd, kBack}, "hell", 4},
        EditCase{"BackspaceOnTheSelection", "hello", 20, {kBack}, "", 0},
        EditCase{"BackspaceAtTheStartDoesNothing", "hello", 20, {kHome, kBack}, "hello", 0},
        EditCase{"DeleteAtTheStart", "hello", 20, {kHome, kDel}, "ello", 0},
        EditCase{"DeleteAtTheEndDoesNothing", "hello", 20, {kEnd, kDel}, "hello", 5},
        EditCase{"Overwrite", "hello", 20, std::vector<Key>{kHome, kRight, kIns} + Chars("AB"),
                 "hABlo", 3},
        EditCase{"OverwritePastTheEndAppends", "hi", 20, std::vector<Key>{kEnd, kIns} + Chars("yo"),
                 "hiyo", 4},
        EditCase{"InsertBackAfterOverwrite", "ab", 20,
                 std::vector<Key>{kHome, kIns, kIns} + Chars("X"), "Xab", 1},
        EditCase{"MaxLengthRefusesMore", "hello", 5, std::vector<Key>{kEnd} + Chars("xy"), "hello", 5},
        EditCase{"MaxLengthAllowsReplacingTheSelection", "hello", 5, Chars("abcdefg"), "abcde", 5},
        EditCase{"ShiftRightSelects", "hello", 20,
                 std::vector<Key>{kHome, kShiftRight, kShiftRight} + Chars("Z"), "Zllo", 1},
        EditCase{"ShiftLeftSelectsBackwards", "hello", 20, {kEnd, kShiftLeft, kShiftLeft, kDel}, "hel", 3},
        EditCase{"ShiftHomeFromTheMiddle", "hello", 20, {kEnd, kLeft, kShiftHome, kDel}, "o", 0},
        EditCase{"WordsByCtrlArrows", "one two three", 20,
                 std::vector<Key>{kEnd, kCtrlLeft, kCtrlLeft, kShiftEnd, kDel}, "one ", 4},
        EditCase{"CtrlRightSkipsAWord", "one two", 20, std::vector<Key>{kHome, kCtrlRight} + Chars("X"),
                 "one Xtwo", 5},
        EditCase{"CtrlYClears", "hello", 20, {kEnd, kCtrlY}, "", 0},
        EditCase{"AltLettersAreNotText", "hi", 20, {kEnd, Key{kbAltX}}, "hi", 2}),
    [](const auto& info) { return std::string(info.param.Name); });

// The text is the locale's bytes: typed characters go in as the bytes the
// terminal sent, and the keys move over, delete and select whole
// characters; a byte that is no character of the locale is one of its own.
struct Utf8EditCase {
  const char* Name;
  bool Utf8;  // the locale's character set
  const char* Start;
  int MaxLen;
  std::vector<Key> Keys;
  const char* Want;
  int Cursor;  // in bytes
};

class InputLineUtf8Edit : public InputLineTest, public ::testing::WithParamInterface<Utf8EditCase> {
 protected:
  // The character set is a setting outside the fixture, so a case that turned UTF-8 off would
  // otherwise change the tests that run after it.
  void TearDown() override {
    SetUtf8Text(true);
    InputLineTest::TearDown();
  }
};

TEST_P(InputLineUtf8Edit, KeysEditWholeCharacters) {
  const Utf8EditCase& c = GetParam();
  // Set before the line gets its text, so that text and keys are handled under the same character
  // set.
  SetUtf8Text(c.Utf8);
  MakeLine(c.MaxLen)->SetText(c.Start);
  Press(c.Keys);
  EXPECT_EQ(Line->Data, c.Want);
  EXPECT_EQ(Line->CurPos, c.Cursor);
}

// Stores the pointer and not a copy, so the bytes must outlive the case, as string literals do.
Key Typed(const char* bytes) { return Key{0, 0, bytes}; }

// MaxLen and Cursor count bytes. "ab" with a limit of 3 has one byte free, and the two-byte
// character is refused whole instead of being cut. Overwriting a two-byte character with "b"
// shortens the text, leaving "ba" with the cursor at 1. Literals such as "\xc3\xa9" "a" are split
// because the hex escape would otherwise take the "a" as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputLineUtf8Edit,
    ::testing::Values(
        Utf8EditCase{"TypedCharactersGoInAsTheirBytes", true, "", 20, {Typed("caf\xc3\xa9")}, "caf\xc3\xa9", 5},
        Utf8EditCase{"AKeyOfTheCodePageGoesInAsUtf8", true, "", 20, {Key{0x82}}, "\xc3\xa9", 2},
        Utf8EditCase{"LeftStepsOverAWholeCharacter", true, "caf\xc3\xa9", 20, {kEnd, kLeft, Typed("X")},
                     "cafX\xc3\xa9", 4},
        Utf8EditCase{"BackspaceTakesAWholeCharacter", true, "caf\xc3\xa9", 20, {kEnd, kBack}, "caf", 3},
        Utf8EditCase{"BackspaceTakesAFourByteCharacter", true, "a\xf0\x9f\x98\x80", 20, {kEnd, kBack}, "a", 1},
        Utf8EditCase{"DeleteTakesAWholeCharacter", true, "\xc3\xa9" "a", 20, {kHome, kDel}, "a", 0},
        Utf8EditCase{"ShiftSelectsWholeCharacters", true, "\xc3\xa9\xc3\xa8" "a", 20,
                     {kHome, kShiftRight, kShiftRight, kDel}, "a", 0},
        Utf8EditCase{"OverwriteReplacesAWholeCharacter", true, "\xc3\xa9" "a", 20, {kHome, kIns, Typed("b")}, "ba", 1},
        Utf8EditCase{"AnInvalidByteIsOneCharacter", true, "a\xff" "b", 20, {kEnd, kLeft, kBack}, "ab", 1},
        Utf8EditCase{"AStrayByteTypedGoesInAsItIs", true, "", 20, {Typed("\xe9t")}, "\xe9t", 2},
        Utf8EditCase{"MaxLengthRefusesACharacterThatDoesNotFit", true, "ab", 3, {kEnd, Typed("\xc3\xa9")}, "ab", 2},
        Utf8EditCase{"OtherLocalesEditBytes", false, "\xc3\xa9", 20, {kEnd, kBack}, "\xc3", 1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(InputLineTest, EachCharacterShowsInOneCellOrAsAStandIn) {
  // e acute has a cell of its own; the euro sign has none, nor a stray byte.
  MakeLine(40)->SetText("\xc3\xa9\xe2\x82\xac\xff" "a");
  Press({kEnd});
  Show();
  EXPECT_EQ(Row(3).substr(3, 12), " " + Cp({0x82, kStandInCell, kStandInCell}) + "a       ");
  // The cursor counts cells and not bytes: the seven bytes fill four cells, and the text starts at
  // column 4, so the end is at column 8.
  EXPECT_EQ(Driver->CursorWhere(), (TPoint{8, 3}));
}

TEST_F(InputLineTest, LongTextScrollsSidewaysWithArrowsAtTheCutEnds) {
  MakeLine(40)->SetText("abcdefghijklmnopqrst");  // 20 characters, 10 shown
  Press({kEnd});
  // At the end the cursor stands after character 20, so the window shows characters 10 to 19 and
  // the cursor takes column 4 + 10 = 14, the line's last, where the right arrow would be.
  EXPECT_EQ(Line->FirstPos, 10);
  Show();
  EXPECT_EQ(Row(3).substr(3, 12), Cp({0x11}) + "klmnopqrst ");
  EXPECT_EQ(Driver->CursorWhere(), (TPoint{14, 3}));
  Press({kHome});
  Show();
  EXPECT_EQ(Line->FirstPos, 0);
  EXPECT_EQ(Row(3).substr(3, 12), " abcdefghij" + Cp({0x10}));
  EXPECT_EQ(Driver->CursorWhere(), (TPoint{4, 3}));
}

TEST_F(InputLineTest, MousePlacesTheCursorAndDragsASelection) {
  MakeLine(40)->SetText("hello wor");  // fits: no sideways scrolling
  Click(TPoint{6, 3});  // text column 2
  EXPECT_EQ(Line->CurPos, 2);
  EXPECT_EQ(Line->SelStart, Line->SelEnd);
  Driver->PushMouse(evMouseDown, TPoint{5, 3});
  // Text starts at screen column 4, so the drag from column 5 to 9 selects from 1 to 5.
  Driver->PushMouse(evMouseMove, TPoint{9, 3});
  Driver->PushMouse(evMouseUp, TPoint{9, 3}, 0);
  Pump();
  EXPECT_EQ(Line->SelStart, 1);
  EXPECT_EQ(Line->SelEnd, 5);
  // A double click takes the whole text, all nine characters, and not just the word under the
  // mouse.
  DoubleClick(TPoint{6, 3});
  EXPECT_EQ(Line->SelStart, 0);
  EXPECT_EQ(Line->SelEnd, 9);
}

TEST_F(InputLineTest, LabelLightsWithItsLinkAndFocusesIt) {
  MakeLine(20);
  auto* other = new TInputLine(TRect(3, 5, 15, 6), 20);
  Dialog->Insert(other);
  auto* label = new TLabel(TRect(2, 1, 10, 2), "~N~ame", Line);
  Dialog->Insert(label);
  // Moves the focus away from Line, so the label starts unlit and the shortcut has something to
  // change.
  other->Select();
  EXPECT_FALSE(label->Light);
  Keys({kbAltN});
  Pump();
  EXPECT_EQ(Dialog->Current, Line);
  EXPECT_TRUE(label->Light);
  Show();
  EXPECT_EQ(Row(2).substr(2, 6), " Name ");
  // Column 2 holds the blank before the name, so column 3 is the N. The palette entry is number 40
  // counted from one, hence the - 1.
  EXPECT_EQ(Driver->AttrAt(3, 2), cpAppColor[40 - 1]);  // the light shortcut colour
  Click(TPoint{5, 6});  // the other line
  EXPECT_FALSE(label->Light);
  Click(TPoint{4, 2});  // the label
  EXPECT_EQ(Dialog->Current, Line);
}

// Adding "a" again moves it to the front instead of storing it twice, and the empty string is
// dropped, so four additions leave "a", "b". An index outside the list, 2 or -1 here, gives an
// empty string.
TEST(HistoryList, NewestFirstWithoutDuplicatesOrEmptiesAndLimited) {
  ClearHistory();
  HistoryAdd(7, "a");
  HistoryAdd(7, "b");
  HistoryAdd(7, "");
  HistoryAdd(7, "a");
  HistoryAdd(8, "other id");
  ASSERT_EQ(HistoryCount(7), 2);
  EXPECT_EQ(HistoryStr(7, 0), "a");
  EXPECT_EQ(HistoryStr(7, 1), "b");
  EXPECT_EQ(HistoryStr(7, 2), "");
  EXPECT_EQ(HistoryStr(7, -1), "");
  // Five more than the limit: the oldest fall out, the newest, kHistoryDepth + 4, is first, and
  // the list with id 8 keeps its entry.
  for (int i = 0; i < kHistoryDepth + 5; ++i) HistoryAdd(7, std::to_string(i));
  EXPECT_EQ(HistoryCount(7), kHistoryDepth);
  EXPECT_EQ(HistoryStr(7, 0), std::to_string(kHistoryDepth + 4));
  // The limit holds for each id by itself.
  EXPECT_EQ(HistoryCount(8), 1);
  ClearHistory();
}

class HistoryTest : public InputLineTest {
 protected:
  void SetUp() override {
    InputLineTest::SetUp();
    ClearHistory();
    HistoryAdd(1, "first.txt");
    HistoryAdd(1, "second.txt");
    MakeLine(40);
    // Placed right after the line's last column and given Line, which therefore has to be made
    // first; id 1 ties it to the two strings added above.
    History = new THistory(TRect(15, 2, 18, 3), Line, 1);
    Dialog->Insert(History);
    Line->SetText("typed");
    Show();
  }
  void TearDown() override {
    ClearHistory();
    InputLineTest::TearDown();
  }
  THistory* History = nullptr;
};

TEST_F(HistoryTest, DownArrowOpensTheListAndEnterTakesTheFocusedText) {
  EXPECT_EQ(Row(3).substr(15, 3), Cp({0xDE, 0x19, 0xDD}));
  std::string shown;
  // Runs inside Pump once the queue is empty, which is when the list is already open, so it can
  // look at the screen and then send the keys that choose.
  App->WhenIdle = [&] {
    Show();
    // The list's rows over the line and under it.
    shown = Row(3).substr(3, 12) + "|" + Row(4).substr(3, 12);
    Keys({kbDown, kbEnter});  // from "second.txt" to "first.txt"
  };
  Keys({kbDown});
  Pump();
  // The line's own text was recorded first and heads the list; the focus
  // starts on the one before.
  EXPECT_EQ(shown, " typed      | second.txt ");
  EXPECT_EQ(Line->Data, "first.txt");
  EXPECT_EQ(Line->SelEnd, 9);  // selected, so typing replaces it
  EXPECT_EQ(HistoryStr(1, 0), "typed");
  EXPECT_EQ(TView::TheTopView, nullptr);
  EXPECT_EQ(Dialog->Count(), 3);  // the history window is gone
}

TEST_F(HistoryTest, EscOrAClickElsewhereLeavesTheLineAsItWas) {
  App->WhenIdle = [&] { Keys({kbEsc}); };
  Click(TPoint{16, 3});  // the icon
  EXPECT_EQ(Line->Data, "typed");
  App->WhenIdle = [&] {
    // Moves the clock on first, so that this click stands apart from the earlier one on the icon.
    WidgetNow += 10000;
    Driver->Click(TPoint{60, 20});
  };
  Keys({kbDown});
  Pump();
  EXPECT_EQ(Line->Data, "typed");
  EXPECT_EQ(TView::TheTopView, nullptr);
}

// Two ways to record: the broadcast, which leaves the focus alone, and the line losing the focus
// when the other one is selected.
TEST_F(HistoryTest, ButtonPressesAndLeavingTheLineRecordIt) {
  Message(Dialog, evBroadcast, cmRecordHistory, nullptr);
  EXPECT_EQ(HistoryStr(1, 0), "typed");
  Line->SetText("another");
  auto* other = new TInputLine(TRect(3, 5, 15, 6), 20);
  Dialog->Insert(other);
  other->Select();
  EXPECT_EQ(HistoryStr(1, 0), "another");
  // The two strings from SetUp, then "typed" and "another".
  EXPECT_EQ(HistoryCount(1), 4);
}

}  // namespace
}  // namespace tv::test
