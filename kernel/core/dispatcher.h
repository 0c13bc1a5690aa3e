#pragma once
// The inside of the dispatcher: its state and its entries. The three
// entries run with interrupts off: TimerTick (the tick, vectors 08h and
// 80h), the yield entry (81h) and the dispatch entry (82h).
#include <cstdint>

#include "kernel/dispatcher.h"
#include "kernel/machine/machine.h"

namespace quorin {

using detail::CurrentProcess;
using detail::MainSwitchLock;
using detail::SwitchDue;

// Dispatcher state, set up by KernelInit; read and written with interrupts
// off.
// The table index where the next choice starts looking: the current
// process's index + 1 while a process runs, 0 after the UI context's turn.
extern int16_t NextIndex;
// The ticks processes get in a row before a tick gives the UI context its
// turn, and SliceCount the ones left of them.
extern uint16_t SliceTicks;
extern uint16_t SliceCount;
// Scheduler passes (choices made at a tick or at the UI context's Yield),
// wrapping, and a ring of ScanTimesLen NowMs stamps, one per pass, that
// GetScanRate turns into passes per second.
extern uint16_t ScanCount;
extern int32_t* ScanTimes;
extern int32_t ScanTimesLen;
// The low byte of the BIOS tick count at the last poll: a Yield or a poll
// that sees another value takes the ticks since (PollTick).
extern uint8_t LastTickByte;
// smPseudo, smReal or smForce.
extern uint16_t SwitchMode;
// The tick that left the switch due (SwitchDue) was already counted against
// the flow, or was refused under the switch lock and so is not counted at
// all.
extern bool DueTickCounted;

// The tick entry (runs with interrupts off, from the timer interrupt). What
// it may do is MayTickSwitch's answer (kernel/machine/tick_decision.h).
void TimerTick();
// Makes the switch a refused tick left due (SwitchDue), as that tick would
// have: called by UnlockSwitch, interrupts off, when the caller's count fell
// to 0 with interrupts enabled before, so the caller is at a point where
// switching is safe. Does nothing when no switch is due or the machine's
// busy count is raised.
void TakeDueSwitch();
// The retry entry (the machine's retry interrupt, armed by a deferred tick):
// makes the due switch when the interrupted flow now stands where it may
// switch, else asks for another retry.
void RetryTick();
enum class TTickAnswer : uint8_t {
  Switch,  // the tick may switch right here
  // Count the tick against the running flow (its time limit runs on) and
  // leave its switch due: it is made at the first moment that answers Switch.
  // (A tick whose choice would be the running flow itself switches nothing;
  // the dispatcher carries it out at once.)
  Defer,
  // The flow holds its switch lock: the tick is not counted against it, and
  // the switch is due when the lock is given up.
  Refuse,
  Hold,  // the tick switches nothing and counts nothing against the flow
};

// The decision. place: where the flow stood; busyHeld: the machine's busy
// count or held busy word is raised; switchLocked: the running flow (process
// or UI context) holds its switch lock. The handler path always holds; the
// switch lock comes next (ticks under it are never counted); foreign code
// and a raised busy count defer; everything else switches.
TTickAnswer MayTickSwitch(TFlowPlace place, bool busyHeld, bool switchLocked);

// The machine's frame hook (TMachine::SetFrameHook): notes on the running
// process's stack where a timer signal's frames lie, and answers the bottom
// of the running flow's stack (RunningFlowBase).
uintptr_t NoteTickFrame(uintptr_t sp, const void* handlerFrame);
// The bottom of the running flow's stack: its process's stack top, or where
// the UI context entered the kernel (SetMainFlowBase, from KernelInit). The
// machine's flow base finder (TMachine::SetFlowBaseFinder).
uintptr_t RunningFlowBase();
void SetMainFlowBase(uintptr_t base);
// The yield and dispatch entries behind Yield and DispatchNext.
void YieldEntry();
void DispatchNextEntry();
// The yield entry while the schedule's trace records: YieldEntry, reached
// through the vector. The inline Yield does the entry's work itself only
// while the vector holds YieldEntry, so with this one there it takes the
// vector's course, which records, and needs no test of its own.
void TracedYieldEntry();
// The yield entry for the trace's state: puts TracedYieldEntry or
// YieldEntry in the yield vector while the kernel runs and the vector
// holds either. Interrupts off.
void FollowTraceInYieldVector();

// What a choice found: a process to resume or to start, or none (the UI
// context runs).
enum class TChoiceKind : uint8_t { None, Resume, Start };
struct TChoice {
  TChoiceKind Kind = TChoiceKind::None;
  TProcess* Process = nullptr;
};
// The first runnable or restarting entry from NextIndex on. Interrupts off.
TChoice ChooseNext();

// Re-establishes NextIndex as the current process's index + 1 (nothing in
// the UI context). Every change of the table's order made while a process
// is current ends with it. Interrupts off or the switch lock held.
void FollowCurrentProcess();

// Counts a tick per observed change of the BIOS tick count (Pseudo mode)
// and keeps the kernel clock in step. Interrupts off.
void PollTick();

}  // namespace quorin
