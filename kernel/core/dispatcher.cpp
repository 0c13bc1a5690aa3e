#include "kernel/core/dispatcher.h"

#include <algorithm>
#include <cstdint>

#include "kernel/core/clock.h"
#include "kernel/core/load.h"
#include "kernel/core/system_table.h"
#include "kernel/core/trace_ring.h"
#include "kernel/fatal.h"
#include "kernel/machine/machine.h"
#include "kernel/machine/tick_decision.h"
#include "kernel/machine/tick_signal.h"
#include "kernel/switch/switch.h"
#include "kernel/switch/switch_stacks.h"
#include "kernel/switch/yield_switch.h"

namespace quorin {

TProcess* detail::CurrentProcess = nullptr;
int16_t NextIndex = 0;
uint16_t SliceTicks = 0;
uint16_t SliceCount = 0;
uint16_t ScanCount = 0;
int32_t* ScanTimes = nullptr;
int32_t ScanTimesLen = 1;
uint8_t LastTickByte = 0;
uint16_t SwitchMode = smPseudo;
bool detail::SwitchDue = false;
bool DueTickCounted = false;

// --- The choice's index over the table and the clock's reading, here with
// the tick and Yield that use them at every pass. ---

namespace {

// The earliest wake-up among the sleepers the last rebuild saw.
bool WakeKnown = false;
uint32_t NextWake = 0;

[[gnu::always_inline]] inline int16_t FirstInSet(const TSystemTable& table, int16_t from) {
  // No position at or beyond Count() is ever in the set: the table's
  // changes mark it out of date, and a rebuild sets only entries.
  const unsigned first = from < 0 ? 0u : unsigned(from);
  if (first >= unsigned(table.Count())) return table.Count();
  const auto& set = TChoosableSet::Bits(table);
  unsigned word = first >> 6;
  uint64_t bits = set[word] >> (first & 63);
  if (bits != 0) return int16_t(first + unsigned(__builtin_ctzll(bits)));
  while (++word < unsigned(TChoosableSet::kWords))
    if (set[word] != 0) return int16_t(word * 64 + unsigned(__builtin_ctzll(set[word])));
  return table.Count();
}

[[gnu::always_inline]] inline int16_t FirstChoosableIn(TSystemTable& table, int16_t from) {
  if (RunSetStale) TChoosableSet::Rebuild(table);
  return FirstInSet(table, from);
}

// ticks: the tick's own and those the timer missed before it.
[[gnu::always_inline]] inline void CountSleepTick(uint32_t ticks = 1) {
  const uint32_t now = DelayClock + ticks;
  DelayClock = now;
  if (WakeKnown && int32_t(now - NextWake) >= 0) MarkRunSetStale();
}

// The last reading of NowMs and what it was computed from: every scheduler
// pass reads the clock, and between two ticks it reads the same value, so
// the division is made once per change.
struct TNowCache {
  int32_t Second = 0;
  int16_t Ticks = 0;
  uint16_t Hz = 0;
  int32_t Now = 0;
};
TNowCache NowCache;

// Whether NowCache.Now is what the clock reads now (the clock runs, and
// nothing it is computed from changed). Interrupts off.
[[gnu::always_inline]] inline bool ReadingFresh() {
  const TNowCache& c = NowCache;
  return TimerHz != 0 && c.Ticks == TicksThisSecond && c.Second == SecondMs && c.Hz == TimerHz;
}

// The clock's reading (NowMsInterruptsOff), with interrupts off.
[[gnu::always_inline]] inline int32_t ClockReading() {
  if (TimerHz == 0) return SecondMs;
  TNowCache& c = NowCache;
  if (!ReadingFresh()) {
    c.Second = SecondMs;
    c.Ticks = TicksThisSecond;
    c.Hz = TimerHz;
    c.Now = WrappingSum(SecondMs, int32_t(TicksThisSecond) * 1000 / TimerHz);
  }
  return c.Now;
}

}  // namespace

// Out of line: rare (a change of the run fields or of the table), and kept
// out of the frames of the tick and the yield that call it.
[[gnu::noinline]] void TChoosableSet::Rebuild(TSystemTable& table) {
  RunSetStale = false;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  auto& set = Bits(table);
  set = {};
  WakeKnown = false;
  const uint32_t now = DelayClock;
  for (int16_t i = 0; i < table.Count(); ++i) {
    const TProcess* p = table.At(i);
    const uint16_t run = p->State & psRunMask;
    if (run == psRestart || (run == psActive && p->LockCount == 0 && p->Delay.LeftAt(now) == 0)) {
      set[i >> 6] |= uint64_t(1) << (i & 63);
    } else if (p->Delay.CountingDown() && int32_t(p->Delay.WakeCount() - now) > 0) {
      const uint32_t wake = p->Delay.WakeCount();
      if (!WakeKnown || int32_t(wake - NextWake) < 0) NextWake = wake;
      WakeKnown = true;
    }
  }
}

int16_t TChoosableSet::FirstUpToDate(const TSystemTable& table, int16_t from) { return FirstInSet(table, from); }
int16_t FirstChoosable(TSystemTable& table, int16_t from) { return FirstChoosableIn(table, from); }
void CountDelayTick() { CountSleepTick(); }

int32_t NowMsInterruptsOff() { return ClockReading(); }

int32_t NowMs() {
  TInterruptsOff off;
  return ClockReading();
}

namespace {

void SwitchOn(TProcess* from, TChoice choice) {
  SwitchContext(from, false, choice.Process, choice.Kind == TChoiceKind::Start);
}

// ScanCount mod ScanTimesLen, carried on from the last pass rather than
// divided afresh: the slot after the last one, unless the count wrapped or
// was set, or the ring changed, since.
struct TRingSlot {
  uint16_t Count = 0;
  int32_t Length = 1;
  int32_t Slot = 0;
};
TRingSlot Ring;

[[gnu::always_inline]] inline int32_t RingSlot(uint16_t count) {
  int32_t slot;
  if (count != 0 && count == uint16_t(Ring.Count + 1) && Ring.Length == ScanTimesLen) {
    slot = Ring.Slot + 1;
    if (slot == ScanTimesLen) slot = 0;
  } else {
    slot = count % ScanTimesLen;
  }
  Ring = {count, ScanTimesLen, slot};
  return slot;
}

// now: the clock's reading, asked only when the ring exists.
[[gnu::always_inline]] inline void RecordScanPass(auto now) {
  const uint16_t count = uint16_t(ScanCount + 1);
  ScanCount = count;
  if (ScanTimes != nullptr) ScanTimes[RingSlot(count)] = now();
}

// Charges ticks to the flow that runs now (the current process, or the UI
// context): the tick's, and in the Pseudo mode the ones the poll finds
// passed while the polling flow ran.
[[gnu::always_inline]] inline void ChargeTicks(uint32_t ticks) {
  TotalTicks += ticks;
  if (CurrentProcess != nullptr)
    CurrentProcess->TicksCharged += ticks;
  else
    MainTicks += ticks;
}

// The overrun penalty: priority 65535, a sleep as long as it was allowed to
// run, the last place in the table. NextIndex is left at the process's old
// index; the caller rescans or re-follows.
void Punish(TProcess* p) {
  const uint16_t old = p->Priority;
  p->TimeLeft = p->TimeLimit;
  p->Priority = kPunishedPriority;
  if (TraceRecording) [[unlikely]]
    trace::Priority(*p, old, true);
  p->Delay = int16_t(p->TimeLimit);
  --NextIndex;
  if (NextIndex < 0 || SystemTable->At(NextIndex) != p) Panic("NextIndex does not follow the current process");
  SystemTable->AtDelete(NextIndex);
  SystemTable->Append(p);
}

}  // namespace

namespace {

// The start of a process waiting to be started, as the choice takes it.
[[gnu::noinline]] TChoice StartChoice(TProcess* p) {
  p->State = psActive;
  p->Delay = 0;
  p->TimeLeft = p->TimeLimit;
  p->LockCount = 0;
  p->SwitchLock = 0;
  if (TraceRecording) [[unlikely]]
    trace::Lifecycle(trace::TKind::Start, *p);
  return {TChoiceKind::Start, p};
}

// The table's set of choosable positions holds exactly the entries the scan
// would stop at (runnable, or waiting to be started), so the first of them
// from NextIndex on is the scan's answer without visiting the others.
// Inline: every Yield makes one.
[[gnu::always_inline]] inline TChoice Choose() {
  TSystemTable* const table = SystemTable;
  if (table == nullptr) return {};
  const int16_t i = FirstChoosableIn(*table, NextIndex);
  if (i >= table->Count()) return {};
  TProcess* p = table->At(i);
  NextIndex = int16_t(i + 1);
  if ((p->State & psRunMask) != psRestart) [[likely]]
    return {TChoiceKind::Resume, p};
  return StartChoice(p);
}

}  // namespace

TChoice ChooseNext() { return Choose(); }

void FollowCurrentProcess() {
  if (CurrentProcess != nullptr && SystemTable != nullptr)
    NextIndex = int16_t(SystemTable->IndexOf(CurrentProcess) + 1);
}

namespace {

bool RunningFlowLocked() {
  const TProcess* p = CurrentProcess;
  return p != nullptr ? p->SwitchLock != 0 : MainSwitchLock != 0;
}

// Counts one tick against the running flow: a process's time limit runs
// down (an overrun is punished), the UI context's slice starts afresh.
// Returns whether the process was punished.
bool CountTick(TProcess* p) {
  if (p == nullptr) {
    SliceCount = SliceTicks;
    return false;
  }
  if (p->TimeLeft > 0) {
    --p->TimeLeft;
    return false;
  }
  Punish(p);
  return true;
}

// The entry ChooseNext would pick from the top of the table, without
// changing anything.
const TProcess* FirstChoice() {
  if (SystemTable == nullptr) return nullptr;
  const int16_t i = FirstChoosableIn(*SystemTable, 0);
  return i < SystemTable->Count() ? SystemTable->At(i) : nullptr;
}

// Whether a tick that may switch would leave the running flow running: no
// overrun to punish, no slice for the UI context, and the flow is the
// choice. Such a tick switches nothing and so is safe anywhere.
bool TickKeepsRunningFlow() {
  const TProcess* p = CurrentProcess;
  if (p == nullptr) return SliceTicks == 0 || FirstChoice() == nullptr;
  return p->TimeLeft > 0 && SliceCount > 0 && FirstChoice() == p && (p->State & psRunMask) == psActive;
}

// Steps 6 to 10 of a tick that may switch: record the pass, count the tick
// against the running process unless a deferred tick already did, rescan
// from the top. why: what made the switch, for the trace.
void TickSwitch(bool counted, trace::TWhy why) {
  SwitchDue = false;
  DueTickCounted = false;
  TProcess* p = CurrentProcess;
  RecordScanPass(&ClockReading);
  if (!counted && CountTick(p)) why = trace::TWhy::Punish;
  NextIndex = 0;
  TChoice choice;
  if (SliceCount == 0) {
    SliceCount = SliceTicks;
  } else {
    --SliceCount;
    choice = ChooseNext();
  }
  if (choice.Kind == TChoiceKind::None) SliceCount = SliceTicks;
  if (TraceRecording) [[unlikely]]
    trace::Switch(p, choice.Process, choice.Kind == TChoiceKind::Start, why);
  // The tick keeps the resume's contracts itself (interrupts off, p the
  // running process): it switches without the checks an outside caller
  // of the switch gets.
  if (choice.Kind == TChoiceKind::Start) return SwitchOn(p, choice);
  ResumeContext(p, choice.Process);
}

}  // namespace

QUORIN_SWITCH_SECTION TTickAnswer MayTickSwitch(TFlowPlace place, bool busyHeld, bool switchLocked) {
  if (place == TFlowPlace::Handler) return TTickAnswer::Hold;
  if (switchLocked) return TTickAnswer::Refuse;
  if (busyHeld || place == TFlowPlace::Foreign) return TTickAnswer::Defer;
  return TTickAnswer::Switch;
}

// Pre-emption is deferred, never dropped: a tick that may not switch leaves
// its switch due, and the first moment that may switch makes it. Without
// that a flow that spends most of its time in locked sections or in the
// runtime library would keep the processor for many ticks beyond its turn,
// and everything it keeps waiting (input, sleepers at higher priority) would
// run late.
void TimerTick() {
  TMachine& m = Machine();
  // The ticks this interrupt stands for: itself and those the timer could
  // not deliver before it (the program did not run), so that the clock and
  // the sleepers keep the time that passed. Up to a second's worth: after a
  // longer stand-still the clock takes the real-time clock's word at its
  // next second (TrackSecond).
  const uint32_t ticks = 1 + std::min<uint32_t>(m.MissedTicks(), TimerHz);
  // Charged before the decision, whatever it answers: the load counts where
  // the processor went, not what the tick may do.
  if (SwitchMode != smPseudo) ChargeTicks(ticks);
  if (SavedTimerHandler != nullptr) SavedTimerHandler();
  CountSleepTick(ticks);
  TicksThisSecond = int16_t(std::min<int32_t>(TicksThisSecond + int32_t(ticks), INT16_MAX));
  if (TraceRecording) [[unlikely]]
    trace::SleepsRunOut(ticks);
  TTickAnswer answer = MayTickSwitch(m.InterruptedPlace(), m.BusyHeld(), RunningFlowLocked());
  // Own code that foreign code called back is foreign: asked only of a tick
  // that would switch away from it.
  if (answer == TTickAnswer::Switch && !TickKeepsRunningFlow() && m.CalledFromForeign()) answer = TTickAnswer::Defer;
  if (TraceRecording) [[unlikely]]
    trace::Tick(uint8_t(answer), ticks);
  switch (answer) {
    case TTickAnswer::Switch: TickSwitch(false, trace::TWhy::Tick); return;
    case TTickAnswer::Refuse:
      // Ticks under the lock are not counted: nor is this one when giving
      // the lock up makes its switch.
      SwitchDue = true;
      DueTickCounted = true;
      return;
    case TTickAnswer::Defer:
      if (!m.BusyHeld() && TickKeepsRunningFlow()) {
        TickSwitch(false, trace::TWhy::Tick);
        return;
      }
      // The flow keeps the processor only until it is safe to switch, and
      // the tick counts against it meanwhile, so a hog in the runtime
      // library is punished like any other.
      if (CountTick(CurrentProcess)) FollowCurrentProcess();
      SwitchDue = true;
      DueTickCounted = true;
      m.ArmRetry();
      return;
    case TTickAnswer::Hold: return;
  }
}

void TakeDueSwitch() {
  if (!SwitchDue) return;
  if (MayTickSwitch(TFlowPlace::Safe, Machine().BusyHeld(), RunningFlowLocked()) == TTickAnswer::Switch)
    TickSwitch(DueTickCounted, trace::TWhy::Unlock);
}

void RetryTick() {
  if (!SwitchDue) return;
  TMachine& m = Machine();
  TTickAnswer answer = MayTickSwitch(m.InterruptedPlace(), m.BusyHeld(), RunningFlowLocked());
  if (answer == TTickAnswer::Switch && m.CalledFromForeign()) answer = TTickAnswer::Defer;
  switch (answer) {
    case TTickAnswer::Switch: TickSwitch(DueTickCounted, trace::TWhy::Deferred); return;
    case TTickAnswer::Defer:
    case TTickAnswer::Hold: m.ArmRetry(); return;
    case TTickAnswer::Refuse: return;  // giving the lock up makes the switch
  }
}

namespace {

// The yield's bookkeeping of the flow that leaves, p: every choice made
// here is a fresh one, the running process's time limit starts afresh (the
// UI context: its slice, and a scan pass recorded at the reading now()).
[[gnu::always_inline]] inline void StartYieldTurn(TProcess* p, auto now) {
  SwitchDue = false;
  DueTickCounted = false;
  if (p != nullptr) {
    p->TimeLeft = p->TimeLimit;
  } else {
    SliceCount = SliceTicks;
    RecordScanPass(now);
    NextIndex = 0;
  }
}

// The yield's work before its choice: a tick that fell since the last poll
// is taken, then the bookkeeping.
[[gnu::always_inline]] inline TChoice YieldChoice(TMachine& m) {
  // PollTick's own first test, made here so that a Yield between ticks
  // costs no call.
  if (uint8_t(m.BiosTicks()) != LastTickByte) [[unlikely]]
    PollTick();
  StartYieldTurn(CurrentProcess, &ClockReading);
  return Choose();
}

}  // namespace

// The yield entry, which anyone may call through the vector: its switch
// checks every contract of its caller.
void YieldEntry() {
  const TChoice choice = YieldChoice(Machine());
  if (TraceRecording) [[unlikely]]
    trace::YieldSwitch(CurrentProcess, choice.Process, choice.Kind == TChoiceKind::Start);
  SwitchOn(CurrentProcess, choice);
}

void TracedYieldEntry() { YieldEntry(); }

void FollowTraceInYieldVector() {
  if (!KernelRunning()) return;
  TMachine& m = Machine();
  const THandler entry = m.GetVector(TVector::Yield);
  if (entry == &YieldEntry || entry == &TracedYieldEntry)
    m.SetVector(TVector::Yield, TraceRecording ? &TracedYieldEntry : &YieldEntry);
}

void DispatchNextEntry() {
  SwitchDue = false;
  DueTickCounted = false;
  const TChoice choice = ChooseNext();
  if (choice.Kind == TChoiceKind::None) SliceCount = SliceTicks;
  if (TraceRecording) [[unlikely]]
    trace::EndedSwitch(choice.Process, choice.Kind == TChoiceKind::Start);
  SwitchContext(nullptr, true, choice.Process, choice.Kind == TChoiceKind::Start);
}

// Yield: software interrupt 81h. While its vector holds this kernel's own
// entry, the entry's work is done here, with no indirect call and no second
// look at contracts this code keeps itself; any other handler is called
// through the vector, as the interrupt would. A switch to a flow to resume
// is made by QuorinYieldSwitch (the architecture's context_yield.S), entered by a
// tail jump so that the resumed flow goes back to its caller by a jump (see
// there); the sanitizer's build uses the balanced switch, which tells the
// sanitizer of the change of stacks. Every routine here ends in a tail
// call or returns without having switched.

namespace {

using yield_switch::TYieldKeep;

// Turns interrupts back on and takes the ticks held meanwhile.
[[gnu::noinline]] void EnableAndRunOn(TMachine& m) { m.EnableInterrupts(); }

// A start, made through the balanced switch.
[[gnu::noinline]] void YieldToStart(TMachine& m, bool was, TChoice choice) {
  SwitchOn(CurrentProcess, choice);
  m.RestoreInterrupts(was);
}

[[gnu::noinline]] void YieldToStartOf(TMachine& m, bool was, TProcess* p) { YieldToStart(m, was, StartChoice(p)); }

// A resume through the balanced switch, which returns when this flow is
// resumed.
[[gnu::noinline]] void YieldByBalancedSwitch(TMachine& m, bool was, TProcess* from, TProcess* to) {
  ResumeContext(from, to);
  m.RestoreInterrupts(was);
}

// The switch the choice asks for, or none (the choice is the flow itself).
[[gnu::always_inline]] inline void YieldTo(TMachine& m, bool was, TChoice choice) {
  using namespace switch_state;
  if (choice.Kind == TChoiceKind::Start) [[unlikely]]
    return YieldToStart(m, was, choice);
  TProcess* const from = CurrentProcess;
  TProcess* const to = choice.Process;
#if defined(QUORIN_ASAN)
  constexpr bool kBalanced = true;
#else
  constexpr bool kBalanced = false;
#endif
  // The yield's switch leaves out what a switch from inside a tick's
  // handler, or after a process destroyed itself, must do at its end.
  if (kBalanced || TickSignalClosed != 0 || DeferredStack.Allocated()) [[unlikely]]
    return YieldByBalancedSwitch(m, was, from, to);
  if (to != nullptr && to->SavedSP == nullptr && to != from) [[unlikely]]
    Panic(kResumingUnstarted);
  CurrentProcess = to;
  if (to == from) [[unlikely]] {
    if (was) return EnableAndRunOn(m);
    return;
  }
  return QuorinYieldSwitch(from != nullptr ? &from->SavedSP : &MainContext, to != nullptr ? to->SavedSP : MainContext,
                           RecordPlace->Caught, yield_switch::UncaughtAndErrno(RecordPlace->Uncaught, *ErrnoPlace),
                           yield_switch::KeepFlags(was, false), &m.InterruptLine());
}

// Every case of the yield with interrupts just turned off (was: before):
// a replaced vector (also while the trace records), a tick to poll, the UI
// context, a table to rebuild.
[[gnu::noinline]] void YieldFromAnyCase(TMachine& m, bool was) {
  // The flow holds the guard of an initialisation: the next flow to reach
  // it would wait for ever on its own thread, or abort.
  if (detail::OnceDepth != 0 && SystemTable != nullptr) [[unlikely]]
    FatalStop("Quorin kernel: a flow gave up the processor (Yield, Sleep or a wait) inside a local static's "
              "initialisation or a once-routine; build such objects before the kernel starts, or without waiting",
              "");
  if (m.GetVector(TVector::Yield) != &YieldEntry) [[unlikely]] {
    m.GetVector(TVector::Yield)();
    m.RestoreInterrupts(was);
    return;
  }
  const TChoice choice = YieldChoice(m);
  if (TraceRecording) [[unlikely]]
    trace::YieldSwitch(CurrentProcess, choice.Process, choice.Kind == TChoiceKind::Start);
  return YieldTo(m, was, choice);
}

// The same from the yield's first step.
[[gnu::noinline]] void YieldFromAnyCase() {
  TMachine& m = Machine();
  return YieldFromAnyCase(m, m.EnterInterrupt());
}

}  // namespace

// The common case inline: no tick fell since the last poll, the choosable
// set is up to date (and for the UI context, whose yield records a scan
// pass, the clock's reading is cached). It calls nothing before its tail
// jump, so it saves no registers.
void Yield() {
  if (detail::ActiveMachine == nullptr) [[unlikely]]
    return YieldFromAnyCase();
  TMachine& m = *detail::ActiveMachine;
  const bool was = m.EnterInterrupt();
  TProcess* const p = CurrentProcess;
  TSystemTable* const table = SystemTable;
  if (m.GetVector(TVector::Yield) != &YieldEntry || uint8_t(m.BiosTicks()) != LastTickByte || table == nullptr ||
      RunSetStale || detail::OnceDepth != 0 || (p == nullptr && !ReadingFresh())) [[unlikely]]
    return YieldFromAnyCase(m, was);
  StartYieldTurn(p, [] { return NowCache.Now; });
  // Choose's steps, on a set known to be up to date (nothing changes it
  // while interrupts are off), with a start out of line.
  const int16_t i = FirstInSet(*table, NextIndex);
  TChoice choice;
  if (i < table->Count()) {
    TProcess* const next = table->At(i);
    NextIndex = int16_t(i + 1);
    if ((next->State & psRunMask) == psRestart) [[unlikely]]
      return YieldToStartOf(m, was, next);
    choice = {TChoiceKind::Resume, next};
  }
  return YieldTo(m, was, choice);
}

extern "C" void QuorinYieldResumed(TYieldKeep* keep) {
  using namespace switch_state;
  FinishSwitch(nullptr);
  ReopenTickSignal(keep->Closed);
  *RecordPlace = TExceptionRecord{keep->Caught, keep->Uncaught};
  *ErrnoPlace = keep->Errno;
  Machine().RestoreInterrupts(keep->WasEnabled);
}

extern "C" void QuorinYieldTakeHeld() {
  // errno is the resumed flow's already: the held tick's switches keep it.
  Machine().EnableInterrupts();
}

void DispatchNext() {
  Machine().Interrupt(TVector::Dispatch);
  Panic("DispatchNext came back");
}

void PollTick() {
  const uint8_t now = uint8_t(Machine().BiosTicks());
  if (now == LastTickByte) return;
  if (SwitchMode == smPseudo) {
    // Nothing pre-empts in this mode: the ticks since the last poll all
    // fell while the polling flow had the processor.
    ChargeTicks(uint8_t(now - LastTickByte));
    CountSleepTick();
    ++TicksThisSecond;
    if (TraceRecording) [[unlikely]] {
      trace::SleepsRunOut(1);
      trace::Tick(trace::kPolled, 1);
    }
  }
  TrackSecond();
  LastTickByte = uint8_t(Machine().BiosTicks());
}

void KernelIdle() {
  if (SwitchMode == smReal) {
    TInterruptsOff off;
    PollTick();
  } else {
    Yield();
  }
}

int32_t GetScanRate() {
  TInterruptsOff off;
  if (ScanTimes == nullptr) return 0;
  const int32_t i = ScanCount % ScanTimesLen;
  const int32_t j = (i + 1) % ScanTimesLen;
  int32_t span = WrappingDifference(ScanTimes[i], ScanTimes[j]);
  if (span == 0) span = 1000;
  return (ScanTimesLen - 1) * 1000 / span;
}

uint16_t GetSwitchMode() { return SwitchMode; }

bool KernelHalt(int fd) { return Machine().Halt(fd); }

}  // namespace quorin
