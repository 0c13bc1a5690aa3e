// Term_Bad under real pre-emption (the POSIX machine, Real mode, 100 Hz):
// it never gives the processor back, so the kernel's time limit punishes it
// with priority 65535, a sleep and the last place in the table; after the
// sleep it prints on. Tolerances hold on a loaded machine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "demos/term_processes.h"
#include "kernel/kernel.h"
#include "kernel/machine/machine_posix.h"
#include "app/demo_app.h"
#include "shell/proc_window.h"
#include "tv/desktop.h"
#include "tv/platform/headless_driver.h"
#include "tv/platform/input.h"
#include "tv/terminal.h"

namespace quorin::test {
namespace {

using Clock = std::chrono::steady_clock;

class TermBadRealMode : public ::testing::Test {
 protected:
  void SetUp() override {
    UseMachine(PosixMachine());
    tv::SetScreenDriver(&Screen);
    App = NewApp<TDemoApp>();
    ASSERT_NE(App, nullptr);
  }
  void TearDown() override {
    App.reset();
    tv::SetScreenDriver(nullptr);
  }
  // Turns of the event loop until done() or the time-out; whether done.
  template <class Done>
  bool PumpUntil(Done done, std::chrono::seconds timeout = std::chrono::seconds(25)) {
    for (const auto end = Clock::now() + timeout; Clock::now() < end;) {
      tv::UpdateScreen();
      tv::TEvent event;
      App->GetEvent(event);
      if (event.What != tv::evNothing) App->HandleEvent(event);
      if (done()) return true;
    }
    return false;
  }
  // The clock stamp of the window's last line, in ms; -1 before any.
  static int32_t LastStamp(const TTermWindow* w) {
    std::string_view text = w->Terminal->Contents();
    const size_t end = text.rfind(" s\n");
    if (end == std::string_view::npos) return -1;
    const size_t start = text.rfind(':', end);
    const std::string field(text.substr(start + 1, end - start - 1));  // "  73.120"
    const size_t point = field.find('.');
    return std::atoi(field.substr(0, point).c_str()) * 1000 + std::atoi(field.substr(point + 1).c_str());
  }

  tv::THeadlessDriver Screen{80, 25};
  std::unique_ptr<TDemoApp> App;
};

TEST_F(TermBadRealMode, IsPunishedTo65535AndPrintsOnAfterItsSleep) {
  tv::TEvent start;
  start.What = tv::evCommand;
  start.Message = tv::TMessageEvent{cmTermBad, nullptr};
  App->HandleEvent(start);
  const std::string name = "Term_Bad # " + std::to_string(TermBadCount);
  TTermWindow* w = nullptr;
  for (int i = 0; i < App->Desktop->Count(); ++i)
    if (auto* t = dynamic_cast<TTermWindow*>(App->Desktop->At(i)); t != nullptr && t->Title == name) w = t;
  ASSERT_NE(w, nullptr);
  // Unseen, its lines cost no drawing: the ticks that land while it holds
  // the switch lock to draw do not count against its limit, and drawing
  // would make the wait for the penalty many times longer.
  w->Hide();

  int32_t punishedAt = 0;
  bool last = false;
  ASSERT_TRUE(PumpUntil([&] {
    TSwitchLocked locked;
    const TProcess* p = FindProcess(name.c_str());
    if (p == nullptr || p->Priority != kPunishedPriority) return false;
    punishedAt = NowMs();
    last = SystemTable->At(SystemTable->Count() - 1) == p;
    return true;
  })) << "never punished";
  EXPECT_TRUE(last) << "moved to the end of the table";
  const int32_t before = LastStamp(w);
  EXPECT_GT(before, 0) << "printed before its time limit ran out";
  // The penalty sleep is as long as the limit, 500 ms; then it prints on.
  ASSERT_TRUE(PumpUntil([&] { return LastStamp(w) >= punishedAt + 400; })) << "no line after the sleep";
  EXPECT_EQ(GetPriority(name.c_str()), kPunishedPriority);
}

}  // namespace
}  // namespace quorin::test
