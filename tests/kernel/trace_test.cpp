// The schedule's trace on the simulated machine: what the ring keeps, and a
// scripted run whose every event is known in advance.
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/core/dispatcher.h"
#include "kernel/core/trace_ring.h"
#include "kernel/trace.h"
#include "sim_fixture.h"

namespace quorin::test {
namespace {

// The ring as readable lines: flows by name ("UI" for the UI context),
// everything but the time stamps.
std::vector<std::string> Lines(const trace::TCopy& copy) {
  // The UI context's id is tested first, then 0, which stands for no flow, as in the switch line
  // "UI>-" of a send that found no receiver. An id without a recorded name still prints as "#" and
  // its number, so a missing name shows up in a failed comparison.
  auto name = [&](uint32_t id) -> std::string {
    if (id == kUiContextFlow) return "UI";
    if (id == 0) return "-";
    // Searched from the back, so the newest entry wins if an id has been named more than once. The
    // pair's second value is an offset into NameText, not a pointer.
    for (auto it = copy.Names.rbegin(); it != copy.Names.rend(); ++it)
      if (it->first == id) return copy.NameText.data() + it->second;
    return "#" + std::to_string(id);
  };
  // Indexed directly by an event's Detail, with no bounds check: the order must match the recorded
  // values, and a new reason or answer needs its string here.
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
      // Here Other holds the old priority rather than a flow's id, so it is printed as a number
      // and must not go through name().
      case trace::TKind::Priority:
        s += "priority " + flow + " " + std::to_string(e.Other) + ">" + std::to_string(e.Value) +
             (e.Detail != 0 ? " punishment" : "");
        break;
    }
    lines.push_back(s);
  }
  return lines;
}

// Joins everything into one string so that a single comparison covers content, order and count.
// The last line gets a newline too, which is why the expected texts end in one.
std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// A body that returns ends its process, which the scripted run sees as "delete E" and "switch E>UI
// ended". In the ring tests it never runs; the process only lends its priority and name.
void EndsAtOnce() {}

// The ring outlives the base fixture's teardown and is released after it, so one test's events do
// not reach the next.
class Trace : public SimKernel {
 protected:
  void TearDown() override {
    SimKernel::TearDown();
    KernelTraceRelease();
  }
  // Uses EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value; after
  // a failed copy the test goes on with whatever the copy holds.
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
    // The hook is given only the old value and reads the new one from the process, so the
    // assignment must come first.
    trace::Priority(p, old, false);
  }
}

// Ten events go into four slots: 1 to 6 are overwritten and 7 to 10 stay, the oldest survivor
// reading "6>7". No tick is raised, so every line has clock 0.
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
  // While recording every Yield takes the vector's course, which records.
  EXPECT_EQ(Sim->GetVector(TVector::Yield), &TracedYieldEntry);
  RecordNumbered(*p, 1, 1);
  KernelTraceStop();
  EXPECT_EQ(Sim->GetVector(TVector::Yield), &YieldEntry);
  // The hook itself is not relied on to check whether a trace is running; its caller does, so the
  // guard belongs to what is tested.
  if (TraceRecording) RecordNumbered(*p, 2, 2);  // as every hook asks
  EXPECT_EQ(Taken().Events.size(), 1u);
  ASSERT_TRUE(KernelTraceStart(16));
  EXPECT_EQ(Taken().Events.size(), 0u);
  EXPECT_EQ(KernelTraceCounts().Recorded, 0u);
}

void Sleeper() {
  for (;;) Sleep(100);  // two ticks at 20 Hz
}

// Each call may switch away inside Tick and returns only when this process runs again, so the loop
// advances one tick per turn.
void Hog() {
  for (;;) Sim->Tick();
}

// Empties its mailbox before waiting again: two messages queued while it was off the processor
// give two receive lines, then one message wait.
void Receiver() {
  for (;;) {
    KernelResult result;
    TMessage* m = ReceiveMessage("", -1, result);
    ReleaseMessage(m);
  }
}

// At 20 Hz: 50 ms a tick, a time limit of 100 ms is 2 ticks.
TEST_F(Trace, ScriptedRunGivesExactlyTheExpectedEvents) {
  Start(smReal, 20);
  ASSERT_TRUE(KernelTraceStart(256));
  TProcess* r = NewProcess<TProcess>("R", true, 50, 100, 4, BytesToParas(4096), &Receiver, nullptr);
  ASSERT_EQ(StartProcess(r), krOk);
  Spawn("S", 100, &Sleeper);
  Spawn("E", 300, &EndsAtOnce);
  // Lower priority numbers run first: R (50), S (100), then E (300), all within the tick at 50 ms.
  // S sleeps two ticks and so is due at 150.
  Sim->Tick();  // R waits, S sleeps, E ends
  Sim->TickAt(TFlowPlace::Handler);
  EXPECT_EQ(SendMessage("R", 0, NewTextMessage("m")), krOk);
  // A failed send leaves the message with the sender, who must release it; delivered ones are
  // released by Receiver. The failure still uses up number 2, so the next message is #3.
  TMessage* lost = NewTextMessage("lost");
  EXPECT_EQ(SendMessage("Nobody", 0, lost), krProcessNotFound);
  ReleaseMessage(lost);
  EXPECT_EQ(PutMessage(NewTextMessage("put"), *r->MailBox), krOk);
  // The tick at 150 wakes S but may not switch. UnlockSwitch makes the overdue switch at once,
  // without another tick.
  LockSwitch();
  Sim->Tick();  // refused; S wakes
  UnlockSwitch();
  Sim->Tick(true);  // in foreign code
  // The retry makes the switch the foreign tick deferred, still at 200 ms: a retry does not
  // advance the clock.
  Sim->Retry();
  // Puts S behind H (200). S wakes at 250 yet first runs at 400, once H has been punished down to
  // 65535.
  SetPriority("S", 400);
  // The limit of 100 ms is two ticks: those at 300 and 350 use it up, and the one at 400 punishes.
  Spawn("H", 200, &Hog, nullptr, 100);
  Sim->Tick();  // S wakes; H runs from here until it is punished
  // S went to sleep at 400 and would wake at 500. These three calls act on it from the UI context
  // without a switch, so all are stamped 400; the next tick starts S from the top of its body.
  ResumeProcess("S");
  StopProcess("S");
  RestartProcess("S");
  Sim->Tick();
  // The ring of 256 holds the whole run, so nothing is overwritten. Events sharing a time are
  // compared in order as well, so moving a hook or adding one changes this text.
  EXPECT_EQ(Joined(Lines(Taken())),
            "50 tick switch in UI\n"
            "50 start R\n"
            "50 switch UI>R tick start\n"
            "50 start S\n"
            "50 switch R>S message wait start\n"
            "50 sleep S 2\n"
            "50 start E\n"
            "50 switch S>E sleep start\n"
            "50 delete E\n"
            "50 switch E>UI ended\n"
            "100 tick hold in UI\n"
            "100 send UI>R #1 OK\n"
            "100 send UI>- #2 Process Not Found\n"
            "100 send UI>R #3 OK\n"
            "150 wake S\n"
            "150 tick refuse in UI\n"
            "150 switch UI>R unlock\n"
            "150 receive R<UI #1 OK\n"
            "150 receive R<UI #3 OK\n"
            "150 switch R>S message wait\n"
            "150 sleep S 2\n"
            "150 switch S>UI sleep\n"
            "200 tick defer in UI\n"
            "200 switch UI>R deferred\n"
            "200 switch R>UI message wait\n"
            "200 priority S 100>400\n"
            "250 wake S\n"
            "250 tick switch in UI\n"
            "250 switch UI>R tick\n"
            "250 start H\n"
            "250 switch R>H message wait start\n"
            "300 tick switch in H\n"
            "300 switch H>R tick\n"
            "300 switch R>H message wait\n"
            "350 tick switch in H\n"
            "350 switch H>R tick\n"
            "350 switch R>H message wait\n"
            "400 tick switch in H\n"
            "400 priority H 200>65535 punishment\n"
            "400 switch H>R punishment\n"
            "400 switch R>S message wait\n"
            "400 sleep S 2\n"
            "400 switch S>UI sleep\n"
            "400 wake S resumed\n"
            "400 stop S\n"
            "400 restart S\n"
            "450 tick switch in UI\n"
            "450 switch UI>R tick\n"
            "450 start S\n"
            "450 switch R>S message wait start\n"
            "450 sleep S 2\n"
            "450 switch S>UI sleep\n");
}

}  // namespace
}  // namespace quorin::test
