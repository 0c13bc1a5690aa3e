/*
 * Spins on the processor clock, adding up the short gaps between readings until they reach the
 * goal.
 */
#include "demos/processor_delay.h"

#include "kernel/machine/machine.h"

namespace quorin {

void ProcessorDelay(int16_t ms) {
  if (ms <= 0) return;
  TMachine& machine = Machine();
  const uint64_t goal = uint64_t(ms) * 1'000'000u;
  uint64_t own = 0;
  uint64_t last = machine.ProcessorNs();
  while (own < goal) {
    const uint64_t now = machine.ProcessorNs();
    const uint64_t gap = now - last;
    if (gap < kForeignGapNs) own += gap;
    // Moves on after a skipped gap too, so that gap is dropped once.
    last = now;
  }
}

}  // namespace quorin
