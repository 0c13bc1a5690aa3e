#pragma once
// The change of stacks under every switch but the common one of Yield (which
// has its own, the architecture's context_yield.S, doing the same work in
// its frame): errno and the C++ runtime's exception record carried per
// context, the sanitizer told of every change of stack, and the stack a
// dying process left released by the next context to run. Internal to the
// kernel (not installed).
// Everything here runs with interrupts off.
#include <cstddef>

#include "kernel/fatal.h"
#include "kernel/machine/tick_signal.h"
#include "kernel/process.h"
#include "kernel/stack.h"
#include "kernel/switch/context.h"

#if defined(QUORIN_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif

namespace quorin {

// The UI context's saved position while it is switched out (a process
// keeps its own in SavedSP).
extern void* MainContext;

namespace switch_state {

// The C++ runtime's record of caught and uncaught exceptions is kept per
// thread, so all flows share one. Each switch carries it: a flow switched
// inside a catch block (or while an exception unwinds through it) gets its
// own record back when it resumes, and a new flow starts with none. The
// record's layout is the C++ ABI's.
struct TExceptionRecord {
  void* Caught;
  unsigned int Uncaught;
};

// The thread's errno and exception record never move: their places are
// learnt when the kernel starts (BindSwitchToThread), not on every switch.
extern int* ErrnoPlace;
extern TExceptionRecord* RecordPlace;

// The stack of the process that destroyed itself, released after the switch
// away from it.
extern TStack DeferredStack;

#if defined(QUORIN_ASAN)
// The sanitizer follows every switch: the UI context's stack bounds are
// learnt from the first switch away from it, which comes before any switch
// back to it.
extern const void* MainStackBottom;
extern std::size_t MainStackSize;
extern bool LeavingMain;
#endif

// Runs first in every context that a switch resumes or starts.
inline void FinishSwitch([[maybe_unused]] void* fakeStack) {
#if defined(QUORIN_ASAN)
  const void* oldBottom = nullptr;
  std::size_t oldSize = 0;
  __sanitizer_finish_switch_fiber(fakeStack, &oldBottom, &oldSize);
  if (LeavingMain) {
    MainStackBottom = oldBottom;
    MainStackSize = oldSize;
  }
#endif
  if (DeferredStack.Allocated()) [[unlikely]]
    DeferredStack.Release();
}

// The switch itself, between two saved-context slots: errno and the
// exception record belong to the context, and the sanitizer learns of every
// change of stack. dying: the running context is never resumed. Needs
// BindSwitchToThread to have run on this thread.
inline void SwitchStacks(void** save, void* load, [[maybe_unused]] TProcess* to, [[maybe_unused]] bool dying) {
  const int savedErrno = *ErrnoPlace;
  const TExceptionRecord savedRecord = *RecordPlace;
  void* fakeStack = nullptr;
#if defined(QUORIN_ASAN)
  LeavingMain = save == &MainContext;
  __sanitizer_start_switch_fiber(dying ? nullptr : &fakeStack, to != nullptr ? to->Stack.Bottom() : MainStackBottom,
                                 to != nullptr ? to->Stack.Size() : MainStackSize);
#endif
  const bool closed = TickSignalClosed != 0;
  QuorinSwitch(save, load);
  FinishSwitch(fakeStack);
  ReopenTickSignal(closed);
  *RecordPlace = savedRecord;
  *ErrnoPlace = savedErrno;
}

}  // namespace switch_state

inline constexpr char kResumingUnstarted[] = "SwitchContext: resuming a process that was never started";

// SwitchContext(from, false, to, false) (switch.h) for a caller whose own
// code keeps two of its contracts: interrupts are off and `from` is the
// current process. Those two are not checked again here; the third a
// resume can break (`to` was never started) is. The tick's switch.
inline void ResumeContext(TProcess* from, TProcess* to) {
  if (to != nullptr && to->SavedSP == nullptr && to != from) [[unlikely]]
    Panic(kResumingUnstarted);
  detail::CurrentProcess = to;
  if (to == from) return;
  switch_state::SwitchStacks(from != nullptr ? &from->SavedSP : &MainContext, to != nullptr ? to->SavedSP : MainContext,
                             to, false);
}

}  // namespace quorin
