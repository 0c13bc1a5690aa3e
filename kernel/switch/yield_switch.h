#pragma once
// The C++ side of Yield's switch (context_yield.S of each architecture). Internal
// to the kernel (not installed).
#include <cstddef>
#include <cstdint>

#include "kernel/machine/machine.h"
#if defined(__aarch64__)
#include "kernel/switch/aarch64/yield_frame.h"
#else
#include "kernel/switch/x86_64/yield_frame.h"
#endif

namespace quorin::yield_switch {

// What a yielding flow keeps across its switch, in its own frame (see
// yield_frame.h), read by QuorinYieldResumed when it runs again.
struct TYieldKeep {
  void* Caught;  // the C++ runtime's exception record
  unsigned Uncaught;
  int Errno;
  bool WasEnabled;  // interrupts before the yield
  bool Closed;      // the tick's signal was closed when it left
};
static_assert(offsetof(TYieldKeep, Caught) == QUORIN_YIELD_KEEP_CAUGHT);
static_assert(offsetof(TYieldKeep, Uncaught) == QUORIN_YIELD_KEEP_UNCAUGHT);
static_assert(offsetof(TYieldKeep, Errno) == QUORIN_YIELD_KEEP_UNCAUGHT + 4);
static_assert(offsetof(TYieldKeep, WasEnabled) == QUORIN_YIELD_KEEP_FLAGS);
static_assert(offsetof(TYieldKeep, Closed) == QUORIN_YIELD_KEEP_FLAGS + 1);
static_assert(sizeof(TYieldKeep) <= QUORIN_YIELD_KEEP_SIZE);
#if defined(__aarch64__)
static_assert(sizeof(TYieldKeep) <= QUORIN_YIELD_KEEP_RETURN, "the caller's return address follows the keep");
static_assert(QUORIN_YIELD_KEEP_RETURN + 8 == QUORIN_YIELD_KEEP_SIZE);
static_assert(QUORIN_YIELD_KEEP_SIZE % 16 == 0, "the frame keeps the stack's 16-byte alignment");
#else
static_assert((QUORIN_YIELD_KEEP_SIZE + 8) % 16 == 0, "the frame keeps the stack's 16-byte alignment");
#endif
static_assert(offsetof(TMachine::TInterruptLine, Enabled) == QUORIN_LINE_ENABLED);
static_assert(offsetof(TMachine::TInterruptLine, Pending) == QUORIN_LINE_PENDING);
static_assert(sizeof(std::sig_atomic_t) == 4);

// The keep's last two words as the switch takes them in registers.
inline uint64_t UncaughtAndErrno(unsigned uncaught, int err) {
  return uint64_t(uncaught) | uint64_t(uint32_t(err)) << 32;
}
inline uint64_t KeepFlags(bool wasEnabled, bool closed) { return uint64_t(wasEnabled) | uint64_t(closed) << 8; }

}  // namespace quorin::yield_switch

extern "C" {
// Saves the yielding flow with its keep, stores its position in *saveSp,
// resumes the context at loadSp; line: the running machine's interrupt
// line. Interrupts off, the tick's signal open, no stack left to release.
// Entered by a tail jump from Yield; returns (by a jump) to Yield's caller
// when the flow is resumed.
void QuorinYieldSwitch(void** saveSp, void* loadSp, void* caught, uint64_t uncaughtAndErrno, uint64_t flags,
                       quorin::TMachine::TInterruptLine* line);
// The end of a switch for a flow resumed in its yield frame by the switch
// routine (context_switch.S), interrupts still off: the tick
// signal's end of the switch, a dead process's stack released, errno and
// the exception record put back, interrupts restored.
void QuorinYieldResumed(quorin::yield_switch::TYieldKeep* keep);
// Takes the ticks held while the yield switched, in the flow resumed.
void QuorinYieldTakeHeld();
}
