// Senders, the receiver and Rotate on the simulated machine: names, the
// single receiver, what each window prints, a held receiver's full box,
// deleting either side in the middle of a send, and the rotation of equal
// priorities.
#include <cstdlib>

#include "app/procwin_fixture.h"
#include "demos/mail_processes.h"
#include "demos/term_processes.h"

namespace quorin::test {
namespace {

[[noreturn]] void SleepForEver() {
  for (;;) Sleep(-1);
}

class MailTest : public ProcWindowTest {
 protected:
  std::string LastSender() const { return kSenderPrefix + std::to_string(SenderCount); }
  // A window's lines without the "Suspended" notices of its sleeps.
  std::vector<std::string> Printed(const std::string& title) const {
    std::vector<std::string> lines;
    if (const TTermWindow* w = Term(title))
      for (const std::string& l : Lines(w))
        if (l != "Suspended") lines.push_back(l);
    return lines;
  }
  static int Count(const std::vector<std::string>& lines, const std::string& text) {
    return int(std::count(lines.begin(), lines.end(), text));
  }
  static int16_t IndexOf(const std::string& name) {
    for (int16_t i = 0; i < SystemTable->Count(); ++i)
      if (SystemTable->At(i)->Name.get() == name) return i;
    return -1;
  }
};

TEST(MailNames, CarryTheirGlyphsByteForByte) {
  const std::string sender = kSenderPrefix, receiver = kReceiverName;
  EXPECT_EQ(sender, std::string("\x53\x65\x6E\x64\x65\x72\x20\xC4\xC4\x10\x20"));
  EXPECT_EQ(receiver, std::string("\x52\x65\x63\x65\x69\x76\x65\x72\x20\x11\xC4\xC4"));
  // The clock at 5 ms: five blanks, the point, two blanks and the digit.
  const std::string text(SenderText("Sender \xC4\xC4\x10 1", 5).View());
  EXPECT_EQ(text, "Sender \xC4\xC4\x10 1      .  5");
}

TEST_F(MailTest, StartingTheReceiverTwiceLeavesOneReceiverAndOneWindow) {
  ASSERT_NE(Build(), nullptr);
  Command(cmReceiver);
  Command(cmReceiver);
  int windows = 0;
  for (int i = 0; i < App->Desktop->Count(); ++i)
    if (auto* w = dynamic_cast<TTermWindow*>(App->Desktop->At(i)); w != nullptr && w->Title == kReceiverName) ++windows;
  EXPECT_EQ(windows, 1);
  TProcess* p = FindProcess(kReceiverName);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Priority, 150);
  ASSERT_NE(p->MailBox, nullptr);
  EXPECT_EQ(p->MailBox->Size(), 8);
  const std::string table = TableNames();
  EXPECT_EQ(std::count(table.begin(), table.end(), '\x11'), 1);
}

TEST_F(MailTest, WithoutAReceiverASenderPrintsProcessNotFoundAboutOnceASecond) {
  std::srand(11);
  ASSERT_NE(Build(), nullptr);
  Command(cmSender);
  const std::string sender = LastSender();
  ASSERT_NE(Term(sender), nullptr);
  EXPECT_EQ(PriorityOf(sender.c_str()), 300);
  RunMs(8000);
  const std::vector<std::string> lines = Lines(Term(sender));
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "Suspended");  // the window's settling sleep
  for (size_t i = 1; i + 1 < lines.size(); i += 2) {
    EXPECT_EQ(lines[i], "Suspended");
    EXPECT_EQ(lines[i + 1], "Process Not Found");
  }
}

TEST_F(MailTest, TheReceiverPrintsTheTextsInTheOrderSentAndBoxIsEmptyWhenNoneCame) {
  std::srand(5);
  ASSERT_NE(Build(), nullptr);
  Command(cmReceiver);
  RunMs(2500);  // long enough for a receive to find nothing
  Command(cmSender);
  const std::string sender = LastSender();
  RunMs(15000);
  const std::vector<std::string> sent = Printed(sender);
  std::vector<std::string> received;
  for (const std::string& l : Printed(kReceiverName))
    if (l != "Box Is Empty") received.push_back(l);
  ASSERT_GE(sent.size(), 8u);
  ASSERT_GE(received.size(), 8u);
  for (const std::string& s : sent) EXPECT_EQ(s.rfind(sender + " ", 0), 0u) << s;
  // The terminals keep their last 512 bytes: what the receiver still shows
  // is a run of what was sent, in that order, up to the last one sent or
  // the one before it (which may still wait in the box).
  const auto first = std::find(sent.begin(), sent.end(), received.front());
  ASSERT_NE(first, sent.end()) << received.front();
  const std::vector<std::string> run(first, first + long(std::min<size_t>(received.size(), size_t(sent.end() - first))));
  EXPECT_EQ(run, received);
  EXPECT_LE(sent.size() - size_t(first - sent.begin()) - received.size(), 1u);
  EXPECT_GE(Count(Printed(kReceiverName), "Box Is Empty"), 1);
}

TEST_F(MailTest, AHeldReceiverFillsAfterEightMessagesAndSendersPrintBoxIsFull) {
  std::srand(9);
  ASSERT_NE(Build(), nullptr);
  Command(cmReceiver);
  RunMs(100);  // a process's first start clears its locks
  LockProcess(kReceiverName);
  Command(cmSender);
  const std::string sender = LastSender();
  RunMs(16000);
  const std::vector<std::string> lines = Printed(sender);
  ASSERT_GE(lines.size(), 10u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(lines[i].rfind(sender + " ", 0), 0u) << lines[i];
  for (size_t i = 8; i < lines.size(); ++i) EXPECT_EQ(lines[i], "Box Is Full");
  EXPECT_EQ(FindProcess(kReceiverName)->MailBox->Count(), 8);
  // Let go, the receiver takes the eight out in the order they came.
  UnlockProcess(kReceiverName);
  RunMs(4000);
  const std::vector<std::string> received = Printed(kReceiverName);
  ASSERT_GE(received.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(received.begin(), received.begin() + 8),
            std::vector<std::string>(lines.begin(), lines.begin() + 8));
}

TEST_F(MailTest, DeletingEitherSideInTheMiddleOfASendLosesAndLeaksNoMessage) {
  std::srand(2);
  ASSERT_NE(Build(), nullptr);
  Command(cmReceiver);
  RunMs(100);  // a process's first start clears its locks
  LockProcess(kReceiverName);
  std::vector<std::string> senders;
  for (int i = 0; i < 4; ++i) {
    Command(cmSender);
    senders.push_back(LastSender());
  }
  // Run until every sender waits in its send with the box full, then
  // delete one waiting sender (its record releases the message) and the
  // receiver (its box destroys the messages in it).
  auto waiting = [&] {
    int n = 0;
    for (const std::string& s : senders)
      if (const TProcess* p = FindProcess(s.c_str()); p != nullptr && p->OutMessage != nullptr) ++n;
    return n;
  };
  for (int turn = 0; turn < 2000 && waiting() < 4; ++turn) Pump(1);
  ASSERT_EQ(waiting(), 4);
  DeleteProcess(senders[0].c_str());
  Term(senders[0])->Close();
  Term(kReceiverName)->Close();
  EXPECT_EQ(FindProcess(kReceiverName), nullptr);
  RunMs(3000);
  for (size_t i = 1; i < senders.size(); ++i) {
    EXPECT_EQ(Printed(senders[i]).back(), "Process Not Found") << senders[i];
    EXPECT_GE(Count(Printed(senders[i]), "Process Not Found"), 2) << senders[i];
  }
  // A new receiver gets the senders' next messages.
  Command(cmReceiver);
  RunMs(3000);
  EXPECT_GE(Printed(kReceiverName).size(), 1u);
  // LeakSanitizer checks that nothing was left over.
}

TEST_F(MailTest, RotateSwapsTwoTerm200EverySecondAndLeavesSinglePrioritiesInPlace) {
  ASSERT_NE(Build(), nullptr);
  Command(cmRotate);
  Command(cmRotate);
  const std::string table = TableNames();
  EXPECT_EQ(std::count(table.begin(), table.end(), 'R'), 1) << table;
  EXPECT_EQ(PriorityOf(kRotateName), 110);
  Command(cmTerm200);
  const std::string a = "Term_200 # " + std::to_string(Term200Count);
  Command(cmTerm200);
  const std::string b = "Term_200 # " + std::to_string(Term200Count);
  Command(cmReceiver);  // priority 150, alone
  const std::string bad = "Sleeper 500";  // alone at 500
  TProcess* sleeper = NewProcess<TProcess>(bad.c_str(), true, int16_t(500), uint16_t(0), uint16_t(0),
                                           BytesToParas(600), &SleepForEver, nullptr);
  ASSERT_EQ(StartProcess(sleeper), krOk);
  RunMs(500);
  const int16_t receiverAt = IndexOf(kReceiverName), badAt = IndexOf(bad);
  int swaps = 0;
  bool aFirst = IndexOf(a) < IndexOf(b);
  for (int turn = 0; turn < 600; ++turn) {
    Pump(1);
    ASSERT_EQ(std::abs(IndexOf(a) - IndexOf(b)), 1);
    if ((IndexOf(a) < IndexOf(b)) != aFirst) {
      ++swaps;
      aFirst = !aFirst;
    }
    ASSERT_EQ(IndexOf(kReceiverName), receiverAt);
    ASSERT_EQ(IndexOf(bad), badAt);
  }
  EXPECT_GE(swaps, 5);
  EXPECT_LE(swaps, 7);
}

}  // namespace
}  // namespace quorin::test
