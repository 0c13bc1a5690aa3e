// The schedule's trace on the simulated machine: what the ring keeps.
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/core/trace_ring.h"
#include "kernel/trace.h"
#include "sim_fixture.h"

namespace quorin::test {
namespace {

// The ring as readable lines: flows by name ("UI" for the UI context),
// everything but the time stamps.
std::vector<std::string> Lines(const trace::TCopy& copy) {
  auto name = [&](uint32_t id) -> std::string {
    if (id == kUiContextFlow) return "UI";
    if (id == 0) return "-";
    for (auto it = copy.Names.rbegin(); it != copy.Names.rend(); ++it)
      if (it->first == id) return copy.NameText.data() + it->second;
    return "#" + std::to_string(id);
  };
  static const char* const kWhy[] = {"yield", "tick", "sleep", "message wait", "punishment", "unlock", "deferred",
                                     "ended"};
  static const char* const kAnswer[] = {"switch", "defer", "refuse", "hold", "polled"};
  std::vector<std::string> lines;
  for (const trace::TEvent& e : copy.Events) {
    std::string s = std::to_string(e.ClockMs) + " ";
    const std::string flow = name(e.Flow);
    switch (e.Kind) {
      case trace::TKind::Switch:
        s += "switch " + flow + ">" + name(e.Other) + " " + kWhy[e.Detail] + (e.Extra != 0 ? " start" : "");
        break;
      case trace::TKind::Tick: s += "tick " + std::string(kAnswer[e.Detail]) + " in " + flow; break;
      case trace::TKind::Sleep: s += "sleep " + flow + " " + std::to_string(e.Value); break;
      case trace::TKind::Wake: s += "wake " + flow + (e.Detail != 0 ? " resumed" : ""); break;
      case trace::TKind::Send:
        s += "send " + flow + ">" + name(e.Other) + " #" + std::to_string(e.Value) + " " + ResultText(e.Extra);
        break;
      case trace::TKind::Receive:
        s += "receive " + flow + "<" + name(e.Other) + " #" + std::to_string(e.Value) + " " + ResultText(e.Extra);
        break;
      case trace::TKind::Start: s += "start " + flow; break;
      case trace::TKind::Stop: s += "stop " + flow; break;
      case trace::TKind::Restart: s += "restart " + flow; break;
      case trace::TKind::Delete: s += "delete " + flow; break;
      case trace::TKind::Priority:
        s += "priority " + flow + " " + std::to_string(e.Other) + ">" + std::to_string(e.Value) +
             (e.Detail != 0 ? " punishment" : "");
        break;
    }
    lines.push_back(s);
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

void EndsAtOnce() {}

class Trace : public SimKernel {
 protected:
  void TearDown() override {
    SimKernel::TearDown();
    KernelTraceRelease();
  }
  static trace::TCopy Taken() {
    trace::TCopy copy;
    EXPECT_TRUE(trace::Copy(copy));
    return copy;
  }
};

TEST_F(Trace, StartRefusesAnEmptyOrOversizedRingAndRoundsUpToAPowerOfTwo) {
  EXPECT_FALSE(KernelTraceStart(0));
  EXPECT_FALSE(KernelTraceStart(kMaxTraceEvents + 1));
  EXPECT_FALSE(KernelTraceRecording());
  EXPECT_FALSE(KernelTraceWrite("/dev/null"));  // nothing started
  ASSERT_TRUE(KernelTraceStart(5));
  EXPECT_TRUE(KernelTraceRecording());
  EXPECT_EQ(KernelTraceCounts().Capacity, 8u);
}

// Priority events carrying first..last, recorded straight into the ring.
void RecordNumbered(TProcess& p, int first, int last) {
  for (int i = first; i <= last; ++i) {
    const uint16_t old = p.Priority;
    p.Priority = uint16_t(i);
    trace::Priority(p, old, false);
  }
}

TEST_F(Trace, FullRingKeepsTheNewestEventsInOrderAndCountsTheOverwritten) {
  Start(smReal, 100);
  TProcess* p = Spawn("P", 0, &EndsAtOnce);
  ASSERT_TRUE(KernelTraceStart(4));
  RecordNumbered(*p, 1, 10);
  const trace::TCopy copy = Taken();
  EXPECT_EQ(copy.Recorded, 10u);
  EXPECT_EQ(copy.Overwritten, 6u);
  EXPECT_EQ(KernelTraceCounts().Overwritten, 6u);
  EXPECT_EQ(Joined(Lines(copy)),
            "0 priority P 6>7\n"
            "0 priority P 7>8\n"
            "0 priority P 8>9\n"
            "0 priority P 9>10\n");
  for (std::size_t i = 1; i < copy.Events.size(); ++i) EXPECT_GE(copy.Events[i].Stamp, copy.Events[i - 1].Stamp);
}

TEST_F(Trace, StoppedTraceRecordsNothingMoreAndAFreshStartDropsWhatWasRecorded) {
  Start(smReal, 100);
  TProcess* p = Spawn("P", 0, &EndsAtOnce);
  ASSERT_TRUE(KernelTraceStart(16));
  RecordNumbered(*p, 1, 1);
  KernelTraceStop();
  if (TraceRecording) RecordNumbered(*p, 2, 2);  // as every hook asks
  EXPECT_EQ(Taken().Events.size(), 1u);
  ASSERT_TRUE(KernelTraceStart(16));
  EXPECT_EQ(Taken().Events.size(), 0u);
  EXPECT_EQ(KernelTraceCounts().Recorded, 0u);
}

}  // namespace
}  // namespace quorin::test
