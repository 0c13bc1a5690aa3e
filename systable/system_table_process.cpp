#include "systable/system_table_process.h"

#include <cstdlib>
#include <new>

#include "kernel/kernel.h"
#include "shell/proc_window.h"
#include "systable/system_table_window.h"

namespace quorin {

namespace {

constexpr int16_t kFirstRefreshMs = 200;
constexpr int kRefreshMs = 500;
constexpr int kRefreshSpreadMs = 250;

TSystemTableWindow* AttachedWindow(void* param) { return dynamic_cast<TSystemTableWindow*>(ParamView(param)); }

}  // namespace

void TSystemTableProcess::Delete() {
  TSystemTableWindow* window = AttachedWindow(Param);
  if (window != nullptr) window->ListBox->ForgetSnapshot();
  Snapshot.reset();
  if (window != nullptr) {
    // The window's destructor detaches this process and deletes it by
    // name, which comes back here without a window: nothing of this
    // process may be used after Close.
    window->Close();
    return;
  }
  TProcess::Delete();
}

void TSystemTableProcess::Refresh() {
  TSwitchLocked locked;
  if (Snapshot == nullptr && !LowMemory()) Snapshot.reset(new (std::nothrow) TTableSnapshot);
  if (Snapshot == nullptr) return;
  Snapshot->Take();
  if (TSystemTableWindow* window = AttachedWindow(Param)) window->ShowSnapshot(Snapshot.get());
  Snapshot->EndTake();
}

void SystemTableProc() {
  Sleep(kFirstRefreshMs);
  const uint16_t priority = GetPriority("");
  auto* self = dynamic_cast<TSystemTableProcess*>(GetCurrentProcess());
  if (self == nullptr) DeleteProcess("");
  for (;;) {
    self->Refresh();
    SetPriority("", int16_t(priority));
    Sleep(int16_t(kRefreshMs + std::rand() % kRefreshSpreadMs));
  }
}

}  // namespace quorin
