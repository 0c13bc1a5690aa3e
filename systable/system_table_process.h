#pragma once
// TSystemTableProcess: the System Table window's refresh process, named
// "System Table". Every 500 to 749 ms it copies the system table into its
// Snapshot and hands it to the window's list. Stop and Restart do nothing;
// deleting it by name closes its window too, so the two always go
// together.
#include <memory>

#include "kernel/process.h"
#include "systable/table_snapshot.h"

namespace quorin {

inline constexpr char kSystemTableName[] = "System Table";

class TSystemTableProcess : public TProcess {
 public:
  using TProcess::TProcess;
  void Stop() override {}
  void Restart() override {}
  // Destroys Snapshot (not the processes in it); then, when the window is
  // still attached (Param), closes it, whose destructor deletes this
  // process by name; otherwise the base Delete.
  void Delete() override;
  // With switching locked: copies the table into Snapshot (made on first
  // use when memory is not low) and hands it to the attached window. The
  // window's maker calls it once, so the rows and the count are real from
  // the first draw; the body calls it on every cycle.
  void Refresh();

  // Made at the first refresh when memory is not low; until then nil.
  std::unique_ptr<TTableSnapshot> Snapshot;
};

// The refresh procedure, the body of "System Table" (Param: its window):
// Sleep 200; then for ever: with switching locked copy the table and update
// the window; take back its own priority (a change made from the window
// lasts one cycle at most, and it goes in front of its equals); Sleep 500
// plus Random(250).
[[noreturn]] void SystemTableProc();

}  // namespace quorin
