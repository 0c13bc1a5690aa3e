#pragma once
// TMultiApp: a framework application that runs on top of the kernel.
//
// It starts the kernel as part of its construction and stops it as part of
// its destruction; mouse and keyboard are read by the processes "...Mouse"
// and "...Keyboard", which post what they read into the event queue; the
// framework's event loops (Run, every modal dialog, menus) run in the UI
// context and read the queue through GetEvent. Processes never call
// GetEvent: they post with PutEvent by the posting protocol (PostEvent).
//
// Switch lock: the UI context holds its switch lock from the kernel's start
// on while it handles events and draws, and gives it up only for its idle
// step (KernelIdle) and the idle halt, so the tick never switches between a
// half-drawn view and a process that draws.
//
// Construction runs in Init, after the whole object exists, because its
// steps call virtual operations of the derived application (InitMenuBar,
// SetupKernel). Build an application with NewApp<T>(), which yields nullptr
// when Init fails. Tests install a screen driver (tv::SetScreenDriver) and a
// machine (quorin::UseMachine) before they build one.
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "shell/app_commands.h"
#include "shell/event_queue.h"
#include "tv/program.h"

namespace quorin {

class TMultiApp : public tv::TApplication {
 public:
  TMultiApp() = default;
  // LockSwitch for good, the queue with its events, the framework's views
  // (whose window destructors delete their processes), then KernelDone when
  // Init started the kernel.
  ~TMultiApp() override;

  // The construction steps: mouse reset, the framework's views, SetupKernel,
  // the Windows warning, the queue, the kernel, the device processes. False
  // when SetupKernel refuses (no queue, no kernel).
  virtual bool Init();

  void GetEvent(tv::TEvent& event) override;
  void PutEvent(tv::TEvent& event) override;
  void Idle() override;

  // Carry a process's file request or prompt out (file_service.h) and clear
  // the event; the dialog form ends DialogBusy once its dialog has closed.
  // A descendant that overrides one calls it to have the request served.
  virtual void HandleFileRequest(tv::TEvent& event);
  virtual void HandleDialogRequest(tv::TEvent& event);
  // Sets KernelMode and TickRate; false makes Init fail. The base form asks
  // for the Real mode at 100 Hz.
  virtual bool SetupKernel();

  // True while Init runs: GetEvent, PutEvent and Idle are the framework's
  // own (devices polled directly, no queue, no kernel).
  bool Direct = false;
  std::unique_ptr<TEventQueue> Queue;
  // True while a dialog request is being carried out; further ones wait.
  bool DialogBusy = false;
  // The switching mode (smPseudo, smReal, smForce) and the timer rate in Hz
  // that Init hands to KernelInit.
  uint16_t KernelMode = 0;
  uint16_t TickRate = 0;

 private:
  // Dialog requests that arrived while a dialog was running, in arrival
  // order; taken up first once DialogBusy falls. At most one per process,
  // since each requester waits for its answer.
  std::deque<tv::TEvent> DeferredDialogs_;
  bool KernelStarted_ = false;
  // A file request was answered since the last turn that found no event.
  bool Answered_ = false;
  // The tick count at the last idle step.
  uint32_t IdleTicks_ = 0;

  void Route(tv::TEvent& event);
  // Gives up the switch lock until the next tick or terminal input; when a
  // process waits to post into the full queue, only for one yield.
  void IdleHalt();
};

// The application object once Init has finished; nullptr before and after.
extern TMultiApp* MultiApp;
// The answer of the mouse reset at start.
extern bool MousePresent;

// Builds an application of type T from args and runs its construction
// steps; nullptr when they fail (the partly built application is destroyed
// again).
template <class T, class... Args>
std::unique_ptr<T> NewApp(Args&&... args) {
  auto app = std::make_unique<T>(std::forward<Args>(args)...);
  if (!app->Init()) return nullptr;
  return app;
}

// The posting protocol for processes: PutEvent, and while the queue is
// full Yield and try again, until the event has been taken.
void PostEvent(tv::TEvent& event);

// Bodies of "...Mouse" and "...Keyboard": poll the framework's mouse or
// keyboard service with switching locked and post what it gives, until it
// has nothing more, then yield.
[[noreturn]] void MouseProc();
[[noreturn]] void KeyboardProc();

}  // namespace quorin
