#pragma once
// The dispatcher: which context runs next, at every switching point (the
// tick, a Yield, the end of a process), and the switching modes.
#include <cstdint>

#include "kernel/process.h"

namespace quorin {

// Switching modes.
constexpr uint16_t smPseudo = 0;  // no pre-emption; ticks counted by polling
constexpr uint16_t smReal = 1;    // pre-emptive; the idle UI context keeps the processor
constexpr uint16_t smForce = 2;   // pre-emptive; the idle UI context yields

// Gives up the processor. A process returns when it is chosen again; the UI
// context when the processes have had their turn.
void Yield();
// Passes control to the next choice without saving the caller, which no
// longer exists. Never returns. Used by Delete of the current process.
[[noreturn]] void DispatchNext();

// The UI context's idle step: Yield in the Pseudo and Force modes; in the
// Real mode, where the tick pre-empts, a poll of the clock.
void KernelIdle();
// Scheduler passes per second over the scan ring.
int32_t GetScanRate();
// The switching mode KernelInit set (smPseudo, smReal or smForce).
uint16_t GetSwitchMode();

// The UI context's idle halt: waits for the next tick or until fd is
// readable (-1: tick only), never longer than one tick. True when it saw
// fd readable, hung up or in error.
bool KernelHalt(int fd);

}  // namespace quorin
