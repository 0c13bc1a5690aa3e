#pragma once
// The machine the kernel runs on: interrupt flag, interrupt vectors, interval
// timer, BIOS tick count, DOS busy word, real-time clock, DOS date and time,
// heap figures, speaker, Windows and mouse answers, idle halt.
//
// The kernel reaches the machine only through TMachine. Two machines exist:
// the POSIX machine (PosixMachine() below), which programs use, and
// TSimMachine (machine_sim.h), whose time and answers a test controls. What every machine
// shares (the interrupt flag with its pending tick, the vector table, the
// BIOS tick count and the DOS clock derived from it) lives here, so that
// both behave the same and the hot paths need no virtual call.
#include <atomic>
#include <csignal>
#include <cstdint>

#include "kernel/calendar.h"
#include "kernel/detail/inline_state.h"

namespace quorin {

// Where the interrupted flow stood.
enum class TFlowPlace : uint8_t {
  // The program's own code, a reentrant runtime routine (memory, string,
  // maths) called straight from it, or the idle halt.
  Safe,
  // Any other code outside the program: it may hold a lock or be halfway
  // through a change of shared state.
  Foreign,
  // The tick's own handler path and the switch routines, or the inside of
  // another signal handler (its blocked signals and its stack belong to
  // that moment, not to the flow).
  Handler,
};

// Interrupt vectors the kernel takes over: the timer interrupt (08h) and the
// software interrupts 80h (tick), 81h (yield) and 82h (dispatch).
enum class TVector : uint8_t { Timer = 0, SoftTick = 1, Yield = 2, Dispatch = 3 };
constexpr int kVectorCount = 4;
using THandler = void (*)();

constexpr uint32_t kTimerInputHz = 1193180;  // interval timer input clock
constexpr uint16_t kStandardDivisor = 0;     // 0 means 65536: about 18.2 Hz

// Real-time clock readings; a reading taken during an update must be
// taken again. Microsecond: how far into the second the time was read.
struct TRtcTime {
  TClockTime Time;
  bool UpdateInProgress = false;
  uint32_t Microsecond = 0;
};
struct TRtcDate {
  TClockDate Date;
  bool UpdateInProgress = false;
};

// Finds the name of the process whose stack holds a faulting address or
// stack pointer; nullptr when none does. Must be async-signal-safe.
using TFaultLocator = const char* (*)(const void* faultAddress, const void* stackPointer);

class TMachine {
 public:
  TMachine();
  virtual ~TMachine() = default;
  TMachine(const TMachine&) = delete;
  TMachine& operator=(const TMachine&) = delete;

  // Prepares the machine for the kernel (idempotent): starts the interval
  // timer at the standard rate and takes the clocks from the host.
  virtual void Open() = 0;

  // --- Interrupt flag. A timer interrupt raised while interrupts are off is
  // held pending and delivered the moment they are enabled again. ---
  // The flag and the held tick side by side, for the yield's switch, which
  // turns interrupts on in the flow it resumes (offsets in yield_frame.h).
  struct TInterruptLine {
    volatile std::sig_atomic_t Enabled = 1;
    volatile std::sig_atomic_t Pending = 0;
  };
  TInterruptLine& InterruptLine() { return Line_; }
  bool InterruptsEnabled() const { return Line_.Enabled != 0; }
  // Disables interrupts; returns whether they were enabled.
  bool DisableInterrupts() {
    const bool was = Line_.Enabled != 0;
    Line_.Enabled = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return was;
  }
  void RestoreInterrupts(bool wasEnabled) {
    if (wasEnabled) EnableInterrupts();
  }
  // A held tick is delivered as interrupting the caller, which runs the
  // program's own code. (The tick's own handler path re-enables through
  // EnableInterruptsAt, in the section quorin_switch.)
  void EnableInterrupts() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    Line_.Enabled = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    while (Line_.Pending != 0) DeliverPending(TFlowPlace::Safe);
  }

  // --- Interrupt vectors. ---
  THandler GetVector(TVector v) const { return Vectors_[int(v)]; }
  void SetVector(TVector v, THandler h) { Vectors_[int(v)] = h; }
  // A software interrupt: calls the vector with interrupts off and restores
  // the caller's interrupt state afterwards.
  void Interrupt(TVector v) {
    const bool was = EnterInterrupt();
    Vectors_[int(v)]();
    RestoreInterrupts(was);
  }
  // The two halves around a software interrupt's handler, for a caller that
  // runs the handler itself when the vector holds the one it knows: the
  // first disables interrupts, marks this machine as the interrupting one
  // and the interrupted flow as standing in own code, and returns whether
  // interrupts were enabled; RestoreInterrupts(that) is the second.
  bool EnterInterrupt() {
    const bool was = DisableInterrupts();
    Interrupting_ = this;
    Place_ = TFlowPlace::Safe;
    Missed_ = 0;
    return was;
  }
  // The timer's interrupt line; place: where the interrupted flow stood. A
  // tick that comes while interrupts are off is held and delivered when they
  // come on again, as interrupting the flow that enables them: at the tail of
  // a tick's own handler, that is the flow the tick interrupted. missed:
  // the ticks the timer could not deliver before this one (the program did
  // not run); a tick that comes while one is held already is missed too.
  // The interrupt that is delivered counts them all.
  void TimerInterrupt(TFlowPlace place, uint32_t missed = 0);
  // The ticks missed before the timer interrupt in progress (0 for a
  // software interrupt).
  uint32_t MissedTicks() const { return Missed_; }
  // A retry: the machine was asked (ArmRetry) to look again shortly whether
  // the switch a deferred tick left due can be made. Runs the retry handler
  // with interrupts off; dropped while they are off. It is no tick: nothing
  // is counted.
  void RetryInterrupt(TFlowPlace place);
  void SetRetryHandler(THandler h) { RetryHandler_ = h; }
  // Asks for one retry interrupt in a short while (the POSIX machine: a
  // one-shot timer of kRetryPeriodNs; the simulated machine records it).
  virtual void ArmRetry() = 0;
  // Where the flow that the interrupt in progress interrupted stood.
  TFlowPlace InterruptedPlace() const { return Place_; }
  // Called for every signal of the machine's timers, held or not, with the
  // stack pointer it interrupted and its handler's frame: the signal's frame
  // lies between the two, on the running flow's stack. Answers the bottom of
  // the running flow's stack, as the flow base finder below would, so that
  // one call into the kernel serves the signal. Must be async-signal-safe.
  using TFrameHook = uintptr_t (*)(uintptr_t sp, const void* handlerFrame);
  void SetFrameHook(TFrameHook h) { FrameHook_ = h; }
  // Whether own code that the interrupt in progress stopped was called back
  // by foreign code that may hold a lock: asked only when a tick or retry
  // would switch. False outside an interrupt of the running flow (it called
  // the kernel itself) and on machines that cannot tell.
  virtual bool CalledFromForeign() { return false; }
  // The bottom of the running flow's stack, for the walk behind
  // CalledFromForeign: the kernel tells how to find it (its process's stack
  // top, or where the UI context entered the kernel). Must be
  // async-signal-safe.
  using TFlowBaseFinder = uintptr_t (*)();
  void SetFlowBaseFinder(TFlowBaseFinder finder) { FlowBase_ = finder; }

  // --- Interval timer channel 0. ---
  void SetTimerDivisor(uint16_t divisor);
  uint16_t TimerDivisor() const { return Divisor_; }

  // --- BIOS: tick count advanced by the BIOS timer handler, the initial
  // timer vector. ---
  uint32_t BiosTicks() const { return BiosTickCount_; }
  // Advances the tick count of the machine whose interrupt is being
  // delivered, whichever machine the kernel uses.
  static void BiosTimerHandler();

  // --- DOS busy word: non-zero while the interrupted flow must not be
  // switched (it stood outside safe code, a busy count is raised, or a test
  // holds a value). Whether a tick switches is the kernel's decision. ---
  uint16_t DosBusy() const {
    return uint16_t(HeldBusy_ | (Place_ != TFlowPlace::Safe ? 0x0001 : 0) |
                    (BusyCount_ != 0 || detail::OnceDepth != 0 ? 0x0100 : 0));
  }
  // True while a busy count, a held busy word or an initialisation in
  // progress (detail::OnceDepth) says no switch may happen, whatever flow
  // was last interrupted.
  bool BusyHeld() const { return HeldBusy_ != 0 || BusyCount_ != 0 || detail::OnceDepth != 0; }
  // Brackets code that the tick must never switch away from (nestable).
  void BeginBusy() { BusyCount_ = BusyCount_ + 1; }
  void EndBusy() {
    if (BusyCount_ > 0) BusyCount_ = BusyCount_ - 1;
  }

  // --- Real-time clock: local time of day and date, lock-free. ---
  virtual TRtcTime ReadRtcTime() = 0;
  virtual TRtcDate ReadRtcDate() = 0;

  // --- DOS date and time: a software clock advanced by the BIOS tick count
  // at the standard rate's pace, so it runs fast while the timer is
  // reprogrammed; setting it re-bases it. ---
  void SetDosTime(TClockTime t, uint8_t hundredths);
  void SetDosDate(TClockDate d);
  TClockTime DosTime() const;
  TClockDate DosDate() const;

  // --- Host answers. ---
  virtual bool WindowsEnhanced() = 0;
  virtual bool ResetMouse() = 0;

  // --- PC speaker; the tone in force is always observable (0: off). ---
  void SpeakerOn(uint16_t hz);
  void SpeakerOff();
  uint16_t SpeakerTone() const { return Tone_; }

  // --- Heap figures in bytes. ---
  virtual uint32_t HeapFree() = 0;
  virtual uint32_t HeapLargestBlock() = 0;

  // The processor time of the program's flows so far, in nanoseconds: it
  // advances only while this program runs on the processor (not while the
  // host runs others), whichever of its processes that is. Never yields.
  virtual uint64_t ProcessorNs();

  // Counts the iterations of a loop that re-reads the BIOS tick count over
  // one standard tick (the machine's speed measure).
  virtual uint32_t CountTickLoop() = 0;

  // Idle halt: waits until the next tick or until fd is readable (fd -1:
  // the tick only), never longer than one tick. Call with interrupts
  // enabled; a tick that lands meanwhile may switch away from the caller.
  // True when the wait saw fd readable, hung up or in error (so a caller
  // learns of input without asking again); false after a tick or time-out.
  virtual bool Halt(int wakeFd) = 0;

  // The stack-overflow reporter asks this who owns a faulting stack.
  void SetFaultLocator(TFaultLocator locator) { Locator_ = locator; }

 protected:
  virtual void ProgramTimer(uint16_t divisor) = 0;
  virtual void SoundSpeaker(uint16_t hz) = 0;  // 0: silence
  void AdvanceBiosTick();
  void SetHeldBusy(uint16_t word) { HeldBusy_ = word; }
  TFaultLocator Locator_ = nullptr;
  TFlowBaseFinder FlowBase_ = nullptr;

 protected:
  // Entry points of the interrupt path the machine runs before interrupts
  // go off and after they come on again (the POSIX machine keeps them in the
  // section its ticks never switch in).
  static int InterruptPathCode(const void** out, int room);
  void EnableInterruptsAt(TFlowPlace place);
  void DeliverPending(TFlowPlace place);
  TFrameHook FrameHook_ = nullptr;

 private:
  // The machine whose interrupt runs (the BIOS handler advances its count).
  static TMachine* volatile Interrupting_;

  TInterruptLine Line_;
  volatile TFlowPlace Place_ = TFlowPlace::Safe;
  volatile uint32_t Missed_ = 0;         // of the interrupt in progress
  volatile uint32_t PendingMissed_ = 0;  // of the held tick
  THandler RetryHandler_ = nullptr;
  volatile uint32_t BiosTickCount_ = 0;
  volatile uint32_t BusyCount_ = 0;
  uint16_t HeldBusy_ = 0;
  uint16_t Divisor_ = kStandardDivisor;
  uint16_t Tone_ = 0;
  THandler Vectors_[kVectorCount];
  // DOS clock base: a moment given as a day number and milliseconds of the
  // day, and the BIOS tick count at that moment.
  int32_t DosBaseDay_ = 0;
  int32_t DosBaseMs_ = 0;
  uint32_t DosBaseTicks_ = 0;
};

// The machine the kernel uses. UseMachine selects it before KernelInit; when
// none was selected KernelInit takes the POSIX machine.
void UseMachine(TMachine& machine);
TMachine& DefaultMachine();  // selects the POSIX machine
// The machine in use (the POSIX machine when none was selected).
inline TMachine& Machine() {
  return detail::ActiveMachine != nullptr ? *detail::ActiveMachine : DefaultMachine();
}

// The POSIX machine, the one programs run on (see machine_posix.h in the
// kernel's sources).
TMachine& PosixMachine();
// The POSIX machine's mouse answer (ResetMouse) comes from the user
// interface layer, which knows the terminal: it installs a probe; without
// one there is no mouse.
void SetMouseProbe(bool (*probe)());
// Declares the module (a shared library, such as a plugin loaded with
// dlopen) that holds address part of the program's own code, as the
// executable is: a tick that lands in its code may switch, and its frames
// are followed when it calls back. Only for a module built against the
// kernel whose code follows the rules for process code; call it after
// dlopen and before the module's code runs, and do not unload the module
// while the kernel runs. False when no loaded module holds address or the
// machine keeps no more own modules.
bool DeclareOwnModule(const void* address);

// Interrupts off for the lifetime of the object; the previous state comes
// back at its end.
class TInterruptsOff {
 public:
  TInterruptsOff() : Was_(Machine().DisableInterrupts()) {}
  ~TInterruptsOff() { Machine().RestoreInterrupts(Was_); }
  TInterruptsOff(const TInterruptsOff&) = delete;
  TInterruptsOff& operator=(const TInterruptsOff&) = delete;

 private:
  bool Was_;
};

}  // namespace quorin
