#pragma once
// TLoadWindow: where the processor goes. One row per process and one for
// the UI context, each with its share of the ticks of the last second as a
// percentage and a bar, sorted by share. Its own process "Load" takes a
// load snapshot once a second and shows the shares since the one before;
// the Actions commands act on that process (locking it freezes the
// figures). At most one exists (LoadWindow).
#include <memory>
#include <string>
#include <vector>

#include "kernel/load.h"
#include "app/load_shares.h"
#include "shell/proc_window.h"
#include "tv/list_viewer.h"

namespace quorin {

inline constexpr char kLoadName[] = "Load";

// The window's list: the rows of the last refresh.
class TLoadList : public tv::TListViewer {
 public:
  TLoadList(const tv::TRect& bounds, tv::TScrollBar* vScrollBar);
  // The row text of item: LoadRowText with a bar that fills the row.
  void GetText(std::string& dest, int item, int maxLen) override;
  // Shows rows, keeping the focused position (cut to the new last row).
  void ShowRows(std::vector<TLoadShare> rows);
  const std::vector<TLoadShare>& Rows() const { return Rows_; }

 private:
  std::vector<TLoadShare> Rows_;
};

class TLoadWindow : public TProcWindow {
 public:
  // The list with its vertical bar, and the first snapshot. Build with
  // NewLoadWindow.
  explicit TLoadWindow(const tv::TRect& bounds);
  // Deletes the process first, then the views; LoadWindow := nil when it
  // was this window.
  ~TLoadWindow() override;

  tv::TPalette GetPalette() const override;

  // The refresh step, with switching locked: a new snapshot, the shares
  // since the one before in the list, the list redrawn.
  void Refresh();

  TLoadList* List = nullptr;

 private:
  // Snapshots live with the window, not on the process's stack: they are
  // large, and a process deleted mid-cycle runs no destructor.
  std::unique_ptr<TLoadSnapshot> Before_;
  std::unique_ptr<TLoadSnapshot> After_;
};

// The open Load window, nullptr when there is none.
extern TLoadWindow* LoadWindow;

// Where the Load window goes on a desktop of extent e.
tv::TRect LoadWindowBounds(const tv::TRect& e);

// Makes the window with its process started and sets LoadWindow; nullptr
// (nothing left registered) on low memory, a "Load" process already
// registered or a full table. Call with switching locked.
TLoadWindow* NewLoadWindow(const tv::TRect& bounds);

// Body of "Load": waits for its window, then refreshes it once a second.
[[noreturn]] void LoadProc();

}  // namespace quorin
