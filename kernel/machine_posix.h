#pragma once
// The POSIX machine: the machine programs run on.
//
// Interval timer: a POSIX timer on CLOCK_MONOTONIC whose period is
// divisor / 1193180 s. It delivers the real-time signal SIGRTMIN + 2 to the
// program's own thread (SIGEV_THREAD_ID). A real-time signal rather than
// SIGALRM: SIGALRM belongs to alarm() and to whatever library uses it, while
// the real-time signals above SIGRTMIN are left to the application, and the
// thread-directed delivery keeps the tick on the one thread all flows run on.
// The handler (SA_SIGINFO | SA_NODEFER | SA_RESTART, errno saved and
// restored) is the timer interrupt: it runs on the interrupted flow's stack
// and the kernel may switch right there.
//
// DOS busy word: non-zero while the interrupted instruction lies outside the
// main executable's text (libc, libstdc++, the vDSO, any shared library: they
// may hold locks), inside the timer handler and switch routines (the section
// quorin_switch), or while the busy count is raised. The idle halt is the
// exception: a tick that lands in it may switch.
//
// Stack overflow: SIGSEGV and SIGBUS are handled on an alternate signal
// stack; a fault in a process's guard page (or with the stack pointer there)
// stops the program with "Stack overflow in process <name>".
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "kernel/machine.h"

namespace quorin {

// The heap budget of a program: big enough for a full table of processes
// with their stacks, small enough for the memory indicator's 7 digits.
constexpr uint32_t kHeapBudget = 9u * 1024u * 1024u;

class TPosixMachine final : public TMachine {
 public:
  TPosixMachine() = default;

  void Open() override;

  TRtcTime ReadRtcTime() override;
  TRtcDate ReadRtcDate() override;
  bool WindowsEnhanced() override { return !FastTimer; }
  // The mouse answer comes from the user interface layer, which knows the
  // terminal: it installs a probe; without one there is no mouse.
  bool ResetMouse() override { return MouseProbe != nullptr && MouseProbe(); }
  void SetMouseProbe(bool (*probe)()) { MouseProbe = probe; }
  uint32_t HeapFree() override;
  uint32_t HeapLargestBlock() override { return HeapFree(); }
  uint32_t CountTickLoop() override;
  // The program's thread's processor clock, read by a system call made from
  // the program's own code, so that a tick landing in the read may still
  // switch (a tick inside the C runtime may not).
  uint64_t ProcessorNs() override;
  void Halt(int wakeFd) override;

  // Stops the timer for good, with interrupts off (done at exit).
  void Shutdown();

  int TimerSignal() const { return SignalNumber; }
  // The timer signal's handler body (public for the handler function only).
  void OnTimerSignal(const void* pc, const void* sp);
  void OnFault(const void* address, const void* sp);

 protected:
  void ProgramTimer(uint16_t divisor) override;
  void SoundSpeaker(uint16_t hz) override;

 private:
  bool OwnCode(const void* pc) const;

  bool Opened = false;
  bool FastTimer = false;
  bool TimerCreated = false;
  timer_t Timer{};
  int SignalNumber = 0;
  int64_t UtcOffsetSeconds = 0;
  uintptr_t TextLow = 0;
  uintptr_t TextHigh = 0;
  // The stack position of a flow halted in Halt, nullptr when none is.
  const std::byte* volatile HaltFrame = nullptr;
  bool (*MouseProbe)() = nullptr;
};

TPosixMachine& PosixMachine();

}  // namespace quorin
