/*
 * Keeps process pointers in a packed array, which Insert orders by ascending Priority. Insertions
 * and deletions shift the tail with interrupts off. A change to the list that SystemTable points
 * at also marks the choosable set stale, since that set goes by position; other lists leave the
 * mark alone.
 */
#include "kernel/core/system_table.h"

#include <cstring>

#include "kernel/machine/machine.h"

namespace quorin {

TSystemTable* SystemTable = nullptr;
volatile uint32_t DelayClock = 0;
volatile bool RunSetStale = true;

TSystemTable::TSystemTable() { MarkRunSetStale(); }

int16_t TProcessList::IndexOf(const TProcess* p) const {
  for (int16_t i = 0; i < ItemCount_; ++i)
    if (Items_[i] == p) return i;
  return -1;
}

bool TProcessList::AtInsert(int16_t i, TProcess* p) {
  TInterruptsOff off;
  if (Full() || i < 0 || i > ItemCount_) return false;
  for (int16_t j = ItemCount_; j > i; --j) Items_[j] = Items_[j - 1];
  Items_[i] = p;
  ++ItemCount_;
  if (this == SystemTable) MarkRunSetStale();  // positions moved
  return true;
}

void TProcessList::AtDelete(int16_t i) {
  TInterruptsOff off;
  // The -1 that IndexOf gives for an absent process ends here, with nothing changed.
  if (i < 0 || i >= ItemCount_) return;
  for (int16_t j = i; j + 1 < ItemCount_; ++j) Items_[j] = Items_[j + 1];
  --ItemCount_;
  if (this == SystemTable) MarkRunSetStale();
}

int16_t TSystemTable::Insert(TProcess* p) {
  TInterruptsOff off;
  // Stops at the first entry of equal or higher Priority, so a newcomer goes before its equals:
  // with 1, 3, 3 in the table, a new 3 lands at index 1.
  int16_t i = 0;
  while (i < Count() && At(i)->Priority < p->Priority) ++i;
  return AtInsert(i, p) ? i : -1;
}

TProcess* TSystemTable::FindByName(const char* name) const {
  // The first character settles most mismatches without a call.
  for (int16_t i = 0; i < Count(); ++i) {
    const char* candidate = At(i)->Name.get();
    if (candidate[0] == name[0] && std::strcmp(candidate, name) == 0) return At(i);
  }
  return nullptr;
}

TSystemTable::~TSystemTable() {
  // Each Delete removes its entry and shifts the others; a process whose
  // Delete does nothing stays where it is and the walk steps over it.
  int16_t i = 0;
  while (i < Count()) {
    TProcess* p = At(i);
    LockSwitch();
    p->Delete();
    UnlockSwitch();
    if (i < Count() && At(i) == p) ++i;
  }
  while (Count() > 0) {
    TProcess* p = At(Count() - 1);
    // The entry goes before the record is freed, so the table never points at a deleted process.
    AtDelete(Count() - 1);
    delete p;
  }
}

void CopySystemTable(TProcessList*& list) {
  TSwitchLocked locked;
  if (list == nullptr && !LowMemory()) list = new (std::nothrow) TProcessList;
  if (list == nullptr) return;
  list->Clear();
  if (SystemTable == nullptr) return;
  for (int16_t i = 0; i < SystemTable->Count(); ++i) list->Append(SystemTable->At(i));
}

}  // namespace quorin
