/*
 * Builds the process table window and turns its menu commands into kernel calls. The refresh
 * process hands each new snapshot to ShowSnapshot, which updates list and count. A command travels
 * from HandleEvent to RowCommand, which finds the focused row's process, copies its name under the
 * switch lock and acts by that name after letting the lock go. Window and process refer to each
 * other, so the destructor cuts both links before it deletes the process.
 */
#include "systable/system_table_window.h"

#include <cstdio>
#include <cstring>

#include "kernel/kernel.h"
#include "systable/local_menu_bar.h"
#include "systable/system_table_process.h"
#include "tv/scroll_bar.h"

namespace quorin {

TSystemTableWindow* SystemTableWindow = nullptr;

namespace {

constexpr int16_t kRefreshPriority = 110;
constexpr uint16_t kTimeLimitMs = 32767;  // the kernel cuts it to its maximum
constexpr uint16_t kStackBytes = 4500;
constexpr int kCountWidth = 18;
constexpr int kHeaderRow = 2;
constexpr int kListRow = 4;
constexpr int kSidewaysRange = 40;
constexpr int16_t kPriorityStep = 10;
// Its buffer holds every later text of the label.
constexpr char kInitialCount[] = "Processes: Processes: ";

}  // namespace

tv::TMenu SystemTableMenu() {
  using tv::MenuItem;
  using tv::hcNoContext;
  // The key code and the shortcut text are separate arguments, so a changed key needs both edited.
  // The commands must lie between cmStLock and cmStSelect, or HandleEvent passes them over.
  return {tv::SubMenu("System_Table_~M~enu", hcNoContext, {
      MenuItem("Select", cmStSelect, tv::kbAltE, hcNoContext, "Alt+E"),
      MenuItem("Lock", cmStLock, tv::kbAltL, hcNoContext, "Alt+L"),
      MenuItem("Unlock", cmStUnlock, tv::kbAltU, hcNoContext, "Alt+U"),
      // A process suspended from the table would otherwise have no way back.
      MenuItem("Resume", cmStResume, tv::kbAltC, hcNoContext, "Alt+C"),
      MenuItem("Stop", cmStStop, tv::kbAltS, hcNoContext, "Alt+S"),
      MenuItem("Restart", cmStRestart, tv::kbAltR, hcNoContext, "Alt+R"),
      MenuItem("Delete", cmStDelete, tv::kbAltD, hcNoContext, "Alt+D"),
      tv::MenuLine(),
      MenuItem("Priory Up", cmStPriorityUp, tv::kbGrayMinus, hcNoContext, "Gray-"),
      MenuItem("Priory Down", cmStPriorityDown, tv::kbGrayPlus, hcNoContext, "Gray+"),
      tv::MenuLine(),
      MenuItem("Lock   table", cmStLockTable, tv::kbCtrlDel, hcNoContext, "Ctrl+Del"),
      MenuItem("UnLock table", cmStUnlockTable, tv::kbCtrlIns, hcNoContext, "Ctrl+Ins"),
  })};
}

// Inside the frame, row 0 holds the menu bar with the count at its right end, row 2 the header,
// with rows 1 and 3 left for the header's own frame, and the list starts at row 4.
TSystemTableWindow::TSystemTableWindow(const tv::TRect& bounds) : TProcWindow(bounds, kSystemTableName) {
  tv::TRect in = GetExtent();
  in.Grow(-1, -1);
  Insert(new TLocalMenuBar(tv::TRect(in.A.X, in.A.Y, in.B.X, in.A.Y + 1), SystemTableMenu()));
  CountText = new tv::TStaticText(tv::TRect(in.B.X - kCountWidth, in.A.Y, in.B.X, in.A.Y + 1), kInitialCount);
  // Both edges follow the window's right side, so the label keeps its width when the window is
  // resized.
  CountText->GrowMode = tv::gfGrowLoX | tv::gfGrowHiX;
  Insert(CountText);
  tv::TScrollBar* sideways = StandardScrollBar(tv::sbHorizontal | tv::sbHandleKeyboard);
  tv::TScrollBar* vertical = StandardScrollBar(tv::sbVertical | tv::sbHandleKeyboard);
  ListBox = new TProcessListBox(tv::TRect(in.A.X, in.A.Y + kListRow, in.B.X, in.B.Y), sideways, vertical);
  ListBox->GrowMode = tv::gfGrowHiX | tv::gfGrowHiY;
  Insert(ListBox);
  Header = new THeaderListBox(tv::TRect(in.A.X, in.A.Y + kHeaderRow, in.B.X, in.A.Y + kHeaderRow + 1), sideways,
                              kSystemTableHeader);
  Header->Options |= tv::ofFramed;
  Header->GrowMode = tv::gfGrowHiX;
  Insert(Header);
  sideways->SetRange(0, kSidewaysRange);
  SelectNext(false);  // from the header to the list
}

TSystemTableWindow::~TSystemTableWindow() {
  TInterruptsOff off;
  // The process owns the snapshot, so the list must let go of it before the process is deleted.
  ListBox->ForgetSnapshot();
  if (auto* refresh = dynamic_cast<TSystemTableProcess*>(FindProcess(ProcName.c_str()))) {
    if (refresh->Snapshot != nullptr) refresh->Snapshot->Clear();
    // With Param still set, TSystemTableProcess::Delete would find this window and call Close on
    // it again during its destruction; with nullptr it goes on to the base Delete.
    refresh->Param = nullptr;
  }
  DeleteBoundProcess();
  if (SystemTableWindow == this) SystemTableWindow = nullptr;
}

tv::TPalette TSystemTableWindow::GetPalette() const { return tv::cpGrayDialog; }

void TSystemTableWindow::ShowSnapshot(const TTableSnapshot* snapshot) {
  TSwitchLocked locked;
  // Read before NewSnapshot, which moves the focus to row 0 on its way. With row 7 focused and 5
  // processes left it becomes 4; with none left it becomes -1, which focuses nothing.
  int focused = ListBox->Focused;
  const int count = snapshot != nullptr ? snapshot->Count() : 0;
  if (focused > count - 1) focused = count - 1;
  ListBox->NewSnapshot(snapshot, focused);
  char text[sizeof kInitialCount];
  std::snprintf(text, sizeof text, "Processes: %4d", count);
  CountText->SetText(text);
  CountText->DrawView();
}

void TSystemTableWindow::HandleEvent(tv::TEvent& event) {
  TProcWindow::HandleEvent(event);
  if (event.What != tv::evCommand) return;
  const uint16_t command = event.Message.Command;
  // One range test covers the table commands because they are numbered without gaps, 4001 to 4011;
  // a new one outside that range would be ignored here.
  if (command < cmStLock || command > cmStSelect) return;
  // Cleared first: closing the window ends every use of it.
  ClearEvent(event);
  RowCommand(command);
}

void TSystemTableWindow::RowCommand(uint16_t command) {
  const TTableSnapshot* snapshot = ListBox->Snapshot();
  const int row = ListBox->Focused;
  if (snapshot == nullptr || row < 0 || row >= snapshot->Count()) return;
  if (command == cmStLockTable) {
    LockProcess(kSystemTableName);
    return;
  }
  if (command == cmStUnlockTable) {
    UnlockProcess(kSystemTableName);
    return;
  }
  // Name and parameter are taken only from a process still registered; the
  // calls below go by a copy of the name, since the process may go during
  // them.
  char name[kMaxNameLength + 1];
  void* param;
  {
    // The lock covers the check and the copying together; otherwise the process could be deleted
    // between Live's answer and the reading of its name.
    TSwitchLocked locked;
    const TProcess* p = snapshot->Live(int16_t(row));
    if (p == nullptr) return;
    std::strncpy(name, p->Name.get(), sizeof name - 1);
    name[sizeof name - 1] = '\0';
    param = p->Param;
  }
  switch (command) {
    case cmStLock: LockProcess(name); break;
    case cmStUnlock: UnlockProcess(name); break;
    case cmStResume: ResumeProcess(name); break;
    case cmStStop: StopProcess(name); break;
    case cmStRestart: RestartProcess(name); break;
    case cmStDelete:
      // DeleteProcess on this name would run the process's own Delete, which closes this window
      // anyway.
      if (std::strcmp(name, kSystemTableName) == 0) Close();  // ends this window
      else DeleteProcess(name);
      break;
    case cmStPriorityUp: ChangePriority(name, -kPriorityStep); break;
    case cmStPriorityDown: ChangePriority(name, kPriorityStep); break;
    case cmStSelect: SelectWindowOf(param); break;
    default: break;
  }
}

void TSystemTableWindow::SelectWindowOf(void* param) {
  // The parameter is compared, never followed: only a view on the desktop
  // is selected.
  if (param == nullptr || Owner == nullptr) return;
  for (int i = 0; i < Owner->Count(); ++i) {
    tv::TView* v = Owner->At(i);
    if (static_cast<void*>(v) == param) {
      v->Select();
      return;
    }
  }
}

TSystemTableWindow* NewSystemTableWindow(const tv::TRect& bounds) {
  TSystemTableProcess* process = NewProcess<TSystemTableProcess>(kSystemTableName, true, kRefreshPriority, kTimeLimitMs,
                                                      uint16_t(0), BytesToParas(kStackBytes), &SystemTableProc,
                                                      nullptr);
  TSystemTableWindow* window = NewProcWindow<TSystemTableWindow>(process, bounds);
  if (window != nullptr) {
    SystemTableWindow = window;
    // The process body sleeps 200 ms before its own first refresh; without this call the list
    // would stay empty until then.
    process->Refresh();
  }
  return window;
}

}  // namespace quorin
