#pragma once
// The inside of the load counts.
#include <cstdint>

#include "kernel/load.h"

namespace quorin {

// The counts behind the snapshot, reset by KernelInit; the tick (and in
// the Pseudo mode the poll) charges them. Interrupts off to read or write
// them.
extern uint64_t MainTicks;
extern uint64_t TotalTicks;

}  // namespace quorin
