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
// The tick that left the switch due was already counted against the flow.
extern bool DueTickCounted;

namespace yield_switch {

// What a yielding flow keeps across its switch, in its own frame: filled by
// QuorinYieldBegin as the flow leaves, read by Resumed when it runs again.
struct TYieldKeep {
  void* Caught;        // the C++ runtime's exception record
  unsigned Uncaught;
  int Errno;
  void* FakeStack;     // the sanitizer's, in its build
  bool WasEnabled;     // interrupts before the yield
  bool Switched;       // the flow left through this switch (else it ran on)
  bool Closed;         // the tick's signal was closed when it left
};

// The post-switch work of a flow resumed after its yield, interrupts still
// off: the sanitizer's and the tick signal's end of the switch, errno and
// the exception record put back, interrupts restored.
void Resumed(TYieldKeep& keep);

}  // namespace yield_switch

extern "C" {
// The yield's switch (context_yield_x86_64.S). Entered by a jump, with the
// resume address pushed on the stack and the keep in %rdi; never called.
void QuorinYield();
}

// Gives up the processor. A process returns when it is chosen again; the UI
// context when the processes have had their turn.
//
// The switch is entered without a call and the flow resumed by an indirect
// jump to the label after it, so that no return crosses from one flow to
// another: the processor's return-address predictions stay in step with
// each flow's own calls, and the resume target is predicted from the
// history of that jump. The code here steps over the red zone, pushes the
// label as a return address and jumps to the entry, which does a balanced
// call of the bookkeeping and then saves a frame of the switch routine's
// layout with that label in it, so any switch can resume it.
//
// Everything a call may change is declared clobbered (the System V
// caller-saved registers, the x87 stack, the flags, memory); the direction
// flag stays clear, as at a call. The jump carries no call-frame
// information of the compiler's: the entry describes its own frame, so a
// backtrace taken inside the switch shows the entry and then the yielding
// function at the label, the step over the red zone undone.
inline void Yield() {
  yield_switch::TYieldKeep keep;
  yield_switch::TYieldKeep* at = &keep;
  asm volatile(
      "lea -128(%%rsp), %%rsp\n\t"
      "lea 1f(%%rip), %%rax\n\t"
      "push %%rax\n\t"
      "jmp QuorinYield@PLT\n"
      "1:\n\t"
      "lea 128(%%rsp), %%rsp"
      : "+D"(at)
      :
      : "rax", "rcx", "rdx", "rsi", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5",
        "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15",
#if defined(__AVX512F__)
        "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26",
        "xmm27", "xmm28", "xmm29", "xmm30", "xmm31", "k1", "k2", "k3", "k4", "k5", "k6", "k7",
#endif
        "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc", "memory");
  yield_switch::Resumed(keep);
}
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
