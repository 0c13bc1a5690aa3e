// The System Table window's row text, byte for byte, in every state it can
// show, and the terminals' time text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "demos/time_text.h"
#include "kernel/process.h"
#include "systable/process_row.h"

namespace quorin::test {
namespace {

// Gives every case the same base row with 3000 free stack, so a test sets only the fields it is
// about. Whatever stays unset keeps the value TProcessRow is built with.
TProcessRow Row(uint16_t priority, const char* name, uint16_t state) {
  TProcessRow row;
  row.Priority = priority;
  // The copy stops one byte short of the array, so a name that fills it never overwrites the last
  // byte.
  std::strncpy(row.Name, name, sizeof row.Name - 1);
  row.State = state;
  row.StackFree = 3000;
  return row;
}

std::string Text(const TProcessRow& row) {
  std::string s;
  FormatProcessRow(row, s);
  return s;
}

TEST(ProcessRowText, TheTwoExamplesComeOutByteForByte) {
  EXPECT_EQ(Text(Row(110, "System Table", psActive)),
            "   110  System Table     Active                -           3000");

  // The arrow here is part of the name, since no wait bit is set. The state is psActive, yet the
  // nonzero delay makes the row read Suspend, and 8 messages in 8 places read Full.
  TProcessRow receiver = Row(150, "Receiver \x11\xC4\xC4", psActive);
  receiver.DelayMs = 12345;
  receiver.HasMailBox = true;
  receiver.BoxCount = 8;
  receiver.BoxSize = 8;
  receiver.StackFree = 1234;
  EXPECT_EQ(Text(receiver), "   150  Receiver \x11\xC4\xC4     Suspend    12345      8  Full     1234");
}

// The status field (24 characters in, at least 18 wide) of each state.
TEST(ProcessRowText, StatusFieldInEachState) {
  struct Case {
    const char* What;
    uint16_t State;
    uint16_t LockCount;
    int32_t DelayMs;
    const char* Status;
  };
  // The cases pin an order of precedence: passive and restart hide everything else, a lock count
  // hides a delay, and a delay hides Active. A delay of -1 reads Forever.
  const Case cases[] = {
      {"passive", psPassive, 0, 0, " Passive          "},
      {"passive hides lock and sleep", psPassive, 3, 500, " Passive          "},
      {"restart", psRestart, 2, -1, " Restart          "},
      {"locked once", psActive, 1, 0, " Lock (1)         "},
      {"locked shows before a suspension", psActive, 65535, 1500, " Lock (65535)     "},
      {"suspended for milliseconds", psActive, 0, 14990, " Suspend    14990 "},
      {"suspended for ever", psActive, 0, -1, " Suspend  Forever "},
      {"active", psActive, 0, 0, " Active           "},
      {"active, sending", psActive | psSending, 0, 0, " Active \xC4\xC4\x10       "},
      {"active, receiving", psActive | psReceiving, 0, 0, " Active \x11\xC4\xC4       "},
      {"active, both waits: no mark", psActive | psSending | psReceiving, 0, 0, " Active           "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TProcessRow row = Row(200, "P", c.State);
    row.LockCount = c.LockCount;
    row.DelayMs = c.DelayMs;
    const std::string text = Text(row);
    // The status is what lies between the 24 characters of priority and name and the 21 of mailbox
    // and stack: a 63-character row leaves 63 - 24 - 21 = 18. Measuring from both ends also
    // catches a status that grew too wide.
    EXPECT_EQ(text.substr(24, text.size() - 24 - 21), c.Status);
    EXPECT_EQ(text.substr(0, 24), "   200  P" + std::string(15, ' '));
  }
}

TEST(ProcessRowText, NameFieldCutsLongNamesTo16) {
  EXPECT_EQ(Text(Row(65535, "Term_Random # 12345", psActive)).substr(0, 24), " 65535  Term_Random # 12");
  // A name of exactly 16 characters fills its field, so the 25th character checked is the blank
  // that opens the status field.
  EXPECT_EQ(Text(Row(0, "Sixteen chars ok", psActive)).substr(0, 25), "     0  Sixteen chars ok ");
}

TEST(ProcessRowText, MailboxAndStackFields) {
  struct Case {
    const char* What;
    bool HasBox;
    uint16_t Count, Size;
    uint32_t Stack;
    const char* Tail;  // mailbox field and stack field
  };
  // A count of 0 reads Empty, a count equal to the size reads Full, and anything between has no
  // word. The last case fills all 8 stack columns.
  const Case cases[] = {
      {"no mailbox", false, 0, 0, 3000, "     -           3000"},
      {"empty", true, 0, 8, 3000, "     0  Empty    3000"},
      {"full", true, 8, 8, 3000, "     8  Full     3000"},
      {"partly filled", true, 3, 8, 3000, "     3           3000"},
      {"wide figures", true, 16380, 16380, 12345678, " 16380  Full 12345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TProcessRow row = Row(1, "M", psActive);
    row.HasMailBox = c.HasBox;
    row.BoxCount = c.Count;
    row.BoxSize = c.Size;
    row.StackFree = c.Stack;
    const std::string text = Text(row);
    // The tail starts at 42 because the 24 leading characters are followed by an 18-wide Active
    // status.
    EXPECT_EQ(text.substr(42), c.Tail);
  }
}

TEST(TimeText, FollowsTheTableOfExamples) {
  struct Case {
    uint32_t V;
    int W;
    const char* Text;
  };
  // The width counts digits without the point, so width 9 gives 10 characters. Zero seconds are
  // left blank and so are the leading zeros after them: 40 gives ". 40". A number too long for its
  // width is printed whole.
  const Case cases[] = {
      {12345, 9, "    12.345"}, {12345, 7, "  12.345"}, {1000, 5, " 1.000"},   {0, 5, "  .  0"},
      {40, 5, "  . 40"},        {123456789, 7, "123456.789"},                   {1000, 3, "1.000"},
      {7, 1, ".7"},
  };
  for (const Case& c : cases) EXPECT_STREQ(Time(c.V, c.W).Text, c.Text) << c.V << ", " << c.W;
}

}  // namespace
}  // namespace quorin::test
