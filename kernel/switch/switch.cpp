#include "kernel/switch/switch.h"

#include <cxxabi.h>

#include <cerrno>

#include "kernel/fatal.h"
#include "kernel/machine/machine.h"
#include "kernel/switch/switch_stacks.h"

namespace quorin {

void* MainContext = nullptr;

namespace switch_state {

int* ErrnoPlace = nullptr;
TExceptionRecord* RecordPlace = nullptr;
TStack DeferredStack;
#if defined(QUORIN_ASAN)
const void* MainStackBottom = nullptr;
std::size_t MainStackSize = 0;
bool LeavingMain = false;
#endif

}  // namespace switch_state

using namespace switch_state;

namespace {

void* AbandonedSP = nullptr;  // where the position of a context never resumed goes

// The first code of every process, on its fresh stack. Enters the body with
// interrupts enabled.
void ProcessStartup(void* arg) {
  FinishSwitch(nullptr);
  ReopenTickSignal(false);
  auto* p = static_cast<TProcess*>(arg);
  *ErrnoPlace = 0;
  *RecordPlace = TExceptionRecord{nullptr, 0};
  Machine().EnableInterrupts();
  if (p->Entry != nullptr) p->Entry();
  // A body must never return. One that does ends its process, whatever its
  // type does with Delete; this does not come back.
  p->TProcess::Delete();
}

}  // namespace

void SwitchContext(TProcess* from, bool abandoned, TProcess* to, bool start) {
  // The contracts every caller must keep; a broken one would corrupt a
  // stack long before anything showed.
  if (Machine().InterruptsEnabled()) Panic("SwitchContext called with interrupts enabled");
  if (!abandoned && from != detail::CurrentProcess) Panic("SwitchContext: the context to leave is not the running one");
  if (start && (to == nullptr || !to->Stack.Allocated())) Panic("SwitchContext: starting a process without a stack");
  if (!start && !abandoned) {
    ResumeContext(from, to);
    return;
  }
  if (!start && to != nullptr && to->SavedSP == nullptr && to != from) Panic(kResumingUnstarted);
  detail::CurrentProcess = to;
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

void BindSwitchToThread() {
  static_assert(sizeof(TExceptionRecord) == 2 * sizeof(void*));
  ErrnoPlace = &errno;
  RecordPlace = reinterpret_cast<TExceptionRecord*>(abi::__cxa_get_globals());
}

void DeferStackRelease(TStack&& stack) { DeferredStack = std::move(stack); }

void ReleaseDeferredStack() { DeferredStack.Release(); }

}  // namespace quorin
