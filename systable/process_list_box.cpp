/*
 * Shows a borrowed snapshot as a list whose row texts are built afresh through TTableSnapshot::Row
 * whenever they are asked for; replacing the snapshot folds the drawings it causes into one.
 */
#include "systable/process_list_box.h"

#include "kernel/process.h"

namespace quorin {

TProcessListBox::TProcessListBox(const tv::TRect& bounds, tv::TScrollBar* hScrollBar, tv::TScrollBar* vScrollBar)
    : TListBox(bounds, 1, hScrollBar, vScrollBar) {}

void TProcessListBox::NewSnapshot(const TTableSnapshot* snapshot, int focus) {
  Holding_ = true;
  DrawHeld_ = false;
  Snapshot_ = snapshot;
  TListViewer::NewList(snapshot != nullptr ? snapshot->Count() : 0);
  FocusItemNum(focus);
  Holding_ = false;
  if (DrawHeld_) DrawView();
}

void TProcessListBox::Draw() {
  if (Holding_) {
    DrawHeld_ = true;
    return;
  }
  TListBox::Draw();
}

void TProcessListBox::GetText(std::string& dest, int item, int) {
  if (Snapshot_ == nullptr || item < 0 || item >= Snapshot_->Count()) {
    dest.clear();
    return;
  }
  // Row needs switching locked while it checks and reads the process.
  TSwitchLocked locked;
  FormatProcessRow(Snapshot_->Row(int16_t(item)), dest);
}

}  // namespace quorin
