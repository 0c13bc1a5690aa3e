#include "tv/file_list.h"

#include <cstdio>

#include "tv/group.h"
#include "tv/platform/cp437.h"
#include "tv/scroll_bar.h"

namespace tv {

TFileList::TFileList(const TRect& bounds, TScrollBar* bar) : TListViewer(bounds, 2, nullptr, bar) {
  SetRange(0);
}

void TFileList::NewList(std::vector<TDirEntry> entries) {
  Entries_ = std::move(entries);
  // The entries are replaced first, so that a call back into GetText or FocusItem finds the new
  // ones.
  TListViewer::NewList(int(Entries_.size()));
  // With no item to focus, the owner is told here that the former entry is gone.
  if (Entries_.empty()) Message(Owner, evBroadcast, cmFileFocused, nullptr);
}

const TDirEntry* TFileList::FocusedEntry() const {
  return Focused >= 0 && size_t(Focused) < Entries_.size() ? &Entries_[size_t(Focused)] : nullptr;
}

void TFileList::GetText(std::string& dest, int item, int) {
  // Shown as its characters; the entry keeps the name's own bytes.
  const TDirEntry& e = Entries_[size_t(item)];
  dest = TextToCells(e.Name);
  if (e.IsDirectory) dest += '/';
}

void TFileList::FocusItem(int item) {
  TListViewer::FocusItem(item);
  // Sent after the base has moved Focused, so that FocusedEntry gives the new entry.
  Message(Owner, evBroadcast, cmFileFocused, const_cast<TDirEntry*>(FocusedEntry()));
}

TFileInfoPane::TFileInfoPane(const TRect& bounds) : TView(bounds) {}

TPalette TFileInfoPane::GetPalette() const { return cpInfoPane; }

std::string DescribeEntry(const TDirEntry& entry, int width) {
  static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Name in the first 16 columns, then the size right-aligned in 10, then
  // the date and the time, each after one blank: 45 columns, the room the
  // file dialog's information line has.
  std::string row = TextToCells(entry.Name).substr(0, 16);
  row.resize(16, ' ');
  char tail[64];
  TFileTime t = LocalFileTime(entry.Time);
  const char* month = t.Month >= 1 && t.Month <= 12 ? kMonths[t.Month - 1] : "???";
  if (entry.IsDirectory) {
    std::snprintf(tail, sizeof tail, " Directory");
  } else {
    std::snprintf(tail, sizeof tail, "%10lld", static_cast<long long>(entry.Size));
  }
  row += tail;
  std::snprintf(tail, sizeof tail, " %s %2d, %04d %02d:%02d", month, t.Day, t.Year, t.Hour,
                t.Minute);
  row += tail;
  if (width >= 0 && row.size() > size_t(width)) row.resize(size_t(width));
  return row;
}

void TFileInfoPane::Draw() {
  uint8_t color = MapColor(1);
  TDrawBuffer b;
  for (int y = 0; y < Size.Y; ++y) {
    b.MoveChar(0, ' ', color, Size.X);
    int room = Size.X - 2;
    if (y == 0 && room > 0) {
      // A long path keeps its end, where the directory's own name is.
      const std::string cells = TextToCells(Path);
      std::string_view p = cells;
      if (int(p.size()) > room) p = p.substr(p.size() - size_t(room));
      b.MoveStr(1, p, color);
    } else if (y == 1 && List != nullptr && List->FocusedEntry() != nullptr && room > 0) {
      b.MoveStr(1, DescribeEntry(*List->FocusedEntry(), room), color);
    }
    WriteLine(0, y, Size.X, 1, b);
  }
}

}  // namespace tv
