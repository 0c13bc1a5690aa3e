// A stress run on the POSIX machine at 1000 Hz in the Force mode: about 200
// processes that send, receive and wait with time-outs while others delete,
// re-create, restart and re-prioritise them. Every message must be
// accounted for at the end, and nothing may leak.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "kernel/core/message.h"
#include "kernel/kernel.h"
#include "kernel/machine/machine_posix.h"

namespace quorin::test {
namespace {

constexpr int64_t kRunMs = 10000;
constexpr int kReceivers = 20;
constexpr int kSenders = 150;
constexpr int kKillers = 20;
constexpr int kTempNames = 200;  // temporary processes are named T#0..T#199 in turn

int64_t MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

using TCounter = std::atomic<int64_t>;

// Every count is changed under the switch lock or in a message's
// destructor, which runs under it too.
struct TStats {
  TCounter Created, Delivered, SendFailed;
  // How each message ended.
  TCounter Received, ReleasedBySender, DestroyedInBox, DestroyedHeld;
  TCounter Results[8];
  TCounter Deleted, Restarted, Started, TableFull, Refused;
  void Reset() {
    for (TCounter* c : {&Created, &Delivered, &SendFailed, &Received, &ReleasedBySender, &DestroyedInBox,
                        &DestroyedHeld, &Deleted, &Restarted, &Started, &TableFull, &Refused})
      *c = 0;
    for (TCounter& c : Results) c = 0;
  }
};
TStats Stats;

// A message that tells, when it is destroyed, which way it went.
class TStressMessage : public TMessage {
 public:
  enum class TEnd : uint8_t { None, Received, ReleasedBySender };
  TStressMessage() : TMessage(nullptr, 1, true) { ++Stats.Created; }
  ~TStressMessage() override {
    if (End == TEnd::Received)
      ++Stats.Received;
    else if (End == TEnd::ReleasedBySender)
      ++Stats.ReleasedBySender;
    else if (InBox)
      ++Stats.DestroyedInBox;  // with the mailbox of a deleted process
    else
      ++Stats.DestroyedHeld;  // held by a sender deleted (or started afresh) while it waited
  }
  TEnd End = TEnd::None;
  bool InBox = false;  // a send of it succeeded
};

// Per-process random numbers, in the program's own code.
class TRandom {
 public:
  TRandom() : State(GetCurrentProcess()->Id * 2654435761u | 1u) {}
  uint32_t Below(uint32_t n) {
    State ^= State << 13;
    State ^= State >> 17;
    State ^= State << 5;
    return State % n;
  }

 private:
  uint32_t State;
};

struct TName {
  char Text[16];
  TName(char kind, uint32_t n) { std::snprintf(Text, sizeof Text, "%c#%u", kind, unsigned(n)); }
};

void Count(KernelResult r) { ++Stats.Results[r >= 0 && r < 8 ? r : 0]; }

void ReleaseReceived(TMessage* m) {
  if (m == nullptr) return;
  static_cast<TStressMessage*>(m)->End = TStressMessage::TEnd::Received;
  ReleaseMessage(m);
}

// Receives with a time-out or waits for a reply, one way at random.
void ReceiveOnce(TRandom& random) {
  static constexpr int16_t kTimeouts[] = {0, 2, 5, 20, 50};
  TSwitchLocked locked;
  KernelResult r = krOk;
  const int16_t timeout = kTimeouts[random.Below(5)];
  const uint32_t way = random.Below(100);
  TMessage* m;
  if (way < 70) {
    m = ReceiveMessage("", timeout, r);
  } else if (way < 85) {
    m = ReceiveMessage(TName('S', random.Below(kSenders)).Text, timeout, r);
  } else {
    m = WaitReply(MessageCount - int32_t(random.Below(30)), timeout, r);
  }
  Count(r);
  ReleaseReceived(m);
}

void Receiver() {
  TRandom random;
  for (;;) {
    ReceiveOnce(random);
    Yield();
  }
}

void Sender() {
  static constexpr int16_t kTimeouts[] = {0, 0, 1, 5, 20, 50, -1};
  TRandom random;
  for (;;) {
    {
      // From making the message to releasing it after a failed send the
      // lock is held: the process can be deleted only while it waits inside
      // SendMessage, where its record holds the message.
      TSwitchLocked locked;
      const uint32_t pick = random.Below(100);
      int16_t timeout = kTimeouts[random.Below(7)];
      TName target('R', random.Below(kReceivers));
      if (pick >= 70 && pick < 85) target = TName('T', random.Below(kTempNames));
      if (pick >= 85 && pick < 92) target = TName('S', random.Below(kSenders));
      if (pick >= 92 && pick < 96) target.Text[0] = '\0';  // itself
      if (pick >= 96) std::snprintf(target.Text, sizeof target.Text, "Nobody");
      if (pick >= 70 && timeout < 0) timeout = 10;  // only receivers surely drain
      auto* m = new TStressMessage;
      const KernelResult r = SendMessage(target.Text, timeout, m);
      Count(r);
      if (r == krOk) {
        m->InBox = true;
        ++Stats.Delivered;
      } else {
        ++Stats.SendFailed;
        m->End = TStressMessage::TEnd::ReleasedBySender;
        TMessage* held = m;
        ReleaseMessage(held);
      }
      // Senders with a box take out what others sent them.
      if (GetCurrentProcess()->MailBox != nullptr) {
        KernelResult own = krOk;
        ReleaseReceived(ReceiveMessage("", 0, own));
        Count(own);
      }
    }
    Sleep(int16_t(1 + random.Below(10)));
  }
}

void Temporary() {
  TRandom random;
  // Long enough that the temporaries fill the table at times.
  for (uint32_t i = 0, n = 10 + random.Below(30); i < n; ++i) ReceiveOnce(random);
  DeleteProcess("");
}

// Builds and registers a process; a refusal is counted and the process
// destroyed. Called with switching locked.
void Launch(char kind, uint32_t n) {
  const TName name(kind, n);
  TProcessBody body = kind == 'R' ? &Receiver : kind == 'S' ? &Sender : &Temporary;
  const int16_t priority = kind == 'R' ? 150 : kind == 'S' ? 200 : 250;
  // Half the senders have a box of their own; receivers and temporaries do.
  const uint16_t box = kind == 'S' ? uint16_t(n % 2 == 0 ? 2 : 0) : uint16_t(kind == 'R' ? 8 : 4);
  TProcess* p = NewProcess<TProcess>(name.Text, true, priority, 100, box, BytesToParas(1024), body, nullptr);
  if (p == nullptr) {
    ++Stats.Refused;
    return;
  }
  const KernelResult r = StartProcess(p);
  if (r == krOk) {
    ++Stats.Started;
    return;
  }
  if (r == krTableFull) ++Stats.TableFull;
  delete p;  // still the caller's after a refusal
}

std::atomic<uint32_t> NextTemp{0};

void Killer() {
  TRandom random;
  for (;;) {
    Sleep(int16_t(5 + random.Below(25)));
    TSwitchLocked locked;
    const uint32_t action = random.Below(100);
    const char kind = random.Below(2) == 0 ? 'R' : 'S';
    const uint32_t n = random.Below(kind == 'R' ? kReceivers : kSenders);
    const TName victim(kind, n);
    if (action < 45) {
      if (DeleteProcess(victim.Text) == krOk) ++Stats.Deleted;
      Launch(kind, n);
    } else if (action < 55) {
      if (RestartProcess(victim.Text) == krOk) ++Stats.Restarted;
    } else if (action < 75) {
      Launch('T', NextTemp++ % kTempNames);
    } else if (action < 85) {
      SetPriority(victim.Text, int16_t(100 + random.Below(200)));
    } else if (action < 92) {
      ChangePriority(victim.Text, random.Below(2) == 0 ? -10 : 10);
    } else {
      RotatePriorities(100, 300);
    }
  }
}

TEST(KernelStress, ProcessesThatMessageAndDeleteEachOtherLoseNothing) {
  UseMachine(PosixMachine());
  Stats.Reset();
  const std::size_t stacksBefore = StackBytesInUse();
  KernelInit(smForce, 1000);
  ASSERT_EQ(GetTimerHz(), 1000);
  {
    TSwitchLocked locked;
    for (int i = 0; i < kReceivers; ++i) Launch('R', uint32_t(i));
    for (int i = 0; i < kSenders; ++i) Launch('S', uint32_t(i));
    for (int i = 0; i < kKillers; ++i)
      ASSERT_EQ(StartProcess(NewProcess<TProcess>(TName('K', uint32_t(i)).Text, true, 100, 100, 0,
                                                  BytesToParas(1024), &Killer, nullptr)),
                krOk);
  }
  ASSERT_EQ(Stats.Started.load(), kReceivers + kSenders);
  int16_t most = 0;
  const int64_t end = MonotonicMs() + kRunMs;
  while (MonotonicMs() < end) {
    KernelIdle();
    KernelHalt(-1);
    most = std::max(most, SystemTable->Count());
  }
  KernelDone();

  EXPECT_LE(most, kSystemTableLimit);
  EXPECT_EQ(StackBytesInUse(), stacksBefore);
  // Every message made was destroyed exactly once, by the way that fits
  // what its send answered.
  const int64_t ended = Stats.Received + Stats.ReleasedBySender + Stats.DestroyedInBox + Stats.DestroyedHeld;
  EXPECT_EQ(ended, Stats.Created.load());
  EXPECT_EQ(Stats.Received + Stats.DestroyedInBox, Stats.Delivered.load());
  EXPECT_EQ(Stats.ReleasedBySender.load(), Stats.SendFailed.load());
  EXPECT_EQ(Stats.DestroyedHeld.load(), Stats.Created - Stats.Delivered - Stats.SendFailed);
  // The run did what it is meant to.
  EXPECT_GT(Stats.Received.load(), 1000);
  EXPECT_GT(Stats.Deleted.load(), 100);
  EXPECT_GT(Stats.Restarted.load(), 10);
  EXPECT_GT(Stats.TableFull.load(), 0);
  for (KernelResult r : {krOk, krBoxFull, krBoxEmpty, krBoxNotExist, krProcessNotFound})
    EXPECT_GT(Stats.Results[r].load(), 0) << ResultText(r);
  std::printf("created %lld, delivered %lld (received %lld, in deleted boxes %lld), failed sends %lld, "
              "held by deleted senders %lld; deletions %lld, restarts %lld, table full %lld, refused %lld, most %d\n",
              (long long)Stats.Created, (long long)Stats.Delivered, (long long)Stats.Received,
              (long long)Stats.DestroyedInBox, (long long)Stats.SendFailed, (long long)Stats.DestroyedHeld,
              (long long)Stats.Deleted, (long long)Stats.Restarted, (long long)Stats.TableFull, (long long)Stats.Refused, int(most));
}

}  // namespace
}  // namespace quorin::test
