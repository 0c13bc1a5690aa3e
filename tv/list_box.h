#pragma once
// TListBox: a list viewer over a list of strings. The list is either the
// caller's (not owned: the caller keeps it alive while the box shows it and
// calls NewList again after changing it) or handed over (owned: freed when
// replaced or with the box). A subclass with another kind of list derives
// from TListViewer, or from here overriding GetText, and calls
// TListViewer::NewList(count) when its list changes.
#include <memory>
#include <string>
#include <vector>

#include "tv/list_viewer.h"

namespace tv {

class TListBox : public TListViewer {
 public:
  TListBox(const TRect& bounds, int numCols, TScrollBar* hScrollBar, TScrollBar* vScrollBar);

  using TListViewer::NewList;
  // Shows the caller's list (nullptr: none); a list the box owned is freed.
  void NewList(const std::vector<std::string>* items);
  // Shows items, which the box owns from now on.
  void NewList(std::vector<std::string> items);
  const std::vector<std::string>* List() const { return Items_; }

  void GetText(std::string& dest, int item, int maxLen) override;
  // Data record: an int, the focused item.
  size_t DataSize() override { return sizeof(int); }
  void GetData(void* rec) override;
  void SetData(const void* rec) override;

 private:
  const std::vector<std::string>* Items_ = nullptr;
  std::unique_ptr<std::vector<std::string>> Owned_;
};

}  // namespace tv
