// The set of choosable table entries kept beside the system table, and the
// Delay kept as a wake-up count: after any mix of run-field writes, delay
// ticks and table changes, the set answers what a scan of the entries
// answers, and every Delay reads as the countdown the ticks would have left.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "sim_fixture.h"
#include "kernel/core/system_table.h"

namespace quorin::test {
namespace {

void Idle() {
  for (;;) Yield();
}

bool ScanChoosable(const TProcess* p) {
  const uint16_t run = p->State & psRunMask;
  return run == psRestart || (run == psActive && p->LockCount == 0 && p->Delay == 0);
}

int16_t ScanFirst(int16_t from) {
  for (int16_t i = from < 0 ? int16_t(0) : from; i < SystemTable->Count(); ++i)
    if (ScanChoosable(SystemTable->At(i))) return i;
  return SystemTable->Count();
}

class ChoosableSet : public SimKernel {
 protected:
  // What each Delay must read: the plain countdown, one per delay tick.
  std::map<const TProcess*, int16_t> Countdown;

  void CheckAgainstScan(int step) {
    TInterruptsOff off;
    for (int16_t from = -1; from <= SystemTable->Count(); ++from)
      ASSERT_EQ(FirstChoosable(*SystemTable, from), ScanFirst(from)) << "step " << step << " from " << from;
    for (int16_t i = 0; i < SystemTable->Count(); ++i) {
      const TProcess* p = SystemTable->At(i);
      ASSERT_EQ(int16_t(p->Delay), Countdown[p]) << "step " << step << " " << p->Name.get();
    }
  }

  // The processes were never run with the fields the steps gave them: they
  // go before the kernel stops, so that its last turns meet none of them.
  void TearDown() override {
    if (SystemTable != nullptr) {
      TInterruptsOff off;
      while (SystemTable->Count() > 0) {
        TProcess* p = SystemTable->At(0);
        SystemTable->AtDelete(0);
        delete p;
      }
    }
    SimKernel::TearDown();
  }

  void DelayTick() {
    TInterruptsOff off;
    CountDelayTick();
    for (auto& [p, d] : Countdown)
      if (d > 0) --d;
  }
};

// Random steps over a table that spans several words of the set: the
// processes never run (the UI context never yields), only their fields and
// the table change.
TEST_F(ChoosableSet, AnswersAsAScanAfterAnyMixOfWritesTicksAndTableChanges) {
  Start(smPseudo);
  std::mt19937 random(1234);
  int serial = 0;
  auto add = [&] {
    const std::string name = "P" + std::to_string(serial++);
    TProcess* p = NewProcess<TProcess>(name.c_str(), random() % 2 == 0, int16_t(random() % 50), 500, 0,
                                       BytesToParas(256), &Idle, nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(StartProcess(p), krOk);
    Countdown[p] = 0;
  };
  for (int i = 0; i < 140; ++i) add();
  constexpr int16_t kDelays[] = {0, 0, -1, 1, 2, 3, 7, 300};
  for (int step = 0; step < 4000; ++step) {
    const int16_t n = SystemTable->Count();
    TProcess* p = SystemTable->At(int16_t(random() % uint32_t(n)));
    switch (random() % 8) {
      case 0: p->State = uint16_t(random() % 3) | ((random() % 2) != 0 ? psSending : 0); break;
      case 1: p->State |= psReceiving; break;
      case 2: p->LockCount = uint16_t(random() % 3); break;
      case 3:
        if (p->LockCount > 0) --p->LockCount; else ++p->LockCount;
        break;
      case 4: {
        const int16_t d = kDelays[random() % 8];
        p->Delay = d;
        Countdown[p] = d;
        break;
      }
      case 5:
        for (int t = int(random() % 4); t >= 0; --t) DelayTick();
        break;
      case 6:
        if (n > 100) {
          Countdown.erase(p);
          SystemTable->AtDelete(SystemTable->IndexOf(p));
          delete p;
        } else {
          add();
        }
        break;
      case 7: {  // moved to the end, as the overrun penalty moves it
        TInterruptsOff off;
        SystemTable->AtDelete(SystemTable->IndexOf(p));
        SystemTable->Append(p);
        break;
      }
    }
    CheckAgainstScan(step);
    if (HasFatalFailure()) return;
  }
}

// A sleep that the set saw as asleep wakes it on its own at the tick its
// count runs out, with no write to any field in between.
TEST_F(ChoosableSet, SleeperBecomesChoosableAtTheTickItsDelayRunsOut) {
  Start(smPseudo);
  TProcess* a = Spawn("A", 10, &Idle);
  TProcess* b = Spawn("B", 20, &Idle);
  a->State = psActive;
  b->State = psActive;
  a->Delay = 3;
  b->Delay = 5;
  TInterruptsOff off;
  for (int tick = 0; tick <= 6; ++tick) {
    EXPECT_EQ(int16_t(a->Delay), tick < 3 ? 3 - tick : 0) << tick;
    EXPECT_EQ(int16_t(b->Delay), tick < 5 ? 5 - tick : 0) << tick;
    const int16_t want = tick >= 3 ? 0 : tick >= 5 ? 1 : 2;
    EXPECT_EQ(FirstChoosable(*SystemTable, 0), want) << tick;
    CountDelayTick();
  }
}

}  // namespace
}  // namespace quorin::test
