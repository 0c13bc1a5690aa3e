#pragma once
// TProcessListBox: the System Table window's list, one row per process of
// the refresh's snapshot (which it shows but does not own).
#include <string>

#include "systable/table_snapshot.h"
#include "tv/list_box.h"

namespace quorin {

class TProcessListBox : public tv::TListBox {
 public:
  TProcessListBox(const tv::TRect& bounds, tv::TScrollBar* hScrollBar, tv::TScrollBar* vScrollBar);

  // Shows snapshot (nullptr: nothing): the range becomes its count and row
  // 0 is focused (the framework's new-list step), then row focus is focused
  // (cut to the last row; nothing when the list is empty). The list is drawn
  // once, at the end: drawn at each step it would read every row, a scan of
  // each process's stack among it, three times over.
  void NewSnapshot(const TTableSnapshot* snapshot, int focus);
  const TTableSnapshot* Snapshot() const { return Snapshot_; }
  // Drops the snapshot without drawing (it is about to go).
  void ForgetSnapshot() { Snapshot_ = nullptr; }

  // The row text of the process of item; empty without a snapshot. The
  // width is not used: the list cuts and scrolls the text.
  void GetText(std::string& dest, int item, int maxLen) override;
  void Draw() override;

 private:
  const TTableSnapshot* Snapshot_ = nullptr;
  // While set, a drawing asked for is only noted, and made when it ends.
  bool Holding_ = false;
  bool DrawHeld_ = false;
};

}  // namespace quorin
