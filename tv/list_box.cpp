/*
 * Feeds strings to the list viewer: GetText reads through Items_, Owned_ holds the list only when
 * the box must free it, and both NewList overloads set these two before the counting overload
 * resets the focus and redraws.
 */
#include "tv/list_box.h"

#include <cstring>

namespace tv {

TListBox::TListBox(const TRect& bounds, int numCols, TScrollBar* hScrollBar, TScrollBar* vScrollBar)
    : TListViewer(bounds, numCols, hScrollBar, vScrollBar) {
  SetRange(0);
}

void TListBox::NewList(const std::vector<std::string>* items) {
  Items_ = items;
  // Passing the box its own list, as in NewList(List()), must not free it.
  if (Owned_ && Owned_.get() != items) Owned_.reset();
  NewList(items != nullptr ? int(items->size()) : 0);
}

void TListBox::NewList(std::vector<std::string> items) {
  auto owned = std::make_unique<std::vector<std::string>>(std::move(items));
  Items_ = owned.get();
  Owned_ = std::move(owned);
  NewList(int(Items_->size()));
}

void TListBox::GetText(std::string& dest, int item, int) {
  if (Items_ != nullptr && item >= 0 && size_t(item) < Items_->size()) dest = (*Items_)[size_t(item)];
  else dest.clear();
}

void TListBox::GetData(void* rec) { std::memcpy(rec, &Focused, sizeof Focused); }

void TListBox::SetData(const void* rec) {
  int item;
  std::memcpy(&item, rec, sizeof item);
  // A stored 9 with 4 items focuses item 3; an empty list ignores it.
  FocusItemNum(item);
}

}  // namespace tv
