#include "kernel/switch.h"

#include <cerrno>
#include <cstddef>

#include "kernel/context.h"
#include "kernel/dispatcher.h"
#include "kernel/machine.h"

#if defined(QUORIN_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif

namespace quorin {

TStack DeferredStack;

namespace {

void* AbandonedSP = nullptr;  // where the position of a context never resumed goes

#if defined(QUORIN_ASAN)
// The sanitizer follows every switch: the UI context's stack bounds are
// learnt from the first switch away from it, which comes before any switch
// back to it.
const void* MainStackBottom = nullptr;
std::size_t MainStackSize = 0;
bool LeavingMain = false;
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
  if (DeferredStack.Allocated()) DeferredStack.Release();
}

// The first code of every process, on its fresh stack. Enters the body with
// interrupts enabled.
void ProcessStartup(void* arg) {
  FinishSwitch(nullptr);
  auto* p = static_cast<TProcess*>(arg);
  errno = 0;
  Machine().EnableInterrupts();
  if (p->Entry != nullptr) p->Entry();
  // A body must never return. One that does ends its process, whatever its
  // type does with Delete; this does not come back.
  p->TProcess::Delete();
}

}  // namespace

namespace {

// The switch itself, between two saved-context slots; errno belongs to the
// context, and the sanitizer learns of every change of stack.
inline void SwitchStacks(void** save, void* load, [[maybe_unused]] TProcess* to, [[maybe_unused]] bool dying) {
  const int savedErrno = errno;
  void* fakeStack = nullptr;
#if defined(QUORIN_ASAN)
  LeavingMain = save == &MainContext;
  __sanitizer_start_switch_fiber(dying ? nullptr : &fakeStack, to != nullptr ? to->Stack.Bottom() : MainStackBottom,
                                 to != nullptr ? to->Stack.Size() : MainStackSize);
#endif
  QuorinSwitch(save, load);
  FinishSwitch(fakeStack);
  errno = savedErrno;
}

}  // namespace

void SwitchContext(TProcess* from, bool abandoned, TProcess* to, bool start) {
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

void DeferStackRelease(TStack&& stack) { DeferredStack = std::move(stack); }

void ReleaseDeferredStack() { DeferredStack.Release(); }

}  // namespace quorin
