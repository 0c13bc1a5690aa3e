#include "systable/table_snapshot.h"

namespace quorin {

void TTableSnapshot::Take() {
  TSwitchLocked locked;
  TProcessList* list = &List_;
  CopySystemTable(list);
  for (int16_t i = 0; i < List_.Count(); ++i) {
    const TProcess& p = *List_.At(i);
    Entries_[size_t(i)].Id = p.Id;
    Entries_[size_t(i)].Copy = ReadProcessRow(p);
  }
  Taking_ = true;
  Taker_ = GetCurrentProcess();
}

TProcess* TTableSnapshot::Live(int16_t i) const {
  if (i < 0 || i >= List_.Count() || SystemTable == nullptr) return nullptr;
  TProcess* p = List_.At(i);
  // The pointer is compared before it is followed.
  if (SystemTable->IndexOf(p) < 0) return nullptr;
  return p->Id == Entries_[size_t(i)].Id ? p : nullptr;
}

TProcessRow TTableSnapshot::Row(int16_t i) const {
  if (const TProcess* p = Live(i)) {
    if (Taking_ && p != Taker_) return ReadProcessRow(*p, Entries_[size_t(i)].Copy.StackFree);
    return ReadProcessRow(*p);
  }
  if (i < 0 || i >= List_.Count()) return TProcessRow{};
  return Entries_[size_t(i)].Copy;
}

}  // namespace quorin
