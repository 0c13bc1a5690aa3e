// A process that never gives up the processor, on the POSIX machine, while
// it runs the program's own code or the runtime library: a sleeper beside it
// must still wake on time, and the hog must be punished after about its time
// limit. Tolerances hold on a loaded 2-core machine.
#include <gtest/gtest.h>

#include <cstdio>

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

}  // namespace
}  // namespace quorin::test
