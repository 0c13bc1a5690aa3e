// The Maker and its temporaries on the simulated machine, and the busy wait
// they use, measured against the processor clock.
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>

#include "app/procwin_fixture.h"
#include "demos/maker.h"
#include "demos/processor_delay.h"
#include "kernel/machine/machine_posix.h"

namespace quorin::test {
namespace {

[[noreturn]] void SleepForEver() {
  for (;;) Sleep(-1);
}

class MakerTest : public ProcWindowTest {
 protected:
  static int Temps() {
    int n = 0;
    for (int16_t i = 0; i < SystemTable->Count(); ++i)
      if (std::string_view(SystemTable->At(i)->Name.get()).starts_with(kTempPrefix)) ++n;
    return n;
  }
  static void Fill(int upTo) {
    for (int i = 0; SystemTable->Count() < upTo; ++i) {
      TProcess* p = NewProcess<TProcess>(("Filler " + std::to_string(i)).c_str(), true, int16_t(600), uint16_t(0),
                                         uint16_t(0), BytesToParas(600), &SleepForEver, nullptr);
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(StartProcess(p), krOk);
    }
  }
};

TEST_F(MakerTest, TheFirstBurstRegistersTemporariesTwentyMsApartAndEachIsGoneWithinAboutTwentyFiveSeconds) {
  std::srand(1);
  ASSERT_NE(Build(), nullptr);
  Command(cmMaker);
  TProcess* maker = FindProcess(kMakerName);
  ASSERT_NE(maker, nullptr);
  EXPECT_EQ(maker->Priority, 150);
  // When (ms, 10 per turn) each number was first registered and first
  // gone again.
  std::map<int, int> born, gone;
  const int prefix = int(std::string_view(kTempPrefix).size());
  for (int turn = 0; turn < 3200; ++turn) {
    Pump(1);
    std::set<int> present;
    for (int16_t i = 0; i < SystemTable->Count(); ++i) {
      const TProcess* p = SystemTable->At(i);
      const std::string_view name(p->Name.get());
      if (!name.starts_with(kTempPrefix)) continue;
      const int n = std::atoi(name.data() + prefix);
      present.insert(n);
      if (born.try_emplace(n, turn * 10).second) {
        EXPECT_EQ(p->Priority, 200) << name;
      }
    }
    for (const auto& [n, at] : born)
      if (!present.count(n)) gone.try_emplace(n, turn * 10);
    ASSERT_LE(SystemTable->Count(), kSystemTableLimit);
  }
  // The table holds 256 with the five others: the last few may not fit.
  ASSERT_GE(born.size(), 245u);
  EXPECT_EQ(born.begin()->first, 1);
  int previousNumber = 0, previousAt = -1;
  for (const auto& [n, at] : born) {
    EXPECT_LE(n, 256);
    if (previousAt >= 0) {
      const int gap = (at - previousAt) / (n - previousNumber);
      EXPECT_GE(gap, 10) << n;
      EXPECT_LE(gap, 40) << n;
    }
    previousNumber = n;
    previousAt = at;
    ASSERT_EQ(gone.count(n), 1u) << n;
    EXPECT_GE(gone[n] - at, 5000) << n;
    EXPECT_LE(gone[n] - at, 25500) << n;
  }
  // The second burst began 25.12 s after the first.
  EXPECT_NE(FindProcess(kMakerName), nullptr);
  EXPECT_GT(Temps(), 100);
}

TEST_F(MakerTest, ASecondMakerIsRefusedAndTheTableFullStopsNoMaker) {
  ASSERT_NE(Build(), nullptr);
  Fill(kSystemTableLimit - 11);
  Command(cmMaker);
  Command(cmMaker);
  const std::string table = TableNames();
  EXPECT_EQ(table.find("Maker"), table.rfind("Maker"));
  RunMs(1000);
  // Ten temporaries fit; the rest of the burst is refused and discarded.
  EXPECT_EQ(SystemTable->Count(), kSystemTableLimit);
  EXPECT_EQ(Temps(), 10);
  for (int i = 0; i < 20; ++i) DeleteProcess(("Filler " + std::to_string(i)).c_str());
  RunMs(1000);
  EXPECT_EQ(SystemTable->Count(), kSystemTableLimit) << "the Maker goes on with later numbers";
  EXPECT_EQ(Temps(), 30);
  EXPECT_NE(FindProcess(kMakerName), nullptr);
  // Deleted in the middle of a burst: its temporaries run to their end.
  DeleteProcess(kMakerName);
  RunMs(27000);
  EXPECT_EQ(Temps(), 0);
}

TEST(ProcessorDelay, CountsOnlyTheCallersOwnTimeOnTheProcessorClock) {
  TSimMachine sim;
  UseMachine(sim);
  sim.SetProcessorStep(10'000);
  uint64_t start = sim.ProcessorClock();
  ProcessorDelay(10);
  EXPECT_EQ(sim.ProcessorClock() - start, 10'010'000u);  // the first reading is the base
  // 5 ms in another process between two readings: not the caller's time.
  sim.JumpProcessor(5'000'000, 300);
  start = sim.ProcessorClock();
  ProcessorDelay(10);
  EXPECT_EQ(sim.ProcessorClock() - start, 15'020'000u);
  start = sim.ProcessorClock();
  ProcessorDelay(0);
  ProcessorDelay(-5);
  EXPECT_EQ(sim.ProcessorClock(), start);
}

TEST(ProcessorDelay, LastsAtLeastItsTimeOfTheThreadsProcessorTime) {
  UseMachine(PosixMachine());
  timespec a{}, b{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
  const auto wall = std::chrono::steady_clock::now();
  ProcessorDelay(10);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
  const double cpuMs = double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
  EXPECT_GE(cpuMs, 10.0);
  // Not a wall-clock wait: a loaded host stretches it, never shortens it.
  EXPECT_GE(std::chrono::steady_clock::now() - wall, std::chrono::milliseconds(10));
}

}  // namespace
}  // namespace quorin::test
