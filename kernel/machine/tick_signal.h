#pragma once
// The tick's signal across switches made from the tick's handler.
//
// The POSIX machine takes its timer signal with the signal blocked, so that
// signals of that number queued by other senders come one after the other,
// each returning before the next, instead of nesting one frame each on the
// running stack. A switch made from the handler therefore resumes the next
// context with the signal blocked. A context resumed inside its own handler
// gets its mask back when that handler returns; any other (one that left by
// a Yield, or a fresh start) opens the signal itself, so the system call is
// paid only on that kind of switch. Each context keeps whether it left with
// the signal closed in its own stack frame (SwitchStacks).
#include <csignal>

namespace quorin {

// Set while a tick's handler runs with the signal blocked (the machine's
// handler sets and clears it); 0 on any machine without such a signal.
extern volatile std::sig_atomic_t TickSignalClosed;
// Unblocks the signal and clears the mark.
void OpenTickSignal();

// In a context just resumed or started; closedWhenLeft: whether it left
// from inside a tick's handler (false for a fresh start).
inline void ReopenTickSignal(bool closedWhenLeft) {
  if (TickSignalClosed != 0 && !closedWhenLeft) [[unlikely]]
    OpenTickSignal();
}

}  // namespace quorin
