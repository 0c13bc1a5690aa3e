/*
 * Copies the tick counts and each process's load into the caller's snapshot with interrupts off,
 * so no tick changes them midway.
 */
#include "kernel/core/load.h"

#include <cstring>

#include "kernel/core/dispatcher.h"
#include "kernel/machine/machine.h"
#include "kernel/machine/tick_decision.h"

namespace quorin {

uint64_t MainTicks = 0;
uint64_t TotalTicks = 0;

void TakeLoadSnapshot(TLoadSnapshot& snapshot) {
  TInterruptsOff off;
  // KernelDone deletes the table but leaves the counts standing; a stopped kernel reports zeros.
  const bool running = SystemTable != nullptr;
  snapshot.TotalTicks = running ? TotalTicks : 0;
  snapshot.MainTicks = running ? MainTicks : 0;
  snapshot.Count = 0;
  if (!running) return;
  for (int16_t i = 0; i < SystemTable->Count(); ++i) {
    const TProcess* p = SystemTable->At(i);
    TProcessLoad& entry = snapshot.Processes[size_t(i)];
    entry.Id = p->Id;
    entry.Ticks = p->TicksCharged;
    entry.Priority = p->Priority;
    std::strncpy(entry.Name, p->Name.get(), kMaxNameLength);
    // strncpy leaves a name of kMaxNameLength or more characters unterminated.
    entry.Name[kMaxNameLength] = '\0';
  }
  snapshot.Count = SystemTable->Count();
}

}  // namespace quorin
