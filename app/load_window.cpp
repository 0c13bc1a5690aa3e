/*
 * Measures processor use by comparing two load snapshots and lists the result in a window.
 * NewLoadWindow makes the process first and then the window bound to it. LoadProc, the body of
 * that process, finds the window through its parameter and calls Refresh, which hands new shares
 * to the list under the switching lock.
 */
#include "app/load_window.h"

#include <algorithm>
#include <new>
#include <utility>

#include "kernel/kernel.h"
#include "tv/palette.h"
#include "tv/scroll_bar.h"

namespace quorin {

TLoadWindow* LoadWindow = nullptr;

namespace {

constexpr int16_t kLoadPriority = 110;
constexpr uint16_t kTimeLimitMs = 32767;  // the kernel cuts it to its maximum
constexpr uint16_t kStackBytes = 3000;
constexpr int16_t kRefreshMs = 1000;
constexpr int kWindowWidth = 52;
constexpr int kWindowHeight = 12;
// Columns of a row before its bar: name, blank, percentage and " % ".
constexpr int kBarColumn = 27;

}  // namespace

TLoadList::TLoadList(const tv::TRect& bounds, tv::TScrollBar* vScrollBar)
    : TListViewer(bounds, 1, nullptr, vScrollBar) {}

// With maxLen 50 the bar gets 50 - 2 - 27 - 1 = 20 columns.
void TLoadList::GetText(std::string& dest, int item, int maxLen) {
  if (item < 0 || item >= int(Rows_.size())) {
    dest.clear();
    return;
  }
  // The list shows maxLen - 2 columns of it (a blank comes first); one is
  // left blank after the bar.
  dest = LoadRowText(Rows_[size_t(item)], maxLen - 2 - kBarColumn - 1);
}

void TLoadList::ShowRows(std::vector<TLoadShare> rows) {
  // Saved before the range changes. Focus 7 with 5 new rows becomes min(7, 4) = 4; with no rows
  // FocusItemNum gets -1.
  const int focused = Focused;
  Rows_ = std::move(rows);
  SetRange(int(Rows_.size()));
  FocusItemNum(std::min(focused, int(Rows_.size()) - 1));
  DrawView();
}

TLoadWindow::TLoadWindow(const tv::TRect& bounds)
    : TProcWindow(bounds, kLoadName),
      Before_(new (std::nothrow) TLoadSnapshot),
      After_(new (std::nothrow) TLoadSnapshot) {
  tv::TRect interior = GetExtent();
  interior.Grow(-1, -1);
  List = new TLoadList(interior, StandardScrollBar(tv::sbVertical | tv::sbHandleKeyboard));
  List->GrowMode = tv::gfGrowHiX | tv::gfGrowHiY;
  Insert(List);
  // The baseline for the first Refresh. If either allocation failed, Refresh returns early and the
  // list gets no rows.
  if (Before_ != nullptr) TakeLoadSnapshot(*Before_);
}

TLoadWindow::~TLoadWindow() {
  TInterruptsOff off;
  // Must precede the destruction of the members, since the process's Refresh uses both snapshots.
  DeleteBoundProcess();
  if (LoadWindow == this) LoadWindow = nullptr;
}

tv::TPalette TLoadWindow::GetPalette() const { return tv::cpGrayDialog; }

void TLoadWindow::Refresh() {
  TSwitchLocked locked;
  if (Before_ == nullptr || After_ == nullptr) return;
  TakeLoadSnapshot(*After_);
  List->ShowRows(LoadShares(*Before_, *After_));
  // The newest snapshot becomes the next baseline; the older buffer is overwritten on the next
  // turn.
  std::swap(Before_, After_);
}

tv::TRect LoadWindowBounds(const tv::TRect& e) {
  tv::TRect r(e.A.X, e.A.Y, e.A.X + kWindowWidth, e.A.Y + kWindowHeight);
  // An extent from 0 to 40 gives min(52, 40) = 40.
  r.B.X = std::min(r.B.X, e.B.X);
  r.B.Y = std::min(r.B.Y, e.B.Y);
  return r;
}

TLoadWindow* NewLoadWindow(const tv::TRect& bounds) {
  TProcess* process = NewProcess<TProcess>(kLoadName, true, kLoadPriority, kTimeLimitMs, uint16_t(0),
                                           BytesToParas(kStackBytes), &LoadProc, nullptr);
  TLoadWindow* window = NewProcWindow<TLoadWindow>(process, bounds);
  if (window != nullptr) LoadWindow = window;
  return window;
}

void LoadProc() {
  WaitForWindow();
  for (;;) {
    {
      // Read at every turn and under the lock: the window may have gone.
      TSwitchLocked locked;
      if (auto* window = dynamic_cast<TLoadWindow*>(ParamView(GetParam()))) window->Refresh();
    }
    // Outside the block, so the lock is released before sleeping.
    Sleep(kRefreshMs);
  }
}

}  // namespace quorin
