#pragma once
// The demo application on a headless screen over the simulated machine.
// Time passes only when the application halts idle (one tick per halt) or
// the test ticks, so every run is the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/machine/machine_sim.h"
#include "app/demo_app.h"
#include "tv/platform/headless_driver.h"
#include "tv/platform/input.h"

namespace quorin::test {

// A headless screen that plays a script of keys. A kSnapshot step records
// the screen as it is shown once the keys before it have been handled and
// the screen flushed.
class TScriptedScreen : public tv::THeadlessDriver {
 public:
  static constexpr uint16_t kSnapshot = 0xFFFF;
  using THeadlessDriver::THeadlessDriver;

  void Script(std::initializer_list<uint16_t> steps) { Steps.insert(Steps.end(), steps); }
  bool PollKey(tv::TEvent& event) override {
    while (!Steps.empty() && Steps.front() == kSnapshot) {
      // The keyboard takes every key it is given on one turn, so a snapshot
      // waits for a poll that found nothing: by the turn after it, the keys
      // given before have been handled.
      if (!Waited) {
        Waited = true;
        event.What = tv::evNothing;
        return false;
      }
      Waited = false;
      Steps.pop_front();
      Snapshots.push_back(Screen());
      if (OnSnapshot) OnSnapshot();
    }
    if (!Steps.empty()) {
      PushKey(Steps.front());
      Steps.pop_front();
    }
    return THeadlessDriver::PollKey(event);
  }
  // All rows, one line each.
  std::string Screen() const {
    std::string s;
    for (int y = 0; y < Height(); ++y) s += Row(y) + "\n";
    return s;
  }

  std::deque<uint16_t> Steps;
  bool Waited = false;
  std::vector<std::string> Snapshots;
  void (*OnSnapshot)() = nullptr;
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseMachine(Sim);
    tv::SetScreenDriver(&Screen);
  }
  void TearDown() override {
    App.reset();
    tv::SetScreenDriver(nullptr);
  }

  template <class T = TDemoApp>
  T* Build() {
    std::unique_ptr<T> app = NewApp<T>();
    T* raw = app.get();
    App = std::move(app);
    return raw;
  }

  // Turns of the event loop, as Run makes them.
  void Pump(int turns) {
    for (int i = 0; i < turns; ++i) {
      tv::UpdateScreen();
      tv::TEvent event;
      App->GetEvent(event);
      if (event.What != tv::evNothing) App->HandleEvent(event);
    }
  }
  // Plays the script, then Alt-X, through Run (a script that keeps the
  // application from quitting ends at the test's time-out).
  void RunToQuit() {
    Screen.Script({tv::kbAltX});
    App->Run();
  }

  static std::string TableNames() {
    TSwitchLocked locked;
    std::string s;
    for (int16_t i = 0; i < SystemTable->Count(); ++i) s += std::string(i ? "," : "") + SystemTable->At(i)->Name.get();
    return s;
  }

  TSimMachine Sim;
  TScriptedScreen Screen{80, 25};
  std::unique_ptr<TMultiApp> App;
};

inline tv::TEvent KeyEvent(uint16_t code) {
  tv::TEvent e;
  e.What = tv::evKeyDown;
  e.KeyDown = tv::TKeyDownEvent{code, 0};
  return e;
}

inline tv::TEvent MouseEventAt(uint16_t what, int x, int y) {
  tv::TEvent e;
  e.What = what;
  e.Mouse = tv::TMouseEvent{tv::mbLeftButton, 0, tv::TPoint{short(x), short(y)}};
  return e;
}

inline tv::TEvent CommandEvent(uint16_t what, uint16_t command, void* info = nullptr) {
  tv::TEvent e;
  e.What = what;
  e.Message = tv::TMessageEvent{command, info};
  return e;
}

}  // namespace quorin::test
