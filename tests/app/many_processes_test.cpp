// Many processes coming and going: a full system table, quick starts and
// deletes, closing everything, quitting with all of it running.
#include "app/procwin_fixture.h"
#include "demos/term_processes.h"

namespace quorin::test {
namespace {

TEST_F(ProcWindowTest, StartsBeyondAFullTableMakeNothingAndTheProgramStillQuits) {
  ASSERT_NE(Build(), nullptr);
  const int windowsAtStart = App->Desktop->Count();
  const int processesAtStart = SystemTable->Count();
  const uint16_t first = uint16_t(Term200Count + 1);
  for (int i = 0; i < 300; ++i) {
    Command(cmTerm200);
    if (i % 20 == 0) RunMs(30);
  }
  // The refused starts made nothing, but each used up its number.
  EXPECT_EQ(SystemTable->Count(), kSystemTableLimit);
  EXPECT_EQ(Term200Count, first - 1 + 300);
  EXPECT_EQ(App->Desktop->Count(), windowsAtStart + kSystemTableLimit - processesAtStart);
  RunMs(1500);
  DrawTable();
  EXPECT_NE(ShownRow("System Table"), "");
  // Deleted from the table one after another, between refreshes.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(FocusRow("Term_200 # " + std::to_string(first + i)));
    TableCommand(cmStDelete);
  }
  EXPECT_EQ(SystemTable->Count(), kSystemTableLimit - 10);
  RunMs(800);
  Command(tv::cmCloseAll);
  EXPECT_EQ(TableNames(), "...Mouse,...Keyboard,System Table,Heap View");
  for (int i = 0; i < 20; ++i) Command(cmTerm200);
  RunMs(1200);
  RunToQuit();
}

}  // namespace
}  // namespace quorin::test
