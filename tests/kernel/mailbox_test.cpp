// Messages and mailboxes on the simulated machine (100 Hz: a tick is 10 ms).
#include <new>
#include <string>
#include <vector>

#include "agent.h"

namespace quorin::test {
namespace {

void Idle() {
  for (;;) Yield();
}

// A message that counts how many of its kind exist.
class TCounted : public TMessage {
 public:
  explicit TCounted(bool disposable = true) : TMessage(nullptr, 0, disposable) { ++Alive; }
  ~TCounted() override { --Alive; }
  static inline int Alive = 0;
};

std::string TextOf(const TMessage* m) {
  return m != nullptr ? static_cast<const TTextMessage*>(m)->Text() : "(none)";
}

// Takes every message out of the caller's box, oldest first, as text.
std::string ReceiveAll(const char* sender = "") {
  std::string texts;
  KernelResult result = krOk;
  for (TMessage* m; (m = ReceiveMessage(sender, 0, result)) != nullptr;) {
    texts += TextOf(m) + " ";
    ReleaseMessage(m);
  }
  return texts;
}

using Messages = AgentKernel;

TEST_F(Messages, NumberedFromOneAfterEveryKernelStartAndTextIsCopied) {
  Start();
  TCounted a;
  TCounted b;
  EXPECT_EQ(a.Number, 1);
  EXPECT_EQ(b.Number, 2);
  EXPECT_EQ(a.Sender, nullptr);  // made in the UI context
  Stop();
  Start();
  char text[] = "hello";
  TTextMessage* m = NewTextMessage(text);
  ASSERT_NE(m, nullptr);
  text[0] = 'J';
  EXPECT_STREQ(m->Text(), "hello");
  EXPECT_EQ(m->Number, 1);
  EXPECT_EQ(m->UserFlag, 1);
  EXPECT_TRUE(m->Disposable);
  TMessage* held = m;
  ReleaseMessage(held);
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(NewTextMessage(""), nullptr);
  EXPECT_EQ(NewTextMessage(nullptr), nullptr);
  const std::string longText(300, 't');
  TTextMessage* cut = NewTextMessage(longText.c_str());
  EXPECT_EQ(std::string(cut->Text()), std::string(255, 't'));
  delete cut;
}

TEST_F(Messages, ReleaseLeavesNonDisposableMessagesToTheirCreator) {
  Start();
  TCounted kept(false);
  TMessage* m = &kept;
  ReleaseMessage(m);
  EXPECT_EQ(m, &kept);
  EXPECT_EQ(TCounted::Alive, 1);
  TMessage* none = nullptr;
  ReleaseMessage(none);
  EXPECT_EQ(none, nullptr);
}

TEST_F(Messages, MailboxIsMadeWithItsProcessAtTheClampedSize) {
  Start();
  const struct {
    uint16_t Asked, Want;
  } sizes[] = {{1, 1}, {8, 8}, {16380, 16380}, {20000, 16380}, {65535, 16380}};
  for (const auto& s : sizes) {
    TProcess* p = NewProcess<TProcess>("P", true, 1, 100, s.Asked, 64, &Idle, nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->MailBox, nullptr);
    EXPECT_EQ(p->MailBox->Size(), s.Want) << s.Asked;
    EXPECT_TRUE(p->MailBox->Empty());
    EXPECT_FALSE(p->MailBox->Closed);
    delete p;
  }
  EXPECT_EQ(NewMailBox(0), nullptr);
  Machine.SetHeap(1 << 20, 16383);
  EXPECT_EQ(NewMailBox(8), nullptr);
}

// The sender's view of one SendMessage, every result code but those of
// registration.
struct TSendCase {
  const char* What;
  bool FromProcess;  // sent by the agent "S" (with a box), else by the UI context
  const char* Target;
  bool MakeMessage;  // else nullptr is sent
  bool FillBox;      // the target's 4 slots are taken
  bool CloseBox;
  KernelResult Want;
  uint16_t WantHeldInR;  // messages in R's box afterwards
};

TEST_F(Messages, SendAnswersEachResultAtOnceWithTimeOutZero) {
  const TSendCase cases[] = {
      {"delivered", false, "R", true, false, false, krOk, 1},
      {"delivered by a process", true, "R", true, false, false, krOk, 1},
      {"nil delivers nothing", true, "R", false, false, false, krOk, 0},
      {"closed box", false, "R", true, false, true, krBoxClosed, 0},
      {"full box", true, "R", true, true, false, krBoxFull, 4},
      {"closed wins over full", false, "R", true, true, true, krBoxClosed, 4},
      {"target without a box", true, "NoBox", true, false, false, krBoxNotExist, 0},
      {"nil to a target without a box", false, "NoBox", false, false, false, krBoxNotExist, 0},
      {"unknown target", true, "Nobody", true, false, false, krProcessNotFound, 0},
      {"empty target in the UI context", false, "", true, false, false, krProcessNotFound, 0},
  };
  for (const TSendCase& c : cases) {
    SCOPED_TRACE(c.What);
    Start(smReal, 100);
    TAgent& sender = Agent("S", 10, 4);
    TAgent& receiver = Agent("R", 20, 4);
    Spawn("NoBox", 30, &Idle);
    Yield();
    TMailBox& box = *receiver.Process->MailBox;
    for (int i = 0; c.FillBox && i < 4; ++i) ASSERT_EQ(PutMessage(new TCounted, box), krOk);
    box.Closed = c.CloseBox;
    TMessage* m = c.MakeMessage ? new TCounted : nullptr;
    KernelResult result = -1;
    const int32_t before = NowMs();
    if (c.FromProcess) {
      Run(sender, [&] { result = SendMessage(c.Target, 0, m); });
      ASSERT_TRUE(sender.Done);  // one attempt, no wait
    } else {
      result = SendMessage(c.Target, 0, m);
    }
    EXPECT_EQ(result, c.Want);
    EXPECT_EQ(NowMs(), before);
    EXPECT_EQ(box.Count(), c.WantHeldInR);
    EXPECT_EQ(sender.Process->OutMessage, nullptr);
    EXPECT_EQ(sender.Process->State, psActive);
    if (result != krOk) ReleaseMessage(m);  // a failed send leaves it with the sender
    Stop();
    Agents.clear();
    EXPECT_EQ(TCounted::Alive, 0);  // the rest went with R's mailbox
  }
}

TEST_F(Messages, ReceivedInTheOrderSentAndFilteredBySenderName) {
  Start(smReal, 100);
  TAgent& x = Agent("X", 10);
  TAgent& y = Agent("Y", 10);
  TAgent& r = Agent("R", 20, 8);
  Yield();
  auto send = [](TAgent& from, const char* text) {
    Run(from, [text] { EXPECT_EQ(SendMessage("R", 0, NewTextMessage(text)), krOk); });
  };
  send(y, "Y1");
  send(x, "X1");
  EXPECT_EQ(SendMessage("R", 0, NewTextMessage("U1")), krOk);  // from the UI context
  send(y, "Y2");
  send(x, "X2");
  send(y, "Y3");
  std::string got;
  Run(r, [&] {
    got = ReceiveAll("X") + "| ";
    got += ReceiveAll("Nobody") + "| ";
    got += ReceiveAll();
  });
  EXPECT_EQ(got, "X1 X2 | | Y1 U1 Y2 Y3 ");
}

// Builds every process of its kind in one place, so that a new one takes
// the address of the one deleted before it.
class TSlotProcess : public TProcess {
 public:
  using TProcess::TProcess;
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return size <= sizeof Slot ? Slot : nullptr;
  }
  static void operator delete(void*) noexcept {}

 private:
  alignas(std::max_align_t) static inline std::byte Slot[sizeof(TProcess) + 64];
};

void SendsToR() {
  EXPECT_EQ(SendMessage("R", 0, NewTextMessage("from the first X")), krOk);
  for (;;) Yield();
}

TEST_F(Messages, MessageFromADeletedSenderStillMatchesItsName) {
  Start(smReal, 100);
  TAgent& r = Agent("R", 20, 8);
  auto* first = NewProcess<TSlotProcess>("X", true, 10, 100, 0, 64, &SendsToR, nullptr);
  ASSERT_EQ(StartProcess(first), krOk);
  Yield();
  ASSERT_EQ(r.Process->MailBox->Count(), 1);
  EXPECT_EQ(DeleteProcess("X"), krOk);
  auto* second = NewProcess<TSlotProcess>("X2", true, 10, 100, 0, 64, &Idle, nullptr);
  ASSERT_EQ(static_cast<TProcess*>(second), static_cast<TProcess*>(first));  // same address
  ASSERT_EQ(StartProcess(second), krOk);
  std::string got;
  Run(r, [&] {
    got = ReceiveAll("X2") + "| ";
    got += ReceiveAll("X");
  });
  EXPECT_EQ(got, "| from the first X ");
}

TEST_F(Messages, FullBoxWaitEndsAtItsTimeOutOrWhenTheReceiverMakesRoom) {
  const struct {
    const char* What;
    int16_t ReceiverTakesAfterMs;  // -1: never
    KernelResult Want;
    int32_t WantAfterMs;
  } cases[] = {{"nobody receives", -1, krBoxFull, 1000}, {"the receiver takes one", 300, krOk, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Start(smReal, 100);
    TAgent& sender = Agent("S", 10);
    TAgent& receiver = Agent("R", 20, 8);
    Yield();
    for (int i = 0; i < 8; ++i) ASSERT_EQ(SendMessage("R", 0, new TCounted), krOk);
    TMessage* m = new TCounted;
    KernelResult result = -1;
    int32_t tookMs = 0;
    Run(sender, [&] {
      const int32_t start = NowMs();
      result = SendMessage("R", 1000, m);
      tookMs = NowMs() - start;
      if (result != krOk) ReleaseMessage(m);
    });
    EXPECT_FALSE(sender.Done);
    EXPECT_EQ(sender.Process->State, psActive | psSending);
    EXPECT_EQ(sender.Process->OutMessage, m);
    if (c.ReceiverTakesAfterMs >= 0)
      Run(receiver, [&] {
        Sleep(c.ReceiverTakesAfterMs);
        KernelResult r = -1;
        TMessage* taken = ReceiveMessage("", 0, r);
        ReleaseMessage(taken);
      });
    ASSERT_TRUE(TickUntilDone(sender, 200));
    EXPECT_EQ(result, c.Want);
    EXPECT_GE(tookMs, c.WantAfterMs);  // never early
    EXPECT_LE(tookMs, c.WantAfterMs + 30);
    EXPECT_EQ(sender.Process->State, psActive);
    EXPECT_EQ(sender.Process->OutMessage, nullptr);
    Stop();
    Agents.clear();
    EXPECT_EQ(TCounted::Alive, 0);
  }
}

TEST_F(Messages, DeletingTheTargetEndsAWaitingSendWithProcessNotFound) {
  Start(smReal, 100);
  TAgent& sender = Agent("S", 10);
  auto* target = NewProcess<TSlotProcess>("T", true, 20, 100, 1, 64, &Idle, nullptr);
  ASSERT_EQ(StartProcess(target), krOk);
  ASSERT_EQ(SendMessage("T", 0, new TCounted), krOk);  // full now
  KernelResult result = -1;
  TMessage* m = new TCounted;
  Run(sender, [&] { result = SendMessage("T", -1, m); });
  for (int i = 0; i < 50; ++i) Sim->Tick();
  EXPECT_FALSE(sender.Done);  // without limit
  EXPECT_EQ(DeleteProcess("T"), krOk);
  EXPECT_EQ(TCounted::Alive, 1);  // the one in T's box went with it
  // A new process of the same name at the same address, with room in its
  // box, is not the target the sender was waiting for.
  auto* again = NewProcess<TSlotProcess>("T", true, 20, 100, 8, 64, &Idle, nullptr);
  ASSERT_EQ(static_cast<TProcess*>(again), static_cast<TProcess*>(target));
  ASSERT_EQ(StartProcess(again), krOk);
  ASSERT_TRUE(TickUntilDone(sender, 5));
  EXPECT_EQ(result, krProcessNotFound);
  EXPECT_TRUE(again->MailBox->Empty());
  EXPECT_EQ(sender.Process->OutMessage, nullptr);
  ReleaseMessage(m);
}

TEST_F(Messages, EmptyTargetSendsToTheCallersOwnBox) {
  Start();
  TAgent& self = Agent("Self", 10, 2);
  std::string got;
  Run(self, [&] {
    EXPECT_EQ(SendMessage("", 0, NewTextMessage("to me")), krOk);
    got = ReceiveAll();
  });
  EXPECT_EQ(got, "to me ");
}

TEST_F(Messages, ReceivingWithoutAnOwnBoxAnswersBoxNotExistAtOnce) {
  Start();
  TAgent& boxless = Agent("NoBox", 10);
  Agent("R", 20, 2);
  ASSERT_EQ(SendMessage("R", 0, new TCounted), krOk);
  KernelResult result = -1;
  EXPECT_EQ(ReceiveMessage("", -1, result), nullptr);  // the UI context has no box
  EXPECT_EQ(result, krBoxNotExist);
  result = -1;
  EXPECT_EQ(WaitReply(1, -1, result), nullptr);
  EXPECT_EQ(result, krBoxNotExist);
  KernelResult results[2] = {-1, -1};
  Run(boxless, [&] {
    KernelResult r = -1;
    EXPECT_EQ(ReceiveMessage("", -1, r), nullptr);
    results[0] = r;
    EXPECT_EQ(WaitReply(1, -1, r), nullptr);
    results[1] = r;
  });
  EXPECT_TRUE(boxless.Done);
  EXPECT_EQ(results[0], krBoxNotExist);
  EXPECT_EQ(results[1], krBoxNotExist);
}

TEST_F(Messages, ReceiveTimesOutWithBoxEmptyAndTakesWhatArrivesInTime) {
  Start(smReal, 100);
  TAgent& r = Agent("R", 10, 4);
  Yield();
  TMessage* got = nullptr;
  KernelResult result = -1;
  int32_t tookMs = 0;
  Run(r, [&] {
    const int32_t start = NowMs();
    got = ReceiveMessage("", 200, result);
    tookMs = NowMs() - start;
  });
  EXPECT_EQ(r.Process->State, psActive | psReceiving);
  ASSERT_TRUE(TickUntilDone(r, 100));
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(result, krBoxEmpty);
  EXPECT_GE(tookMs, 200);
  EXPECT_LE(tookMs, 230);
  EXPECT_EQ(r.Process->State, psActive);

  Run(r, [&] { got = ReceiveMessage("", 500, result); });
  for (int i = 0; i < 10; ++i) Sim->Tick();
  EXPECT_FALSE(r.Done);
  ASSERT_EQ(SendMessage("R", 0, NewTextMessage("late")), krOk);
  ASSERT_TRUE(TickUntilDone(r, 2));
  EXPECT_EQ(result, krOk);
  EXPECT_EQ(TextOf(got), "late");
  ReleaseMessage(got);
}

TEST_F(Messages, WaitReplyWithoutLimitLeavesOtherProcessesRunning) {
  Start(smReal, 100);
  TAgent& w = Agent("W", 10, 8);
  TAgent& other = Agent("Other", 20);
  int otherRuns = 0;
  TMessage* reply = nullptr;
  KernelResult result = -1;
  Run(w, [&] { reply = WaitReply(42, -1, result); });
  // The UI context hands the other process a counting loop; W keeps trying.
  other.Action = [&] {
    for (;;) {
      ++otherRuns;
      Yield();
    }
  };
  for (int i = 0; i < 300; ++i) Sim->Tick();
  EXPECT_FALSE(w.Done);
  EXPECT_GT(otherRuns, 200);
  EXPECT_EQ(w.Process->State, psActive | psReceiving);
  auto numbered = [](int32_t number, const char* text) {
    TMessage* m = NewTextMessage(text);
    m->Number = number;
    EXPECT_EQ(SendMessage("W", 0, m), krOk);
  };
  numbered(41, "not it");
  numbered(43, "nor this");
  ASSERT_FALSE(TickUntilDone(w, 10));
  numbered(42, "the reply");
  numbered(44, "after it");
  ASSERT_TRUE(TickUntilDone(w, 2));
  EXPECT_EQ(result, krOk);
  EXPECT_EQ(TextOf(reply), "the reply");
  ReleaseMessage(reply);
  std::string rest;
  Run(w, [&] { rest = ReceiveAll(); });
  EXPECT_EQ(rest, "not it nor this after it ");
  // The counting loop refers to this test's locals: it must end before
  // they do, not run on when the kernel stops and write into whatever
  // stack took their place.
  EXPECT_EQ(StopProcess("Other"), krOk);
}

TEST_F(Messages, WaitReplyTimesOutWithBoxEmpty) {
  Start(smReal, 100);
  TAgent& w = Agent("W", 10, 8);
  ASSERT_EQ(SendMessage("W", 0, NewTextMessage("other")), krOk);
  TMessage* reply = nullptr;
  KernelResult result = -1;
  Run(w, [&] { reply = WaitReply(99, 0, result); });
  EXPECT_TRUE(w.Done);  // time-out 0: one look
  EXPECT_EQ(reply, nullptr);
  EXPECT_EQ(result, krBoxEmpty);
  EXPECT_EQ(w.Process->MailBox->Count(), 1);
}

TEST_F(Messages, DeletedProcessDestroysItsDisposableMessagesOnly) {
  Start(smReal, 100);
  Agent("R", 20, 8);
  TAgent& s = Agent("S", 10);
  TCounted kept(false);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SendMessage("R", 0, new TCounted), krOk);
  ASSERT_EQ(SendMessage("R", 0, &kept), krOk);
  ASSERT_EQ(SendMessage("R", 0, new TCounted), krOk);
  // S waits to deliver into R's box: its held message goes with S.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SendMessage("R", 0, new TCounted), krOk);
  Run(s, [] { SendMessage("R", -1, new TCounted); });
  EXPECT_EQ(TCounted::Alive, 1 + 7 + 1);
  EXPECT_EQ(DeleteProcess("S"), krOk);
  EXPECT_EQ(TCounted::Alive, 1 + 7);
  EXPECT_EQ(DeleteProcess("R"), krOk);
  EXPECT_EQ(TCounted::Alive, 1);  // only the one left to its creator
}

TEST_F(Messages, HeldMessageOfASenderStartedAfreshIsReleasedAtItsNextSend) {
  Start(smReal, 100);
  Agent("R", 20, 1);
  TAgent& s = Agent("S", 10, 0);
  ASSERT_EQ(SendMessage("R", 0, new TCounted), krOk);  // full
  Run(s, [] { SendMessage("R", -1, new TCounted); });
  EXPECT_EQ(TCounted::Alive, 2);
  // Restarted, S begins again at its entry; the message of the abandoned
  // wait is still held by its record.
  EXPECT_EQ(RestartProcess("S"), krOk);
  Yield();
  EXPECT_EQ(s.Process->State, psActive);  // the wait flag went with the old State
  Run(s, [] {
    TMessage* m = new TCounted;
    if (SendMessage("R", 0, m) != krOk) ReleaseMessage(m);
  });
  EXPECT_TRUE(s.Done);
  EXPECT_EQ(TCounted::Alive, 1);
}

}  // namespace
}  // namespace quorin::test
