// A process that never gives up the processor, on the POSIX machine, while
// it runs the program's own code or the runtime library: a sleeper beside it
// must still wake on time, and the hog must be punished after about its time
// limit. Tolerances hold on a loaded 2-core machine.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "kernel/machine/machine_posix.h"
#include "tests/kernel/hogs.h"

namespace quorin::test {
namespace {

using namespace quorin::hogs;

TEST(HogBesideASleeper, SleeperWakesOnTimeAndTheHogIsPunishedWhateverCodeItRuns) {
  // The first row, a hog in the program's own code, is the reference the
  // others are held to: a loaded machine makes every row late alike.
  THogRun own;
  for (const THogKind& h : kHogs) {
    const THogRun run = RunBesideSleeper(h.Work, 3000000);
    std::printf("%-16s wake-ups %d, mean late %.2f ms, worst %.2f ms, punished after %.0f ms\n", h.Name, run.Wakes,
                double(run.MeanLateUs) / 1000.0, double(run.WorstLateUs) / 1000.0,
                double(run.PunishedAfterUs) / 1000.0);
    if (h.Work == &OwnArithmetic) own = run;
    ASSERT_GT(run.Wakes, 20) << h.Name;  // 30 if every wake-up is on time
    EXPECT_LE(run.MeanLateUs, own.MeanLateUs + 20000) << h.Name << ": mean lateness two ticks over the own-code hog's";
    EXPECT_LE(run.WorstLateUs, own.WorstLateUs + 60000)
        << h.Name << ": a wake-up a few ticks later than any beside the own-code hog";
    // 20 counted ticks; the UI context's and the sleeper's ticks come between.
    ASSERT_NE(run.PunishedAfterUs, -1) << h.Name << ": never punished";
    EXPECT_GE(run.PunishedAfterUs, 190000) << h.Name;
    EXPECT_LE(run.PunishedAfterUs, 1000000) << h.Name;
  }
}

// A hog in a long foreign computation (zlib's compress2, tens of
// milliseconds a call, with only a few instructions of own code between the
// calls) beside a sleeper at 1000 Hz in the Force mode: the sleeper's switch
// is made where a call returns, so it wakes within one call plus two ticks.
std::vector<Bytef> ZlibInput;
std::vector<Bytef> ZlibOutput;
std::atomic<int> ZlibCalls{0};

void ZlibHog() {
  while (!Finish.load()) {
    uLongf size = uLongf(ZlibOutput.size());
    compress2(ZlibOutput.data(), &size, ZlibInput.data(), uLong(ZlibInput.size()), 6);
    ++ZlibCalls;
  }
  CurrentProcess->Delete();
}

TEST(HogBesideASleeper, SleeperWakesWithinOneForeignCallOfAHogInACompressionLibrary) {
  ThePosixMachine().Open();
  if (!ThePosixMachine().HasBreakpoint())
    GTEST_SKIP() << "no execution breakpoint here: the switch is left to sampled retries";
  ZlibInput.resize(4 << 20);
  uint64_t x = 1;
  for (Bytef& b : ZlibInput) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    b = Bytef((x >> 60) + 'a');  // compressible, not trivially
  }
  ZlibOutput.resize(compressBound(uLong(ZlibInput.size())));
  const int64_t callStart = MonotonicUs();
  uLongf size = uLongf(ZlibOutput.size());
  compress2(ZlibOutput.data(), &size, ZlibInput.data(), uLong(ZlibInput.size()), 6);
  const int64_t callUs = MonotonicUs() - callStart;

  UseMachine(PosixMachine());
  KernelInit(smForce, 1000);
  Finish = false;
  Wakes = 0;
  LateSumUs = 0;
  WorstLateUs = 0;
  ZlibCalls = 0;
  ASSERT_EQ(StartProcess(NewProcess<TProcess>("Sleeper", true, 100, 500, 0, BytesToParas(4096), &Sleeper, nullptr)),
            krOk);
  ASSERT_EQ(StartProcess(NewProcess<TProcess>("Zlib", true, 200, 10000, 0, BytesToParas(4096), &ZlibHog, nullptr)),
            krOk);
  const int64_t start = MonotonicUs();
  while (MonotonicUs() - start < 2000000) {
    KernelIdle();
    KernelHalt(-1);
  }
  Finish = true;
  while (SystemTable->Count() > 0 && MonotonicUs() - start < 10000000) {
    KernelIdle();
    KernelHalt(-1);
  }
  const int64_t runUs = MonotonicUs() - start;
  KernelDone();
  std::printf("compress2 call %.1f ms, %d calls; sleeper wake-ups %d, worst %.2f ms late; run %.2f s\n",
              double(callUs) / 1000.0, ZlibCalls.load(), Wakes.load(), double(WorstLateUs.load()) / 1000.0,
              double(runUs) / 1e6);
  EXPECT_GE(Wakes.load(), 12);  // 19 on time
  EXPECT_LE(WorstLateUs.load(), 2 * callUs + 20000) << "one call, two ticks and a loaded machine's slack";
  EXPECT_LE(runUs, 2000000 + 4 * callUs + 500000) << "the run ends soon after it is told";
}

}  // namespace
}  // namespace quorin::test
