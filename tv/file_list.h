#pragma once
// The two views of the file dialog that show a directory: the file list
// (two columns of entries, directories marked with a trailing '/') and the
// information pane (the directory and mask, and the focused entry's name,
// size and modification time).
#include <string>
#include <vector>

#include "tv/files/dir_list.h"
#include "tv/list_viewer.h"

namespace tv {

// Broadcast by the file list to its owner whenever its focus moves
// (InfoPtr: the focused TDirEntry, nullptr when the list is empty).
inline constexpr uint16_t cmFileFocused = 801;

class TFileList : public TListViewer {
 public:
  // bar drives the focus (a horizontal bar under the two columns).
  TFileList(const TRect& bounds, TScrollBar* bar);

  // Shows entries; the focus goes to the first.
  void NewList(std::vector<TDirEntry> entries);
  const std::vector<TDirEntry>& Entries() const { return Entries_; }
  // The focused entry, nullptr when the list is empty.
  const TDirEntry* FocusedEntry() const;

  void GetText(std::string& dest, int item, int maxLen) override;
  void FocusItem(int item) override;

 private:
  std::vector<TDirEntry> Entries_;
};

// The info pane entry of the dialog palette.
inline constexpr uint8_t cpInfoPane[1] = {30};

class TFileInfoPane : public TView {
 public:
  explicit TFileInfoPane(const TRect& bounds);
  void Draw() override;
  TPalette GetPalette() const override;

  // What row 0 shows: the directory with the mask.
  std::string Path;
  // Row 1 describes this list's focused entry (nothing when it has none).
  const TFileList* List = nullptr;
};

// Row 1 of the pane for entry, width columns: name, size (or "Directory"),
// date and time of the last change, as "Dec 22, 2026  16:05".
std::string DescribeEntry(const TDirEntry& entry, int width);

}  // namespace tv
