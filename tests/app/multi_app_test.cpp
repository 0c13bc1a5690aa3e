// The application base: the idle step and halt, the switch-lock discipline,
// status-line routing, dialog requests one at a time, the posting protocol,
// the Windows warning, the device processes, construction and destruction.
#include <functional>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "tv/desktop.h"
#include "tv/window.h"

namespace quorin::test {
namespace {

class CountingApp : public TDemoApp {
 public:
  void Idle() override {
    ++Idles;
    TDemoApp::Idle();
  }
  int Idles = 0;
};

TEST_F(AppTest, EmptyQueueIdlesOnceAndHaltsOnce) {
  CountingApp* app = Build<CountingApp>();
  ASSERT_NE(app, nullptr);
  app->Idles = 0;
  const uint32_t halts = Sim.HaltCount();
  tv::TEvent e;
  app->GetEvent(e);
  EXPECT_EQ(e.What, tv::evNothing);
  EXPECT_EQ(app->Idles, 1);
  EXPECT_EQ(Sim.HaltCount(), halts + 1);

  tv::TEvent queued = CommandEvent(tv::evCommand, 999);
  app->PutEvent(queued);
  app->GetEvent(e);
  EXPECT_EQ(e.What, tv::evCommand);
  EXPECT_EQ(app->Idles, 1) << "an event was there: no idle step";
  EXPECT_EQ(Sim.HaltCount(), halts + 1);
}

int Runs = 0;
void CountRuns() {
  for (;;) {
    ++Runs;
    Yield();
  }
}

TEST_F(AppTest, ProcessesRunOnlyWhileTheUiContextIdles) {
  ASSERT_NE(Build(), nullptr);
  Runs = 0;
  TProcess* p = NewProcess<TProcess>("Counter", true, 300, 500, 0, BytesToParas(4096), &CountRuns, nullptr);
  ASSERT_EQ(StartProcess(p), krOk);
  // The UI context is working (it holds its switch lock): ticks do not
  // switch away from it.
  for (int i = 0; i < 20; ++i) Sim.Tick();
  EXPECT_EQ(Runs, 0);
  Pump(1);
  EXPECT_GT(Runs, 0) << "the idle halt lets the tick switch to the processes";
}

struct RouteCase {
  const char* Name;
  uint16_t Key;
  uint16_t What;     // of the event GetEvent returns
  uint16_t Command;  // when it is a command
};

class StatusLineKeys : public AppTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(StatusLineKeys, ReachTheStatusLineInsideGetEvent) {
  const RouteCase& c = GetParam();
  ASSERT_NE(Build(), nullptr);
  tv::TEvent e = KeyEvent(c.Key);
  App->PutEvent(e);
  App->GetEvent(e);
  EXPECT_EQ(e.What, c.What);
  if (c.What == tv::evCommand) {
    EXPECT_EQ(e.Message.Command, c.Command);
  }
  if (c.What == tv::evKeyDown) {
    EXPECT_EQ(e.KeyDown.KeyCode, c.Key);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, StatusLineKeys,
                         ::testing::Values(RouteCase{"AltX", tv::kbAltX, tv::evCommand, tv::cmQuit},
                                           RouteCase{"F10", tv::kbF10, tv::evCommand, tv::cmMenu},
                                           RouteCase{"PlainLetter", 'a', tv::evKeyDown, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AppTest, MousePressOnAnIndicatorDoesNotReachTheStatusLine) {
  ASSERT_NE(Build(), nullptr);
  tv::TEvent press = MouseEventAt(tv::evMouseDown, 70, 24);
  tv::TEvent release = MouseEventAt(tv::evMouseUp, 70, 24);
  App->PutEvent(press);
  App->PutEvent(release);
  tv::TEvent e;
  App->GetEvent(e);
  EXPECT_EQ(e.What, tv::evMouseDown) << "the mode indicator lies over the status line there";
  App->GetEvent(e);
  EXPECT_EQ(e.What, tv::evMouseUp);

  // The same row on the status line's own "Alt-X Exit" item: the status
  // line tracks the press and issues its command on the release.
  press = MouseEventAt(tv::evMouseDown, 2, 24);
  release = MouseEventAt(tv::evMouseUp, 2, 24);
  App->PutEvent(press);
  App->PutEvent(release);
  App->GetEvent(e);
  EXPECT_EQ(e.What, tv::evNothing);
  App->GetEvent(e);
  EXPECT_EQ(e.What, tv::evCommand);
  EXPECT_EQ(e.Message.Command, tv::cmQuit);
}

// Records each dialog request as "<n" when it starts and ">" when it ends;
// WhileFirst runs inside the first one, as its modal loop would.
class DialogApp : public TDemoApp {
 public:
  void HandleDialogRequest(tv::TEvent& e) override {
    const uint16_t n = e.Message.Command;
    Trace += "<" + std::to_string(n);
    if (n == 1 && WhileFirst) WhileFirst(*this);
    Trace += ">";
    TDemoApp::HandleDialogRequest(e);
  }
  std::function<void(DialogApp&)> WhileFirst;
  std::string Trace;
};

TEST_F(AppTest, SecondDialogRequestWaitsForTheFirstEvenWhenTheQueueFillsUp) {
  DialogApp* app = Build<DialogApp>();
  ASSERT_NE(app, nullptr);
  bool fullWhileDeferred = false;
  app->WhileFirst = [&](DialogApp& a) {
    tv::TEvent second = CommandEvent(evDialogRequest, 2);
    a.PutEvent(second);
    for (int i = 0; i < 255; ++i) {
      tv::TEvent filler = CommandEvent(tv::evCommand, 999);
      a.PutEvent(filler);
    }
    tv::TEvent e;
    a.GetEvent(e);  // takes the second request: it must wait
    EXPECT_EQ(e.What, tv::evNothing);
    tv::TEvent one = CommandEvent(tv::evCommand, 999);
    a.PutEvent(one);
    fullWhileDeferred = a.Queue->Full();
    while (!a.Queue->Empty()) {
      a.GetEvent(e);
      if (e.What != tv::evNothing) a.HandleEvent(e);
    }
  };
  tv::TEvent first = CommandEvent(evDialogRequest, 1);
  app->PutEvent(first);
  Pump(1);
  EXPECT_TRUE(fullWhileDeferred);
  EXPECT_EQ(app->Trace, "<1>");
  Pump(1);
  EXPECT_EQ(app->Trace, "<1><2>");
  EXPECT_FALSE(app->DialogBusy);
}

int Posted = 0;
void PostThreeHundred() {
  for (uint16_t n = 1; n <= 300; ++n) {
    tv::TEvent e = CommandEvent(tv::evCommand, n);
    PostEvent(e);
    ++Posted;
  }
  for (;;) Sleep(0);
}

TEST_F(AppTest, PosterRetriesWhileTheQueueIsFullAndNothingIsLostOrReordered) {
  ASSERT_NE(Build(), nullptr);
  Posted = 0;
  TProcess* p = NewProcess<TProcess>("Poster", true, 300, 500, 0, BytesToParas(4096), &PostThreeHundred, nullptr);
  ASSERT_EQ(StartProcess(p), krOk);
  std::vector<uint16_t> got;
  for (int turn = 0; turn < 2000 && got.size() < 300; ++turn) {
    tv::TEvent e;
    App->GetEvent(e);
    if (e.What == tv::evCommand) got.push_back(e.Message.Command);
    if (turn == 0) {
      EXPECT_TRUE(App->Queue->Full()) << "the poster should have met a full queue";
    }
  }
  ASSERT_EQ(got.size(), 300u);
  for (uint16_t n = 1; n <= 300; ++n) ASSERT_EQ(got[n - 1], n);
  EXPECT_EQ(Posted, 300);
}

// A burst of keys (a paste) waiting at once: the keyboard process takes
// every waiting key on each turn, in order, and while it waits to post into
// the full queue the idle UI context lets it go on instead of halting, so
// the burst needs no tick per key (time passes here only by halts).
TEST_F(AppTest, KeyBurstIsHandledWholeInOrderWithoutATickPerKey) {
  ASSERT_NE(Build(), nullptr);
  Pump(3);
  constexpr size_t kKeys = 3000;
  for (size_t i = 0; i < kKeys; ++i) Screen.PushKey(uint16_t('a' + i % 26));
  const uint32_t halts = Sim.HaltCount();
  std::vector<uint16_t> got;
  for (int turn = 0; turn < 20000 && got.size() < kKeys; ++turn) {
    tv::TEvent e;
    App->GetEvent(e);
    if (e.What == tv::evKeyDown) got.push_back(e.KeyDown.KeyCode);
  }
  ASSERT_EQ(got.size(), kKeys);
  for (size_t i = 0; i < kKeys; ++i) ASSERT_EQ(got[i], 'a' + i % 26) << "key " << i;
  // One halt for the tick that gives the keyboard process its first turn
  // (a headless screen has no descriptor to wake the halt).
  EXPECT_LE(Sim.HaltCount() - halts, 2u);
}

struct WarningSeen {
  bool KernelWasRunning = true;
};
WarningSeen Seen;

TEST_F(AppTest, WindowsWarningComesBeforeAnyProcessAndTheTimerStaysAt18Hz) {
  Sim.SetWindows(true);
  Seen = {};
  Screen.OnSnapshot = [] { Seen.KernelWasRunning = KernelRunning(); };
  Screen.Script({TScriptedScreen::kSnapshot, tv::kbEnter});
  TDemoApp* app = Build();
  ASSERT_NE(app, nullptr);
  ASSERT_EQ(Screen.Snapshots.size(), 1u);
  EXPECT_FALSE(Seen.KernelWasRunning);

  // Three lines on consecutive rows, each centred on the same column.
  const std::string& shown = Screen.Snapshots[0];
  EXPECT_NE(shown.find("Warning"), std::string::npos);
  const char* lines[] = {"I want MS-DOS environment !", "Now real-time clock frequency", "set to 18.2 Hz"};
  int firstRow = -1;
  double centre = 0;
  for (int i = 0; i < 3; ++i) {
    int row = -1;
    size_t column = std::string::npos;
    for (int y = 0; y < 25 && column == std::string::npos; ++y)
      if ((column = Screen.Snapshots[0].substr(size_t(y) * 81, 80).find(lines[i])) != std::string::npos) row = y;
    ASSERT_NE(row, -1) << lines[i];
    const double mid = double(column) + double(std::string(lines[i]).size()) / 2;
    if (i == 0) {
      firstRow = row;
      centre = mid;
    }
    EXPECT_EQ(row, firstRow + i) << lines[i];
    EXPECT_NEAR(mid, centre, 1.0) << lines[i];
  }

  Pump(2);
  EXPECT_EQ(app->ModeView->Value, 18);
  EXPECT_EQ(Screen.Row(24).substr(61), "\xB3 Real:    18 Hz   ");
}

struct MouseCase {
  bool Mouse;
  const char* Table;
};

class DeviceProcesses : public AppTest, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(DeviceProcesses, FollowTheMouseResetAndKeysWorkEitherWay) {
  Sim.SetMouse(GetParam().Mouse);
  ASSERT_NE(Build(), nullptr);
  EXPECT_EQ(MousePresent, GetParam().Mouse);
  EXPECT_EQ(TableNames(), GetParam().Table);
  RunToQuit();  // Alt-X through "...Keyboard" and the status line
  EXPECT_EQ(App->EndState, tv::cmQuit);
}

INSTANTIATE_TEST_SUITE_P(Mouse, DeviceProcesses,
                         ::testing::Values(MouseCase{true, "...Mouse,...Keyboard,System Table,Heap View"},
                                           MouseCase{false, "...Keyboard,System Table,Heap View"}),
                         [](const auto& info) { return std::string(info.param.Mouse ? "Present" : "Absent"); });

bool KernelRanAtWindowEnd = false;
class TellingWindow : public tv::TWindow {
 public:
  TellingWindow() : TWindow(tv::TRect(0, 0, 20, 8), "W", tv::wnNoNumber) {}
  ~TellingWindow() override { KernelRanAtWindowEnd = KernelRunning(); }
};

TEST_F(AppTest, DestructionStopsTheKernelAfterTheWindows) {
  ASSERT_NE(Build(), nullptr);
  EXPECT_EQ(MultiApp, App.get());
  KernelRanAtWindowEnd = false;
  App->InsertWindow(new TellingWindow);
  App.reset();
  EXPECT_TRUE(KernelRanAtWindowEnd);
  EXPECT_FALSE(KernelRunning());
  EXPECT_EQ(MultiApp, nullptr);
}

class RefusingApp : public TDemoApp {
 public:
  bool SetupKernel() override { return false; }
};

TEST_F(AppTest, RefusedSetupStartsNoKernel) {
  EXPECT_EQ(Build<RefusingApp>(), nullptr);
  EXPECT_FALSE(KernelRunning());
  EXPECT_EQ(MultiApp, nullptr);
}

}  // namespace
}  // namespace quorin::test
