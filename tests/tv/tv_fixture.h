#pragma once
// A small application on a headless screen for framework tests: it records
// the commands that reach it and counts the calls of its GetEvent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tv/commands.h"
#include "tv/desktop.h"
#include "tv/platform/headless_driver.h"
#include "tv/platform/input.h"
#include "tv/program.h"
#include "tv/window.h"

namespace tv::test {

class TestApp : public TApplication {
 public:
  void GetEvent(TEvent& event) override {
    ++GetEventCalls;
    TApplication::GetEvent(event);
    if (event.What != evNothing) {
      ++EventsSeen;
      EmptyRun = 0;
    } else if (WhenIdle) {
      // Runs once when the input runs dry (e.g. inside a modal loop).
      auto f = std::move(WhenIdle);
      WhenIdle = nullptr;
      f();
    } else if (++EmptyRun > 200000) {
      // A modal loop waits for input the test never gave: stop loudly.
      ADD_FAILURE() << "event loop starved";
      std::abort();
    }
  }
  void HandleEvent(TEvent& event) override {
    TApplication::HandleEvent(event);
    if (event.What == evCommand) {
      Commands.push_back(event.Message.Command);
      ClearEvent(event);
    }
  }
  int GetEventCalls = 0, EventsSeen = 0, EmptyRun = 0;
  std::function<void()> WhenIdle;
  std::vector<uint16_t> Commands;
};

template <class TApp = TestApp>
class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override { Start(80, 25); }
  void TearDown() override {
    App.reset();
    SetScreenDriver(nullptr);
    SetInputClock(nullptr);
  }
  void Start(int width, int height) {
    App.reset();
    Driver = std::make_unique<THeadlessDriver>(width, height);
    SetScreenDriver(Driver.get());
    App = std::make_unique<TApp>();
    App->InitViews();
    App->DrawView();
    App->FlushScreen();
  }
  // One turn of the application's loop.
  void Step() {
    TEvent e;
    App->GetEvent(e);
    App->HandleEvent(e);
    App->FlushScreen();
  }
  // Turns until all queued input is handled, then an idle turn.
  void Pump() {
    for (int i = 0; i < 10000 && (Driver->InputPending() || App->HasPendingEvents()); ++i) Step();
    Step();
  }
  void Keys(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) Driver->PushKey(k);
  }
  TWindow* AddWindow(TRect r, const char* title, int number = wnNoNumber) {
    auto* w = new TWindow(r, title, number);
    w->Options |= ofTileable;
    App->InsertWindow(w);
    App->FlushScreen();
    return w;
  }
  std::string Row(int y) const { return Driver->Row(y); }
  // Screen position of desktop point p (the desktop starts on row 1).
  static TPoint Desk(int x, int y) { return TPoint{short(x), short(y + 1)}; }

  std::unique_ptr<THeadlessDriver> Driver;
  std::unique_ptr<TApp> App;
};

// Code page 437 bytes spelled out in test strings.
inline std::string Cp(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += char(b);
  return s;
}

}  // namespace tv::test
