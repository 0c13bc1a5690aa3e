// About windows on the simulated machine: the text's shape, the reveal and
// hide phases, numbering, the speaker on every path that ends a click, and
// the window and its process living and dying together.
#include <cstdlib>

#include "app/procwin_fixture.h"
#include "app/about_window.h"
#include "tv/static_text.h"

namespace quorin::test {
namespace {

class AboutTest : public ProcWindowTest {
 protected:
  TAboutWindow* About(uint16_t n) const {
    const std::string title = "About # " + std::to_string(n);
    for (int i = 0; i < App->Desktop->Count(); ++i)
      if (auto* w = dynamic_cast<TAboutWindow*>(App->Desktop->At(i)); w != nullptr && w->Title == title) return w;
    return nullptr;
  }
  // Opens one About window; its number.
  uint16_t Open() {
    Command(cmAbout);
    return AboutCount;
  }
  // The five text rows of the window as the screen shows them.
  std::vector<std::string> ShownRows(const TAboutWindow* w) {
    Pump(1);
    std::vector<std::string> rows;
    const tv::TPoint at = w->Origin;
    const int top = App->Desktop->Origin.Y + at.Y + 1;
    for (int y = 0; y < 5; ++y) rows.push_back(Screen.Row(top + y).substr(size_t(at.X + 1), 30));
    return rows;
  }
  // Turns of the loop until the tone is tone; false after limit turns.
  bool RunUntilTone(uint16_t tone, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      if (Sim.SpeakerTone() == tone) return true;
      Pump(1);
    }
    return false;
  }
};

TEST(AboutText, IsOneHundredCharactersOfFiveCentredLines) {
  ASSERT_EQ(kAboutText.size(), 100u);
  std::vector<std::string_view> lines;
  std::string_view rest = kAboutText;
  for (size_t end; (end = rest.find('\r')) != std::string_view::npos; rest.remove_prefix(end + 1))
    lines.push_back(rest.substr(0, end));
  lines.push_back(rest);
  ASSERT_EQ(lines.size(), 5u);
  for (std::string_view line : lines) {
    ASSERT_EQ(line.front(), '\x03');
    EXPECT_LE(line.size() - 1, 30u) << line << ": wider than the window's interior";
  }
  EXPECT_EQ(lines[0].substr(1), "Quorin Demo Program");
  EXPECT_EQ(lines[1].substr(1), std::string(19, '\xC4'));
  EXPECT_EQ(lines[2].size() + lines[3].size() + lines[4].size() - 3, 53u);
}

TEST_F(AboutTest, ANewWindowShowsDotsAndHundredStepsRevealAndHideTheText) {
  ASSERT_NE(Build(), nullptr);
  const uint16_t n = Open();
  TAboutWindow* w = About(n);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Size, (tv::TPoint{32, 7}));
  EXPECT_EQ(w->ProcName, "About # " + std::to_string(n));
  TProcess* p = FindProcess(w->ProcName.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Priority, 300);
  EXPECT_EQ(ParamView(p->Param), w);
  // Its process is kept out of the way: the test takes the steps itself.
  LockProcess(w->ProcName.c_str());

  const std::vector<std::string> dots = ShownRows(w);
  for (size_t i = 0; i < dots.size(); ++i) {
    // Each row of dots is as long as its line and centred like it.
    const std::string& row = dots[i];
    const size_t first = row.find('.'), last = row.rfind('.');
    ASSERT_NE(first, std::string::npos) << i;
    EXPECT_EQ(row.find_first_not_of('.', first), last + 1) << row;
    const size_t length = last + 1 - first;
    EXPECT_EQ(first, (30 - length) / 2) << row;
  }
  EXPECT_EQ(dots[0].find("..................."), 5u);

  for (int step = 1; step < 100; ++step) ASSERT_FALSE(w->StepText()) << step;
  ASSERT_TRUE(w->StepText());
  EXPECT_EQ(w->DisplayText(), kAboutText);
  EXPECT_EQ(ShownRows(w)[0], "     Quorin Demo Program      ");
  for (int step = 1; step < 100; ++step) ASSERT_TRUE(w->StepText()) << step;
  ASSERT_FALSE(w->StepText());
  EXPECT_EQ(ShownRows(w), dots);
}

TEST_F(AboutTest, ItsProcessRevealsTheTextKeepsItAndHidesItClickingOnEverySecondStep) {
  std::srand(3);
  ASSERT_NE(Build(), nullptr);
  TAboutWindow* w = About(Open());
  ASSERT_NE(w, nullptr);
  // Milliseconds (10 per turn) at which the text was first full and then
  // first all dots again, and the steps taken with the tone on.
  int full = -1, empty = -1, clicks = 0, steps = 0;
  std::bitset<kAboutLength> before = w->Shown;
  for (int turn = 0; turn < 1500 && empty < 0; ++turn) {
    Pump(1);
    if (w->Shown != before) {
      ++steps;
      before = w->Shown;
    }
    if (Sim.SpeakerTone() == 35) ++clicks;
    if (full < 0 && w->Shown.all()) full = turn * 10;
    if (full >= 0 && w->Shown.none()) empty = turn * 10;
  }
  // 0.5 s for the window, 1 s, 100 steps of about 20 ms; 5 s, 100 steps.
  EXPECT_GE(full, 3500);
  EXPECT_LE(full, 5000);
  EXPECT_GE(empty - full, 7000);
  EXPECT_LE(empty - full, 9000);
  EXPECT_EQ(steps, 200);
  // A tone lasts one step of about two turns: half of the steps click.
  EXPECT_GE(clicks, 150);
  EXPECT_LE(clicks, 350);
  EXPECT_EQ(Sim.SpeakerTone(), 0);
  EXPECT_EQ(ShownRows(w)[2], "............................. ");
  // Its steps, drawing included, fit the stack it asked for.
  TSwitchLocked locked;
  const TProcess* p = FindProcess(w->ProcName.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_GT(StackFree(p), 0u);
}

TEST_F(AboutTest, WindowsAreNumberedOnWhetherOrNotTheFormerAreOpen) {
  ASSERT_NE(Build(), nullptr);
  const uint16_t first = Open();
  ASSERT_NE(About(first), nullptr);
  const uint16_t second = Open();
  EXPECT_EQ(second, first + 1);
  ASSERT_NE(About(second), nullptr);
  Command(cmDelete);  // the front window: the second
  EXPECT_EQ(About(second), nullptr);
  EXPECT_EQ(FindProcess(("About # " + std::to_string(second)).c_str()), nullptr);
  const uint16_t third = Open();
  EXPECT_EQ(third, second + 1);
  EXPECT_NE(About(first), nullptr);
  EXPECT_NE(About(third), nullptr);
}

TEST_F(AboutTest, LockStopAndDeleteSilenceTheSpeakerSuspendDoesNotRestartDoesNothing) {
  ASSERT_NE(Build(), nullptr);
  TAboutWindow* w = About(Open());
  ASSERT_NE(w, nullptr);
  const std::string name = w->ProcName;
  TProcess* p = FindProcess(name.c_str());

  ASSERT_TRUE(RunUntilTone(35));
  Command(cmSuspend);
  EXPECT_EQ(Sim.SpeakerTone(), 35) << "a suspension keeps the tone";
  EXPECT_EQ(p->Delay, MsToTicks(15000));
  Command(cmResume);

  ASSERT_TRUE(RunUntilTone(35));
  Command(cmLock);
  EXPECT_EQ(Sim.SpeakerTone(), 0);
  EXPECT_EQ(p->LockCount, 1);
  Command(cmUnlock);

  ASSERT_TRUE(RunUntilTone(35));
  Command(cmStop);
  EXPECT_EQ(Sim.SpeakerTone(), 0);
  EXPECT_EQ(p->State & psRunMask, psPassive);
  Command(cmRestart);
  EXPECT_EQ(p->State & psRunMask, psPassive) << "Restart is not the window's";
  RestartProcess(name.c_str());

  // Restarted (from the System Table window, say) in the middle of a click,
  // it begins silent.
  ASSERT_TRUE(RunUntilTone(35));
  RestartProcess(name.c_str());
  Pump(1);
  EXPECT_EQ(Sim.SpeakerTone(), 0);

  ASSERT_TRUE(RunUntilTone(35));
  Command(cmDelete);
  EXPECT_EQ(Sim.SpeakerTone(), 0);
  EXPECT_EQ(About(AboutCount), nullptr);
  EXPECT_EQ(FindProcess(name.c_str()), nullptr);
}

TEST_F(AboutTest, AProcessDeletedElsewhereLeavesItsWindowFrozenAndClosingItTouchesNothing) {
  ASSERT_NE(Build(), nullptr);
  TAboutWindow* w = About(Open());
  ASSERT_NE(w, nullptr);
  const std::string name = w->ProcName;
  ASSERT_TRUE(RunUntilTone(35));
  DeleteProcess(name.c_str());  // as the System Table window does
  EXPECT_EQ(Sim.SpeakerTone(), 0);
  const std::string frozen(w->DisplayText());
  RunMs(3000);
  EXPECT_EQ(w->DisplayText(), frozen);
  const std::string table = TableNames();
  tv::TEvent close = CommandEvent(tv::evCommand, tv::cmClose);
  App->HandleEvent(close);
  EXPECT_EQ(About(AboutCount), nullptr);
  EXPECT_EQ(TableNames(), table);
}

TEST_F(AboutTest, ClosingTheWindowRemovesItsProcessAndQuittingSilencesAClick) {
  ASSERT_NE(Build(), nullptr);
  TAboutWindow* w = About(Open());
  ASSERT_NE(w, nullptr);
  const std::string name = w->ProcName;
  RunMs(700);
  tv::TEvent close = CommandEvent(tv::evCommand, tv::cmClose);
  App->HandleEvent(close);
  EXPECT_EQ(FindProcess(name.c_str()), nullptr);

  Open();
  ASSERT_TRUE(RunUntilTone(35));
  RunToQuit();
  App.reset();
  EXPECT_EQ(Sim.SpeakerTone(), 0);
}

TEST_F(AboutTest, CloseAllClosesAboutWindowsWithTheirProcesses) {
  ASSERT_NE(Build(), nullptr);
  const uint16_t first = Open(), second = Open();
  RunMs(700);
  Command(tv::cmCloseAll);
  EXPECT_EQ(About(first), nullptr);
  EXPECT_EQ(About(second), nullptr);
  EXPECT_EQ(TableNames(), "...Mouse,...Keyboard,System Table,Heap View");
}

[[noreturn]] void SleepForEver() {
  for (;;) Sleep(-1);
}

TEST_F(AboutTest, ARefusedStartShowsAWindowThatNeverChangesAndLeaksNothing) {
  ASSERT_NE(Build(), nullptr);
  for (int i = 0; SystemTable->Count() < kSystemTableLimit; ++i) {
    TProcess* p = NewProcess<TProcess>(("Filler " + std::to_string(i)).c_str(), true, int16_t(600), uint16_t(0),
                                       uint16_t(0), BytesToParas(600), &SleepForEver, nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(StartProcess(p), krOk);
  }
  TAboutWindow* w = About(Open());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(FindProcess(w->ProcName.c_str()), nullptr);
  RunMs(4000);
  EXPECT_TRUE(w->Shown.none());
  Command(cmDelete);
  EXPECT_EQ(About(AboutCount), nullptr);
}

}  // namespace
}  // namespace quorin::test
