#pragma once
// TSystemTableWindow: lists every registered process, one row each in table
// order, and acts on the selected row through its local menu. Its process
// "System Table" refreshes the list; locking that process freezes it.
// At most one exists (SystemTableWindow).
#include <cstdint>

#include "shell/proc_window.h"
#include "systable/header_list_box.h"
#include "systable/process_list_box.h"
#include "tv/menu.h"
#include "tv/static_text.h"

namespace quorin {

class TTableSnapshot;

// The window's commands; each acts on the selected row's process by name.
inline constexpr uint16_t cmStLock = 4001;
inline constexpr uint16_t cmStUnlock = 4002;
inline constexpr uint16_t cmStResume = 4003;
inline constexpr uint16_t cmStStop = 4004;
inline constexpr uint16_t cmStRestart = 4005;
inline constexpr uint16_t cmStDelete = 4006;  // on "System Table": closes the window
inline constexpr uint16_t cmStPriorityUp = 4007;
inline constexpr uint16_t cmStPriorityDown = 4008;
inline constexpr uint16_t cmStLockTable = 4009;    // whatever row is selected
inline constexpr uint16_t cmStUnlockTable = 4010;  // whatever row is selected
inline constexpr uint16_t cmStSelect = 4011;       // brings the process's window to the front

inline constexpr char kSystemTableHeader[] = "Priory     Name          Status      Time   Mail_Box    Stack_Free";

class TSystemTableWindow : public TProcWindow {
 public:
  // The views: local menu bar, count label, the standard scroll bars (the
  // horizontal one shared by list and header, range 0..40), the list, the
  // header; the focus on the list. Build with NewSystemTableWindow.
  explicit TSystemTableWindow(const tv::TRect& bounds);
  // Empties the list, detaches the refresh process (Param nil), then the
  // process window's destructor deletes it; SystemTableWindow := nil when
  // it was this window.
  ~TSystemTableWindow() override;

  tv::TPalette GetPalette() const override;
  void HandleEvent(tv::TEvent& event) override;

  // The refresh step, with switching locked: the list shows snapshot,
  // keeping the focused row position (cut to the new last row), and the
  // label the count.
  void ShowSnapshot(const TTableSnapshot* snapshot);

  TProcessListBox* ListBox = nullptr;
  tv::TStaticText* CountText = nullptr;
  THeaderListBox* Header = nullptr;

 private:
  // A table command on the focused row. A command while the list is empty,
  // or on a row whose process has gone since the refresh, does nothing.
  void RowCommand(uint16_t command);
  // Selects the desktop view that param denotes, if any.
  void SelectWindowOf(void* param);
};

// The open System Table window, nullptr when there is none.
extern TSystemTableWindow* SystemTableWindow;

// Makes the window with its refresh process started and sets
// SystemTableWindow; nullptr (nothing left registered) on low memory, a
// "System Table" already registered or a full table. Call with switching
// locked.
TSystemTableWindow* NewSystemTableWindow(const tv::TRect& bounds);

// The local menu: "System_Table_~M~enu" with its items, shortcut texts and
// keys.
tv::TMenu SystemTableMenu();

}  // namespace quorin
