#pragma once
// Windows bound to a process, and the process type that reports its own
// suspension, resumption and stop in its window.
//
// A TProcWindow and its process are tied both ways: the window keeps the
// process's name (ProcName) and the process's Param points at the window
// (as a tv::TView*). Making the window starts the process; destroying the
// window deletes whatever process then bears that name. The Actions commands
// (also as broadcasts) act on the process by that name.
//
// Windows and their processes are built and inserted with switching locked;
// every process body that owns a window begins with WaitForWindow.
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/process.h"
#include "tv/text_device.h"
#include "tv/window.h"

namespace tv {
class TTerminal;
}

namespace quorin {

class TProcWindow : public tv::TWindow {
 public:
  // Build through NewProcWindow, which starts the process.
  TProcWindow(const tv::TRect& bounds, std::string_view title);
  // With interrupts off from start to end, so that no process runs and no
  // tick is served while the process and its window are taken apart:
  // DeleteProcess(ProcName) (a missing process is no error), then the
  // window's views.
  ~TProcWindow() override;

  // The Actions commands, as commands, broadcasts or the application's own
  // classes, act on the process named ProcName (results ignored) and are
  // cleared; cmDelete closes the window.
  void HandleEvent(tv::TEvent& event) override;

  // Binds the process to the window and registers it: ofTileable, ProcName,
  // the process's Param, StartProcess. On a refusal (a process of that name
  // exists, the table is full) ProcName is cleared again, the process
  // destroyed and false returned; the window then deletes no process.
  bool Start(TProcess* process);

  // The bound process's name; empty before Start and after the destructor.
  std::string ProcName;

 protected:
  // DeleteProcess(ProcName) once, with interrupts off; ProcName is empty
  // afterwards. Derived destructors call it first, so that the process is
  // gone before any of the window's parts.
  void DeleteBoundProcess();
};

// A process window whose interior is a terminal of 512 bytes; its process
// writes lines into it through Output.
class TTermWindow : public TProcWindow {
 public:
  static constexpr size_t kTerminalBytes = 512;

  TTermWindow(const tv::TRect& bounds, std::string_view title);
  // Deletes the process (interrupts off), closes Output, then the process
  // window's destructor: the process never writes into a closed channel.
  ~TTermWindow() override;

  // Binds Output to Terminal and opens it for writing.
  void ResetOutput();
  // With switching locked: writes text and a line end; on an I/O error the
  // channel is bound and opened afresh and the line is lost. May be called
  // from any process and from the UI context.
  void WriteLine(std::string_view text);

  tv::TOutputChannel Output;
  tv::TTerminal* Terminal = nullptr;
};

// Makes a window of type W (constructed from args) for process and starts
// the process; nullptr, with the process destroyed, when process is nil,
// memory is low, the window cannot be had or the start is refused. Call
// with switching locked, and insert the window before unlocking.
template <class W, class... Args>
W* NewProcWindow(TProcess* process, Args&&... args) {
  if (process == nullptr) return nullptr;
  if (LowMemory()) {
    delete process;
    return nullptr;
  }
  W* window = new (std::nothrow) W(std::forward<Args>(args)...);
  if (window == nullptr) {
    delete process;
    return nullptr;
  }
  if (!window->Start(process)) {
    delete window;
    return nullptr;
  }
  return window;
}

// The window a process's Param denotes (nullptr when none): the views that
// process windows store there.
inline tv::TView* ParamView(void* param) { return static_cast<tv::TView*>(param); }

// A process that writes "Suspended", "Resumed" and "Stopped" into its
// terminal window whenever those operations are applied to it (by whoever
// applies them, itself included: every Sleep goes through Suspend), then
// carries them out.
class TTermProcess : public TProcess {
 public:
  using TProcess::TProcess;
  void Suspend(int16_t ms) override;
  void Resume() override;
  void Stop() override;

 protected:
  // Writes text into the process's terminal window, if it has one.
  void Notice(std::string_view text);
};

// Carries out an Actions command other than cmDelete on the process named
// name (Suspend for 15 s), ignoring the result; false when command is none
// of cmLock, cmUnlock, cmSuspend, cmResume, cmStop and cmRestart.
bool ApplyAction(const char* name, uint16_t command);

// The first step of the body of every process that owns a window: yields
// until the window (GetParam) has been inserted, then sleeps 500 ms.
void WaitForWindow();

}  // namespace quorin
