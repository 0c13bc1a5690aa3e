#pragma once
// The POSIX machine: the machine programs run on. Internal to the kernel
// (not installed): programs reach it as PosixMachine() (machine.h).
//
// Interval timer: a POSIX timer on CLOCK_MONOTONIC whose period is
// divisor / 1193180 s. It delivers the real-time signal SIGRTMIN + 2 to the
// program's own thread (SIGEV_THREAD_ID). A real-time signal rather than
// SIGALRM: SIGALRM belongs to alarm() and to whatever library uses it, while
// the real-time signals above SIGRTMIN are left to the application, and the
// thread-directed delivery keeps the tick on the one thread all flows run on.
// The handler (SA_SIGINFO | SA_RESTART, so the timer signal is blocked
// while it runs: see kernel/machine/tick_signal.h; errno saved and restored)
// is the timer interrupt: it runs on the interrupted flow's stack and the
// kernel may switch right there.
//
// Where a tick found the flow (the answer MayTickSwitch takes, in
// kernel/machine/tick_decision.h): Safe in the program's own code (the main
// executable's text, and the kernel's module if it is a shared library), in
// a reentrant memory, string or maths routine of the runtime that own code
// called (its caller found exactly from the routine's unwind table), and in
// the idle halt; Handler inside the section quorin_switch (the timer handler,
// the decision, the switch routines), inside another signal handler (a
// signal frame stands above a flow whose mask differs from the program's
// normal one; a mask the flow set itself with sigprocmask is its own state
// and changes nothing), or on an alternate signal stack; Foreign anywhere
// else (the allocator, stdio, the loader, libstdc++: they may hold locks),
// and own code is foreign too while a foreign caller stands below it (a
// callback). A tick that had to defer its switch from foreign code has it
// made where the flow first returns into own code, by an execution
// breakpoint on that return address (perf_event_open); where none can be
// had, retries look again after kRetryPeriodNs, the period doubling while
// the flow stands at the same instruction, up to a quarter of a tick.
//
// Only the machine's own timers are taken as interrupts: a signal is a tick
// when it comes from a POSIX timer (SI_TIMER) with the tick timer's value,
// a retry with the retry timer's; whatever else sends SIGRTMIN + 2 is
// ignored.
//
// At start the machine checks that the allocator, operator new, stdio, the
// mutex routines and the exception paths lie outside its own code (a
// program linked with -static, -static-libstdc++ or -static-libgcc would
// make them pre-emptible) and stops with a message naming the first that
// does not. Each is looked up in the dynamic symbol table and taken by the
// address the program links to, which finds a copy linked in statically.
//
// Stack overflow: SIGSEGV and SIGBUS are handled on an alternate signal
// stack; a fault in a process's guard page (or with the stack pointer there)
// stops the program with "Stack overflow in process <name>".
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "kernel/machine/machine.h"
#include "kernel/machine/tick_decision.h"

namespace quorin {

// The heap budget of a program: big enough for a full table of processes
// with their stacks, small enough for the memory indicator's 7 digits.
constexpr uint32_t kHeapBudget = 9u * 1024u * 1024u;

// How soon a retry first looks again after a tick had to defer its switch
// (without a breakpoint). Short against any tick period, so the switch
// comes soon after it becomes safe; long against a signal's cost (a few
// microseconds). Retries run only while a switch to another flow is due,
// never for a lone hog that would be chosen again anyway.
constexpr long kRetryPeriodNs = 20000;

class TPosixMachine final : public TMachine {
 public:
  TPosixMachine() = default;

  void Open() override;

  TRtcTime ReadRtcTime() override;
  TRtcDate ReadRtcDate() override;
  bool WindowsEnhanced() override { return !FastTimer_; }
  // The probe SetMouseProbe installed answers; without one, no mouse.
  bool ResetMouse() override { return MouseProbe_ != nullptr && MouseProbe_(); }
  void SetMouseProbe(bool (*probe)()) { MouseProbe_ = probe; }
  uint32_t HeapFree() override;
  uint32_t HeapLargestBlock() override { return HeapFree(); }
  uint32_t CountTickLoop() override;
  // The program's thread's processor clock, read by a system call made from
  // the program's own code, so that a tick landing in the read may still
  // switch (a tick inside the C runtime may not).
  uint64_t ProcessorNs() override;
  bool Halt(int wakeFd) override;
  void ArmRetry() override;

  // Stops the timer for good, with interrupts off (done at exit).
  void Shutdown();

  int TimerSignal() const { return SignalNumber_; }
  // The timer signal's handler body (public for the handler function only).
  void OnTimerSignal(const siginfo_t* info, const void* context);
  void OnFault(const void* address, const void* sp);
  // Where a tick with this signal context found the flow.
  TFlowPlace PlaceOf(const void* context) const;
  // Whether the retries have a breakpoint on the first return into own code.
  bool HasBreakpoint() const { return BreakpointFd_ >= 0; }
  // Adds the module that holds address to own code (DeclareOwnModule).
  bool AddOwnModule(const void* address);
  // Whether the own code the tick or retry in progress stopped was called
  // back by foreign code: found by its handler together with the place
  // (WalkFindsForeignCaller), so that the tick's decision calls nothing back
  // in the machine.
  bool CalledFromForeign() override { return InterruptedCalledBack_; }
  const TCodeMap& CodeMap() const { return Code_; }
  // Entry points of the code a tick runs before interrupts are off and
  // after they are on again; all must lie in the section quorin_switch.
  static int HandlerPathCode(const void** out, int room);

 protected:
  void ProgramTimer(uint16_t divisor) override;
  void SoundSpeaker(uint16_t hz) override;

 private:
  void MapCode();
  void OpenBreakpoint();
  bool ArmBreakpoint(uintptr_t at);
  void DisarmBreakpoint();
  // A walk of the frames below the own code the signal context in progress
  // (Interrupted_) stopped: own code called back by foreign code is foreign.
  // base: the bottom of the running flow's stack, where the walk stops.
  bool WalkFindsForeignCaller(uintptr_t base) const;

  bool Opened_ = false;
  bool FastTimer_ = false;
  bool TimerCreated_ = false;
  bool RetryCreated_ = false;
  timer_t Timer_{};
  timer_t RetryTimer_{};
  int SignalNumber_ = 0;
  int64_t UtcOffsetSeconds_ = 0;
  uint64_t NormalMask_ = 0;  // the thread's signal mask outside any handler
  TCodeMap Code_;
  // The stack position of a flow halted in Halt, nullptr when none is.
  const std::byte* volatile HaltFrame_ = nullptr;
  // The signal context of the tick or retry in progress on the stack it
  // interrupted (nullptr outside one).
  const void* volatile Interrupted_ = nullptr;
  // What WalkFindsForeignCaller found for that context (false outside one).
  volatile bool InterruptedCalledBack_ = false;
  // The retries' breakpoint (-1: none) and the address it is armed at (0:
  // disarmed); the retry timer's period and where the flow stood when the
  // last one was asked for.
  int BreakpointFd_ = -1;
  uintptr_t BreakpointAt_ = 0;
  int64_t RetryPeriodNs_ = kRetryPeriodNs;
  uintptr_t LastRetryPc_ = 0;
  bool (*MouseProbe_)() = nullptr;
};

// The POSIX machine as itself (PosixMachine() is the same as a TMachine).
TPosixMachine& ThePosixMachine();

}  // namespace quorin
