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
  // 0 is focused (the framework's new-list step).
  void NewSnapshot(const TTableSnapshot* snapshot);
  const TTableSnapshot* Snapshot() const { return Snapshot_; }
  // Drops the snapshot without drawing (it is about to go).
  void ForgetSnapshot() { Snapshot_ = nullptr; }

  // The row text of the process of item; empty without a snapshot. The
  // width is not used: the list cuts and scrolls the text.
  void GetText(std::string& dest, int item, int maxLen) override;

 private:
  const TTableSnapshot* Snapshot_ = nullptr;
};

}  // namespace quorin
