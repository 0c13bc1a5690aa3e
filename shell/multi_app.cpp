#include "shell/multi_app.h"

#include <atomic>
#include <new>

#include "kernel/kernel.h"
#include "shell/file_service.h"
#include "shell/windows_warning.h"
#include "tv/commands.h"
#include "tv/platform/input.h"
#include "tv/status_line.h"
#include "tv/platform/terminal_driver.h"

namespace quorin {

TMultiApp* MultiApp = nullptr;
bool MousePresent = false;

namespace {

constexpr int16_t kMousePriority = 101;
constexpr int16_t kKeyboardPriority = 102;
constexpr uint16_t kDeviceStackBytes = 600;

void StartDeviceProcess(const char* name, int16_t priority, TProcessBody body) {
  TProcess* p = NewProcess<TSystemProcess>(name, true, priority, 0, 0, BytesToParas(kDeviceStackBytes),
                                           body, nullptr);
  // The outcome is not examined; a refused process is only not leaked.
  if (p != nullptr && StartProcess(p) != krOk) delete p;
}

// Set by a process that found the queue full and waits to post; the idle
// UI context then lets it go on at once instead of halting for a tick (a
// burst of keys is handled as fast as it can be, not one queue a tick).
std::atomic<bool> PosterWaiting{false};

}  // namespace

bool TMultiApp::Init() {
  SetFatalHook(&tv::RestoreTerminal);
  MousePresent = Machine().ResetMouse();
  InitViews();
  Direct = true;
  if (!SetupKernel()) return false;
  // The machine answers the Windows question once it is open (its timer
  // exists). The box is served by the framework's own polling: no kernel,
  // no process yet.
  Machine().Open();
  if (Machine().WindowsEnhanced()) ShowWindowsWarning();
  Queue.reset(new (std::nothrow) TEventQueue);
  if (Queue == nullptr) return false;
  DialogBusy = false;
  KernelInit(uint8_t(KernelMode), TickRate);
  KernelStarted_ = true;
  // From here on the UI context works with switching locked.
  LockSwitch();
  if (MousePresent) StartDeviceProcess("...Mouse", kMousePriority, &MouseProc);
  StartDeviceProcess("...Keyboard", kKeyboardPriority, &KeyboardProc);
  MultiApp = this;
  Direct = false;
  return true;
}

TMultiApp::~TMultiApp() {
  LockSwitch();  // for good: no process runs between the steps below
  if (MultiApp == this) MultiApp = nullptr;
  Queue.reset();
  // The views go before the kernel stops: window destructors delete their
  // processes by name.
  DestroySubviews();
  Desktop = nullptr;
  MenuBar = nullptr;
  StatusLine = nullptr;
  if (KernelStarted_) KernelDone();
}

bool TMultiApp::SetupKernel() {
  KernelMode = smReal;
  TickRate = 100;
  return true;
}

void TMultiApp::PutEvent(tv::TEvent& event) {
  if (Direct) {
    TApplication::PutEvent(event);
    return;
  }
  Queue->Put(event);
}

void TMultiApp::GetEvent(tv::TEvent& event) {
  if (Direct) {
    TApplication::GetEvent(event);
    return;
  }
  if (!DialogBusy && !DeferredDialogs_.empty()) {
    event = DeferredDialogs_.front();
    DeferredDialogs_.pop_front();
  } else {
    Queue->Get(event);
  }
  if (event.What == tv::evNothing && Answered_) {
    // A requester waits for its reply and posts its next request at once:
    // let it run now, and serve that request without an idle step in
    // between (else a copy gets one request served per tick). The idle
    // step still runs once per tick while requests keep coming.
    Answered_ = false;
    UnlockSwitch();
    Yield();
    LockSwitch();
    Queue->Get(event);
    if (event.What != tv::evNothing && Machine().BiosTicks() != IdleTicks_) Idle();
  }
  if (event.What == tv::evNothing) {
    Idle();
    IdleHalt();
    return;
  }
  Driver().SetInputDrained(false);
  Route(event);
  if (DialogBusy && event.What == tv::evCommand && event.Message.Command == tv::cmQuit) {
    // A prompt that a process asked for gives way to the quit: it closes as
    // cancelled, and the quit comes again once it is closed, so the
    // program ends even while copies wait for their file names.
    tv::TView* top = TopView();
    if (top != nullptr && top != this) top->EndModal(tv::cmCancel);
    PutEvent(event);
  }
}

// Status-line keys act before anything else; file requests are carried out
// at once, even inside a running dialog's loop; dialog requests one at a
// time.
void TMultiApp::Route(tv::TEvent& event) {
  bool toStatusLine = event.What == tv::evKeyDown;
  if (event.What == tv::evMouseDown) {
    for (int i = Count() - 1; i >= 0; --i) {
      tv::TView* v = At(i);
      if ((v->State & tv::sfVisible) && v->MouseInView(event.Mouse.Where)) {
        toStatusLine = v == StatusLine;
        break;
      }
    }
  }
  if (toStatusLine) {
    if (StatusLine != nullptr) StatusLine->HandleEvent(event);
  } else if (event.What & evFileRequest) {
    HandleFileRequest(event);
    Answered_ = true;
  } else if (event.What & evDialogRequest) {
    if (DialogBusy) {
      // Kept aside rather than put back into the queue: a full queue cannot
      // lose it, and the loop of the running dialog does not meet it again
      // on every turn.
      DeferredDialogs_.push_back(event);
      ClearEvent(event);
    } else {
      DialogBusy = true;
      HandleDialogRequest(event);
    }
  }
}

void TMultiApp::Idle() {
  IdleTicks_ = Machine().BiosTicks();
  TApplication::Idle();
  if (Direct) return;
  UnlockSwitch();
  KernelIdle();
  LockSwitch();
}

void TMultiApp::IdleHalt() {
  if (!Queue->Empty()) return;
  const int fd = Driver().InputFd();
  UnlockSwitch();
  if (PosterWaiting.exchange(false)) {
    Driver().SetInputDrained(false);
    Yield();
  } else {
    // Input that woke the halt goes to the device processes at once instead
    // of at the next tick. From a halt that ended without input until the
    // UI context has something else to do, the device processes take only
    // what was read before: a read could find nothing, and input that comes
    // meanwhile wakes the next halt at once, which hands it on. While the
    // UI context is busy and halts no more, they read as usual.
    const bool input = KernelHalt(fd) && fd >= 0;
    Driver().SetInputDrained(fd >= 0 && !input);
    if (input) Yield();
  }
  LockSwitch();
}

void TMultiApp::HandleFileRequest(tv::TEvent& event) {
  ServeFileRequest(event);
  ClearEvent(event);
}

void TMultiApp::HandleDialogRequest(tv::TEvent& event) {
  ServeDialogRequest(event);
  DialogBusy = false;
  ClearEvent(event);
}

void PostEvent(tv::TEvent& event) {
  for (;;) {
    TMultiApp* app = MultiApp;
    // The application is being destroyed: nobody takes events any more.
    if (app == nullptr) return;
    app->PutEvent(event);
    if (event.What == tv::evNothing) return;
    PosterWaiting.store(true);
    Yield();
  }
}

namespace {

// Every event the device has waiting is taken on each turn, in order (a
// paste or a burst of keys arrives whole, not one event a tick); a full
// queue makes the process wait its turn inside PostEvent and go on.
[[noreturn]] void PollDevice(bool (*poll)(tv::TEvent&)) {
  for (;;) {
    // On an idle tick the halt found the terminal quiet and nothing read
    // before is left: the service's answer would be nothing, so it is not
    // asked (no lock, no poll on every tick).
    while (tv::InputMayWait()) {
      tv::TEvent event;
      bool got;
      {
        TSwitchLocked locked;
        got = poll(event);
      }
      if (!got) break;
      PostEvent(event);
    }
    Yield();
  }
}

}  // namespace

void MouseProc() { PollDevice(&tv::GetMouseEvent); }
void KeyboardProc() { PollDevice(&tv::GetKeyEvent); }

}  // namespace quorin
