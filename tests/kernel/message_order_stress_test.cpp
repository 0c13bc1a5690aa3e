// Messages under real pre-emption: senders (processes and the UI context)
// number what they send, receivers take it out with and without time-outs,
// from any sender or from one by name, and answer some of it with replies
// that the sender waits for. At the end every message that a send accepted
// was taken out exactly once (or destroyed with its box), none that a send
// refused ever arrived, and each receiver saw each sender's messages in the
// order they were sent. Every message call runs inside one locked section
// that checks no other flow entered a locked section meanwhile. Counts, not
// timings: it holds on a loaded machine.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "kernel/kernel.h"
#include "kernel/machine/machine_posix.h"

namespace quorin::test {
namespace {

constexpr int64_t kRunMs = 3000;
constexpr int kSenders = 5;  // processes; the UI context sends as sender kSenders
constexpr int kAllSenders = kSenders + 1;
constexpr int kReceivers = 3;
constexpr uint32_t kMaxSeq = 1u << 19;  // per sender, above what a run reaches (senders pause)

int64_t MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// What happened to each numbered message, per sender; written only inside
// locked sections, so plain bytes suffice.
enum TFate : uint8_t { fNone, fRefused, fAccepted, fTaken, fLeftInBox, fTwice, fStray };

// Outside the heap: the kernel's budget counts the heap.
uint8_t Fate[kAllSenders][kMaxSeq];

struct TBook {
  uint32_t Sent[kAllSenders] = {};
  // The last sequence number each receiver took from each sender.
  int64_t LastTaken[kReceivers][kAllSenders];
  int64_t OutOfOrder = 0, Taken = 0, Refused = 0, Replies = 0, RepliesAnswered = 0, RepliesLate = 0;
  int64_t RepliesLeft = 0, TimedOut = 0, Intruded = 0;
  bool Stopping = false;
  void Reset() {
    *this = TBook{};
    std::memset(Fate, fNone, sizeof Fate);
    for (auto& r : LastTaken)
      for (int64_t& s : r) s = -1;
  }
};
TBook Book;

// The flow inside a locked section; another flow found there means the
// section was pre-empted.
const void* volatile LockedFlow = nullptr;
const void* FlowId() { return GetCurrentProcess() != nullptr ? static_cast<const void*>(GetCurrentProcess()) : &Book; }

class TSection {
 public:
  TSection() { LockedFlow = FlowId(); }
  ~TSection() {
    // Some work of its own first, so that ticks often land in a section.
    for (int i = 0; i < 20000; ++i) asm volatile("" ::: "memory");
    if (LockedFlow != FlowId()) ++Book.Intruded;
  }
  // Around a call that may yield: other flows run then.
  void Reenter() { LockedFlow = FlowId(); }

 private:
  TSwitchLocked Locked;
};

class TSeqMessage : public TMessage {
 public:
  TSeqMessage(int sender, uint32_t seq, bool reply) : TMessage(nullptr, 0, true), From(sender), Seq(seq), Reply(reply) {}
  ~TSeqMessage() override {
    if (Taken) return;
    if (Reply) {
      ++Book.RepliesLeft;  // destroyed with its sender's box at the end
      return;
    }
    uint8_t& fate = Fate[From][Seq];
    fate = fate == fAccepted ? fLeftInBox : fStray;  // destroyed with a box at the end
  }
  int From;
  uint32_t Seq;
  bool Reply;
  bool WantsReply = false;
  bool Taken = false;
};

// Two-character names: a kind and one digit.
void NameOf(char* out, char kind, int n) {
  out[0] = kind;
  out[1] = char('0' + n);
  out[2] = '\0';
}

// One send of the next numbered message from `sender` to receiver r.
void SendNext(int sender, int r, int16_t timeout, bool wantsReply) {
  TSection section;
  char target[8];
  NameOf(target, 'R', r);
  if (Book.Sent[sender] == kMaxSeq) return;
  const uint32_t seq = Book.Sent[sender]++;
  auto* m = new TSeqMessage(sender, seq, false);
  m->WantsReply = wantsReply;
  const int32_t number = m->Number;
  const KernelResult result = SendMessage(target, timeout, m);
  section.Reenter();
  Fate[sender][seq] = result == krOk ? fAccepted : fRefused;
  if (result != krOk) {
    ++Book.Refused;
    m->Taken = true;  // never in a box: its fate stays "refused"
    TMessage* held = m;
    ReleaseMessage(held);
    return;
  }
  if (!wantsReply) return;
  KernelResult replied = krOk;
  TMessage* reply = WaitReply(number, 5, replied);
  section.Reenter();
  if (reply != nullptr) {
    ++Book.RepliesAnswered;
    static_cast<TSeqMessage*>(reply)->Taken = true;
    ReleaseMessage(reply);
  }
}

// Replies that came after their sender stopped waiting.
void DrainLateReplies() {
  TSection section;
  KernelResult r = krOk;
  while (TMessage* m = ReceiveMessage("", 0, r)) {
    ++Book.RepliesLate;
    static_cast<TSeqMessage*>(m)->Taken = true;
    ReleaseMessage(m);
  }
}

void Sender() {
  const int self = GetCurrentName()[1] - '0';
  static constexpr int16_t kTimeouts[] = {0, 1, 3, -1};
  for (uint32_t i = 0; !Book.Stopping; ++i) {
    SendNext(self, int(i % kReceivers), kTimeouts[(i / kReceivers) % 4], i % 7 == 0);
    if (i % 5 == 0) DrainLateReplies();
    if (i % 256 == 0) Sleep(1);
  }
  for (;;) {
    DrainLateReplies();
    Sleep(5);
  }
}

void Take(int self, TMessage* taken) {
  auto* m = static_cast<TSeqMessage*>(taken);
  uint8_t& fate = Fate[m->From][m->Seq];
  fate = fate == fAccepted ? fTaken : fate == fTaken ? fTwice : fStray;
  int64_t& last = Book.LastTaken[self][m->From];
  if (int64_t(m->Seq) <= last) ++Book.OutOfOrder;
  last = m->Seq;
  ++Book.Taken;
  m->Taken = true;
  if (m->WantsReply && m->From < kSenders) {
    char to[8];
    NameOf(to, 'S', m->From);
    auto* reply = new TSeqMessage(m->From, m->Seq, true);
    reply->Number = m->Number;
    if (SendMessage(to, 0, reply) == krOk)
      ++Book.Replies;
    else {
      reply->Taken = true;  // the sender's box is full of late replies: counted nowhere
      TMessage* held = reply;
      ReleaseMessage(held);
    }
  }
  ReleaseMessage(taken);
}

void Receiver() {
  const int self = GetCurrentName()[1] - '0';
  static constexpr int16_t kTimeouts[] = {-1, 0, 2, 10, -1, 1};
  for (uint32_t i = 0;; ++i) {
    {
      TSection section;
      KernelResult r = krOk;
      TMessage* m;
      if (i % 4 == 3) {
        char from[8];
        NameOf(from, 'S', int(i / 4 % kSenders));
        m = ReceiveMessage(from, int16_t(i % 3), r);  // short: others' messages wait meanwhile
      } else {
        m = ReceiveMessage("", kTimeouts[i % 6], r);
      }
      section.Reenter();
      if (m != nullptr)
        Take(self, m);
      else
        ++Book.TimedOut;
    }
    // Now and then let the box fill, so that senders wait for room.
    if (i % 400 == 0) Sleep(2);
  }
}

void Launch(char kind, int n, TProcessBody body, uint16_t box) {
  char name[8];
  NameOf(name, kind, n);
  TProcess* p = NewProcess<TProcess>(name, true, 100, 500, box, BytesToParas(2048), body, nullptr);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(StartProcess(p), krOk);
}

TEST(KernelStress, NumberedMessagesArriveOnceAndInOrder) {
  UseMachine(PosixMachine());
  Book.Reset();
  KernelInit(smForce, 1000);
  ASSERT_EQ(GetTimerHz(), 1000);
  {
    TSwitchLocked locked;
    // Boxes of 3 and 5: rings longer than the box, so fullness and the
    // ring's wrap differ.
    for (int r = 0; r < kReceivers; ++r) Launch('R', r, &Receiver, uint16_t(r == 0 ? 3 : 5));
    for (int s = 0; s < kSenders; ++s) Launch('S', s, &Sender, 2);
  }
  const int64_t end = MonotonicMs() + kRunMs;
  for (uint32_t i = 0; MonotonicMs() < end; ++i) {
    SendNext(kSenders, int(i % kReceivers), 0, false);
    KernelIdle();
    if (i % 64 == 0) KernelHalt(-1);
  }
  {
    TSwitchLocked locked;
    Book.Stopping = true;
  }
  // Let the receivers empty their boxes; what stays is counted when the
  // boxes are destroyed.
  for (const int64_t drained = MonotonicMs() + 100; MonotonicMs() < drained;) KernelHalt(-1);
  KernelDone();

  std::array<int64_t, fStray + 1> fates{};
  for (int s = 0; s < kAllSenders; ++s)
    for (uint32_t seq = 0; seq < Book.Sent[s]; ++seq) ++fates[Fate[s][seq]];
  EXPECT_EQ(fates[fNone], 0) << "sent but never given a fate";
  EXPECT_EQ(fates[fAccepted], 0) << "accepted by a send, then lost";
  EXPECT_EQ(fates[fTwice], 0) << "taken out twice";
  EXPECT_EQ(fates[fStray], 0) << "refused by its send, yet taken out";
  EXPECT_EQ(fates[fRefused], Book.Refused);
  EXPECT_EQ(Book.OutOfOrder, 0);
  EXPECT_EQ(Book.Intruded, 0) << "a locked section was pre-empted";
  EXPECT_EQ(Book.RepliesAnswered + Book.RepliesLate + Book.RepliesLeft, Book.Replies);
  // The run did what it is meant to.
  EXPECT_GT(fates[fTaken], 10000);
  EXPECT_GT(Book.Refused, 0);
  EXPECT_GT(Book.TimedOut, 0);
  EXPECT_GT(Book.RepliesAnswered, 0);
  std::printf("taken %lld, left in boxes %lld, refused %lld, receive time-outs %lld, replies %lld (%lld late)\n",
              (long long)fates[fTaken], (long long)fates[fLeftInBox], (long long)Book.Refused,
              (long long)Book.TimedOut, (long long)Book.Replies, (long long)Book.RepliesLate);
}

}  // namespace
}  // namespace quorin::test
