#pragma once
// Switching between contexts: the mechanics under the dispatcher's choice.
// Everything here runs with interrupts off.
#include "kernel/fatal.h"
#include "kernel/process.h"
#include "kernel/stack.h"
#include "kernel/switch/switch_stacks.h"

namespace quorin {

// Leaves the running context for `to` (nullptr: the UI context). `from` is
// the running process (nullptr: the UI context); abandoned says that the
// running context is never resumed (a deleted process, or a process started
// afresh from its entry). start says that `to` begins at its entry on a new
// start frame. Returns when the running context is resumed; does nothing
// when `to` is the running context and neither start nor abandoned is set.
// Checks every contract of its callers and stops the program naming the
// one broken.
void SwitchContext(TProcess* from, bool abandoned, TProcess* to, bool start);

// Keeps the stack of the process that is destroying itself until the switch
// away from it; the next context to run releases it.
void DeferStackRelease(TStack&& stack);
// Releases a deferred stack now (KernelDone).
void ReleaseDeferredStack();
// Learns the running thread's per-thread runtime state that every switch
// carries: its errno and its exception record (KernelInit calls it: the
// kernel runs on the thread that starts it, and no switch comes before).
void BindSwitchToThread();

}  // namespace quorin
