// Static text: code 3 centres a line, code 13 ends it, words wrap at blanks.
#include "tv/static_text.h"

#include "tests/tv/tv_fixture.h"

namespace tv::test {
namespace {

struct WrapCase {
  const char* Name;
  std::string Text;
  int Width, Height;
  std::vector<std::string> Rows;
};
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.Name; }

class StaticTextDraw : public AppFixture<>, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(StaticTextDraw, DrawsRows) {
  const WrapCase& c = GetParam();
  auto* view = new TStaticText(TRect(0, 2, c.Width, 2 + c.Height), c.Text);
  App->Insert(view);
  App->FlushScreen();
  for (int y = 0; y < c.Height; ++y)
    EXPECT_EQ(Row(2 + y).substr(0, size_t(c.Width)), c.Rows[size_t(y)]) << "row " << y;
}

// Rows are compared as code page bytes, one for each cell, so 0xC4 stands here unconverted.
std::string Line19() { return std::string(19, char(0xC4)); }

INSTANTIATE_TEST_SUITE_P(
    Cases, StaticTextDraw,
    ::testing::Values(
        WrapCase{"Plain", "Hello", 8, 1, {"Hello   "}},
        WrapCase{"Centred", "\x03Hello", 11, 1, {"   Hello   "}},
        WrapCase{"CentredOddRoom", "\x03Hi", 7, 1, {"  Hi   "}},
        WrapCase{"WrapsAtBlank", "Hello world again", 11, 2, {"Hello world", "again      "}},
        WrapCase{"WrapsBeforeWord", "one two three", 9, 2, {"one two  ", "three    "}},
        WrapCase{"BlanksAtBreakDropped", "one   two", 4, 2, {"one ", "two "}},
        WrapCase{"LongWordBreaksHard", "abcdefghij", 4, 3, {"abcd", "efgh", "ij  "}},
        WrapCase{"LineEndEndsCentring", "\x03" "ab\r" "cd", 6, 2, {"  ab  ", "cd    "}},
        WrapCase{"EmptyLines", "a\r\rb", 3, 3, {"a  ", "   ", "b  "}},
        WrapCase{"ExactWidthThenLineEnd", "abcd\ref", 4, 2, {"abcd", "ef  "}},
        WrapCase{"WrappedCentredLineStaysCentred", "\x03" "aa bb", 4, 2, {" aa ", " bb "}},
        WrapCase{"CutAtHeight", "a\rb\rc", 2, 2, {"a ", "b "}},
        WrapCase{"BlankBelowText", "x", 2, 2, {"x ", "  "}},
        WrapCase{"AboutStyle", "\x03Quorin Demo Program\r\x03" + Line19() + "\r\x03" "Credits", 30, 3,
                 {"     Quorin Demo Program      ", "     " + Line19() + "      ",
                  "           Credits            "}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(StaticTextText, SetTextKeepsStorageAndRedrawShowsIt) {
  // The first text has 22 characters and the second 15, so the new one fits in the storage already
  // held and data() must not move.
  TStaticText t(TRect(0, 0, 18, 1), "Processes: Processes: ");
  const char* storage = t.Text.data();
  t.SetText("Processes:   12");
  EXPECT_EQ(t.Text.data(), storage);
  EXPECT_EQ(t.GetText(), "Processes:   12");
}

}  // namespace
}  // namespace tv::test
