#pragma once
// The System Table window's copy of the system table, taken at each refresh.
//
// The rows keep the table's membership and order as of the last refresh,
// but a process may be deleted by anyone between refreshes. So a row never
// trusts its pointer: it is dereferenced only while the pointer still
// stands in the system table and the process there bears the serial seen at
// the refresh (a new process built at a deleted one's address is not it).
// A row whose process is gone shows the values copied at the refresh, and
// commands on it do nothing.
#include <array>
#include <cstdint>

#include "kernel/system_table.h"
#include "systable/process_row.h"

namespace quorin {

class TTableSnapshot {
 public:
  // Copies the table (CopySystemTable) and every row's fields. Takes the
  // switch lock; allocates nothing. Until EndTake, called before that lock
  // is let go, rows read the stack figure of every process but the current
  // one from the copy: no other flow has run, so no other stack changed.
  void Take();
  void EndTake() { Taking_ = false; }
  // Forgets every row; the processes are not touched.
  void Clear() { List_.Clear(); }

  int16_t Count() const { return List_.Count(); }
  // Row i's process while it is still registered, else nullptr (also for i
  // out of range). Call with switching locked; the answer holds only while
  // the lock does.
  TProcess* Live(int16_t i) const;
  // Row i's fields: read from the process now when it is live, else the
  // copy of the last refresh. Call with switching locked.
  TProcessRow Row(int16_t i) const;

 private:
  struct TEntry {
    uint32_t Id = 0;
    TProcessRow Copy;
  };
  TProcessList List_;
  std::array<TEntry, kSystemTableLimit> Entries_;
  bool Taking_ = false;
  // The flow that took the copy (nullptr: the UI context).
  const TProcess* Taker_ = nullptr;
};

}  // namespace quorin
