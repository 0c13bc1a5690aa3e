#pragma once
// The dispatcher: which context runs next, at every switching point. Its
// three entries run with interrupts off: TimerTick (the tick, vectors 08h
// and 80h), the yield entry (81h) and the dispatch entry (82h).
#include <cstdint>

#include "kernel/process.h"

namespace quorin {

// Switching modes.
constexpr uint16_t smPseudo = 0;  // no pre-emption; ticks counted by polling
constexpr uint16_t smReal = 1;    // pre-emptive; the idle UI context keeps the processor
constexpr uint16_t smForce = 2;   // pre-emptive; the idle UI context yields

// Dispatcher state, set up by KernelInit.
extern TProcess* CurrentProcess;  // nullptr: the UI context runs
extern int16_t NextIndex;         // table index where the next scan starts
extern void* MainContext;         // saved context of the UI context
extern uint16_t SliceTicks;       // ticks given to processes before the UI context gets one
extern uint16_t SliceCount;
extern uint16_t ScanCount;        // scheduler passes, wrapping
extern int32_t* ScanTimes;        // ring of NowMs stamps, one per pass
extern int32_t ScanTimesLen;
extern uint8_t LastTickByte;
extern uint16_t SwitchMode;
// A tick could not switch (the running flow held its switch lock, or stood
// in foreign code) and switched nothing; the switch it would have made is
// due at the first moment that may switch: a later tick, a retry, or the
// giving up of the lock.
extern bool SwitchDue;
// The tick that left the switch due was already counted against the flow,
// or was refused under the switch lock and so is not counted at all.
extern bool DueTickCounted;

// Gives up the processor. A process returns when it is chosen again; the UI
// context when the processes have had their turn.
void Yield();
// Passes control to the next choice without saving the caller, which no
// longer exists. Never returns. Used by Delete of the current process.
[[noreturn]] void DispatchNext();

// The tick entry (runs with interrupts off, from the timer interrupt). What
// it may do is MayTickSwitch's answer (kernel/tick_decision.h).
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
// The yield and dispatch entries behind Yield and DispatchNext.
void YieldEntry();
void DispatchNextEntry();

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
// The UI context's idle step: Yield in the Pseudo and Force modes, PollTick
// in the Real mode.
void KernelIdle();
// Scheduler passes per second over the scan ring.
int32_t GetScanRate();
uint16_t GetSwitchMode();

// The UI context's idle halt: waits for the next tick or until fd is
// readable (-1: tick only), never longer than one tick. True when it saw
// fd readable, hung up or in error.
bool KernelHalt(int fd);

}  // namespace quorin
