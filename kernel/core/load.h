#pragma once
// The inside of the load counts: the charging done by the tick.
#include <cstdint>

#include "kernel/load.h"

namespace quorin {

// Charges ticks to the flow that runs now (the current process, or the UI
// context). Called by the tick, and in the Pseudo mode by the poll that
// finds the ticks passed while the polling flow ran. Interrupts off.
void ChargeTicks(uint32_t ticks);

// The counts behind the snapshot, reset by KernelInit. Interrupts off to
// read or write them.
extern uint64_t MainTicks;
extern uint64_t TotalTicks;

}  // namespace quorin
