#pragma once
// The C++ halves of Yield's own switch (kernel/context_yield_x86_64.S):
// the choice before it and the finish after it. Internal to the kernel (not
// installed).
#include <cstddef>

#include "kernel/yield_frame.h"

namespace quorin::yield_switch {

// What a yielding flow keeps across its switch, in its own frame (see
// yield_frame.h): filled by QuorinYieldBegin as the flow leaves, read by
// QuorinYieldResumed when it runs again.
struct TYieldKeep {
  void* Caught;      // the C++ runtime's exception record
  void* FakeStack;   // the sanitizer's, in its build
  unsigned Uncaught;
  int Errno;
  bool WasEnabled;   // interrupts before the yield
  bool Closed;       // the tick's signal was closed when it left
};
static_assert(sizeof(TYieldKeep) <= QUORIN_YIELD_KEEP_SIZE);
static_assert((QUORIN_YIELD_KEEP_SIZE + 8) % 16 == 0, "the frame keeps the stack's 16-byte alignment");

// Where the leaving context's position goes (nullptr: no switch) and the
// position to load.
struct TYieldTarget {
  void** Save;
  void* Load;
};

}  // namespace quorin::yield_switch

extern "C" {
// Everything Yield does before its switch, interrupts as the yielding flow
// had them. Returns a switch with interrupts off; returns none (after
// restoring interrupts) when the flow runs on: the choice was the flow
// itself, or the switch was made inside through the balanced switch (a
// start, a replaced vector) and the flow has since been resumed.
quorin::yield_switch::TYieldTarget QuorinYieldBegin(quorin::yield_switch::TYieldKeep* keep);
// Runs first in a flow resumed after its yield, interrupts still off: the
// sanitizer's and the tick signal's end of the switch, errno and the
// exception record put back, interrupts restored.
void QuorinYieldResumed(quorin::yield_switch::TYieldKeep* keep);
}
