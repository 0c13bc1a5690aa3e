/*
 * Ties a window to a kernel process and keeps both ends valid while either goes away. Start stores
 * the window in the process's Param and the process's name in ProcName; from then on menu commands
 * reach the process by name, and the process reaches its window through Param. Teardown runs the
 * other way round: the process goes first, then the output channel, then the views.
 */
#include "shell/proc_window.h"

#include "kernel/clock.h"
#include "kernel/control.h"
#include "kernel/dispatcher.h"
#include "kernel/machine/machine.h"
#include "shell/app_commands.h"
#include "tv/scroll_bar.h"
#include "tv/terminal.h"
#include "tv/files/text_file.h"

namespace quorin {

namespace {

constexpr int16_t kActionSuspendMs = 15000;
constexpr int16_t kWindowSettleMs = 500;

}  // namespace

TProcWindow::TProcWindow(const tv::TRect& bounds, std::string_view title)
    : TWindow(bounds, title, tv::wnNoNumber) {}

bool TProcWindow::Start(TProcess* process) {
  if (process == nullptr) return false;
  Options |= tv::ofTileable;
  ProcName = process->Name.get();
  // Cast to TView* before it becomes a void*, because ParamView casts it back to exactly that
  // type. It is set before StartProcess since the body may read it as soon as it runs.
  process->Param = static_cast<tv::TView*>(this);
  if (StartProcess(process) != krOk) {
    // The refused name may belong to another registered process, which the window's destructor
    // would otherwise delete.
    ProcName.clear();
    delete process;
    return false;
  }
  return true;
}

void TProcWindow::DeleteBoundProcess() {
  TInterruptsOff off;
  // A derived destructor has usually been here already; the base destructor's second call then
  // ends at the empty name.
  if (ProcName.empty()) return;
  // Refused while another flow is deleting the process: its Delete goes on
  // after this window is gone, so the process lets go of it.
  if (DeleteProcess(ProcName.c_str()) != krOk)
    if (TProcess* p = ResolveNamed(ProcName.c_str()); p != nullptr && p->Param == static_cast<tv::TView*>(this))
      p->Param = nullptr;
  ProcName.clear();
}

TProcWindow::~TProcWindow() {
  TInterruptsOff off;
  DeleteBoundProcess();
  DestroySubviews();
}

void TProcWindow::HandleEvent(tv::TEvent& event) {
  TWindow::HandleEvent(event);
  // A cmClose handled above has destroyed the window and cleared the event:
  // nothing of the window is touched unless the event is still a message.
  if (!(event.What & tv::evMessage)) return;
  if (event.Message.Command == cmDelete) {
    ClearEvent(event);
    Close();  // the destructor deletes the process
    // ProcName may be gone with the window, so ApplyAction must not be reached.
    return;
  }
  if (ApplyAction(ProcName.c_str(), event.Message.Command)) ClearEvent(event);
}

bool ApplyAction(const char* name, uint16_t command) {
  switch (command) {
    case cmLock: LockProcess(name); return true;
    case cmUnlock: UnlockProcess(name); return true;
    case cmSuspend: SuspendProcess(name, kActionSuspendMs); return true;
    case cmResume: ResumeProcess(name); return true;
    case cmStop: StopProcess(name); return true;
    case cmRestart: RestartProcess(name); return true;
    default: return false;
  }
}

TTermWindow::TTermWindow(const tv::TRect& bounds, std::string_view title) : TProcWindow(bounds, title) {
  tv::TRect interior = GetExtent();
  interior.Grow(-1, -1);
  tv::TScrollBar* h = StandardScrollBar(tv::sbHorizontal | tv::sbHandleKeyboard);
  tv::TScrollBar* v = StandardScrollBar(tv::sbVertical | tv::sbHandleKeyboard);
  Terminal = new tv::TTerminal(interior, h, v, kTerminalBytes);
  ResetOutput();
  Insert(Terminal);
}

TTermWindow::~TTermWindow() {
  TInterruptsOff off;
  DeleteBoundProcess();
  // Closed while Terminal still exists; the base destructor destroys the views afterwards.
  Output.Close();
}

void TTermWindow::ResetOutput() {
  Output.Assign(Terminal);
  Output.Rewrite();
}

void TTermWindow::WriteLine(std::string_view text) {
  TSwitchLocked locked;
  if (Output.WriteLine(text) != tv::ioOk) ResetOutput();
}

void TTermProcess::Notice(std::string_view text) {
  if (Param == nullptr) return;
  // A window of another type yields nullptr, and the notice is dropped.
  auto* window = dynamic_cast<TTermWindow*>(ParamView(Param));
  if (window != nullptr) window->WriteLine(text);
}

void TTermProcess::Suspend(int16_t ms) {
  // Written first: a process that suspends itself would get to a later line only after it resumes.
  Notice("Suspended");
  TProcess::Suspend(ms);
}

void TTermProcess::Resume() {
  Notice("Resumed");
  TProcess::Resume();
}

void TTermProcess::Stop() {
  Notice("Stopped");
  TProcess::Stop();
}

void WaitForWindow() {
  tv::TView* window = ParamView(GetParam());
  if (window != nullptr) {
    for (;;) {
      {
        // The inner block releases the lock before Yield, so the flow that inserts the window can
        // run.
        TSwitchLocked locked;
        if (window->Owner != nullptr) break;
      }
      Yield();
    }
  }
  Sleep(kWindowSettleMs);
}

}  // namespace quorin
