#include "kernel/switch.h"

#include <cxxabi.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "kernel/context.h"
#include "kernel/dispatcher.h"
#include "kernel/fatal.h"
#include "kernel/machine.h"

#if defined(QUORIN_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif

namespace quorin {

namespace {

TStack DeferredStack;
void* AbandonedSP = nullptr;  // where the position of a context never resumed goes

#if defined(QUORIN_ASAN)
// The sanitizer follows every switch: the UI context's stack bounds are
// learnt from the first switch away from it, which comes before any switch
// back to it.
const void* MainStackBottom = nullptr;
std::size_t MainStackSize = 0;
bool LeavingMain = false;
#endif

// The C++ runtime's record of caught and uncaught exceptions is kept per
// thread, so all flows share one. Each switch carries it: a flow switched
// inside a catch block (or while an exception unwinds through it) gets its
// own record back when it resumes, and a new flow starts with none. The
// record's layout is the C++ ABI's.
struct TExceptionRecord {
  void* Caught;
  unsigned int Uncaught;
};

// The record's place belongs to the thread and never moves: it is asked
// for when the kernel starts (BindSwitchToThread), not on every switch.
TExceptionRecord* RecordPlace = nullptr;

TExceptionRecord* ThreadRecord() {
  static_assert(sizeof(TExceptionRecord) == 2 * sizeof(void*));
  return reinterpret_cast<TExceptionRecord*>(abi::__cxa_get_globals());
}

TExceptionRecord* ExceptionRecord() { return RecordPlace != nullptr ? RecordPlace : ThreadRecord(); }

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
  if (DeferredStack.Allocated()) DeferredStack.Release();
}

// The first code of every process, on its fresh stack. Enters the body with
// interrupts enabled.
void ProcessStartup(void* arg) {
  FinishSwitch(nullptr);
  auto* p = static_cast<TProcess*>(arg);
  errno = 0;
  *ExceptionRecord() = TExceptionRecord{nullptr, 0};
  Machine().EnableInterrupts();
  if (p->Entry != nullptr) p->Entry();
  // A body must never return. One that does ends its process, whatever its
  // type does with Delete; this does not come back.
  p->TProcess::Delete();
}

// The switch itself, between two saved-context slots; errno and the
// exception record belong to the context, and the sanitizer learns of
// every change of stack.
inline void SwitchStacks(void** save, void* load, [[maybe_unused]] TProcess* to, [[maybe_unused]] bool dying) {
  const int savedErrno = errno;
  TExceptionRecord* const record = ExceptionRecord();
  const TExceptionRecord savedRecord = *record;
  void* fakeStack = nullptr;
#if defined(QUORIN_ASAN)
  LeavingMain = save == &MainContext;
  __sanitizer_start_switch_fiber(dying ? nullptr : &fakeStack, to != nullptr ? to->Stack.Bottom() : MainStackBottom,
                                 to != nullptr ? to->Stack.Size() : MainStackSize);
#endif
  QuorinSwitch(save, load);
  FinishSwitch(fakeStack);
  *record = savedRecord;
  errno = savedErrno;
}

}  // namespace

void SwitchContext(TProcess* from, bool abandoned, TProcess* to, bool start) {
  // The contracts every caller must keep; a broken one would corrupt a
  // stack long before anything showed.
  if (Machine().InterruptsEnabled()) Panic("SwitchContext called with interrupts enabled");
  if (!abandoned && from != CurrentProcess) Panic("SwitchContext: the context to leave is not the running one");
  if (start && (to == nullptr || !to->Stack.Allocated())) Panic("SwitchContext: starting a process without a stack");
  if (!start && to != nullptr && to->SavedSP == nullptr && to != from)
    Panic("SwitchContext: resuming a process that was never started");
  CurrentProcess = to;
  if (!start && !abandoned) {
    // Resuming a saved context: the path every Yield and most ticks take.
    if (to == from) return;
    SwitchStacks(from != nullptr ? &from->SavedSP : &MainContext, to != nullptr ? to->SavedSP : MainContext, to,
                 false);
    return;
  }
  // Starting the running process afresh abandons its present context.
  const bool dying = abandoned || (start && to == from);
  void** save = dying ? &AbandonedSP : (from != nullptr ? &from->SavedSP : &MainContext);
  void* load;
  if (start) {
    to->Stack.ForgetFrames();
    to->SavedSP = LayStartFrame(to->Stack.Top(), &ProcessStartup, to);
    load = to->SavedSP;
  } else {
    load = to != nullptr ? to->SavedSP : MainContext;
  }
  SwitchStacks(save, load, to, dying);
}

void BindSwitchToThread() { RecordPlace = ThreadRecord(); }

void DeferStackRelease(TStack&& stack) { DeferredStack = std::move(stack); }

void ReleaseDeferredStack() { DeferredStack.Release(); }

}  // namespace quorin
