// The application through sequences of terminal sizes: every window stays
// reachable at its smallest size or more and zooms, squeezed views get
// their size back, windows made on a tiny screen show once it grows.
#include <string>
#include <vector>

#include "app/procwin_fixture.h"
#include "demos/term_processes.h"

namespace quorin::test {
namespace {

std::string Term200Name() { return "Term_200 # " + std::to_string(Term200Count); }

struct Size {
  int W, H;
};

struct ResizeCase {
  const char* Name;
  Size Start;
  std::vector<Size> Steps;
};
void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.Name; }

class Resizes : public ProcWindowTest, public ::testing::WithParamInterface<ResizeCase> {
 protected:
  // Every window's title row lies on the desktop, its left edge on screen,
  // and it is at least the smallest window.
  void ExpectReachable(const std::string& when) {
    const tv::TPoint desk = App->Desktop->Size;
    for (int i = 0; i < App->Desktop->Count(); ++i) {
      auto* w = dynamic_cast<tv::TWindow*>(App->Desktop->At(i));
      if (w == nullptr) continue;
      const tv::TRect b = w->GetBounds();
      SCOPED_TRACE(when + " " + w->Title);
      EXPECT_GE(b.A.Y, 0);
      EXPECT_LT(b.A.Y, std::max<int>(desk.Y, 1));
      EXPECT_GE(b.A.X, 0);
      EXPECT_LT(b.A.X, std::max<int>(desk.X, 1));
      EXPECT_GE(w->Size.X, tv::kMinWinSize.X);
      EXPECT_GE(w->Size.Y, tv::kMinWinSize.Y);
      if (desk.X >= w->Size.X) {
        EXPECT_LE(b.B.X, desk.X);
      }
      if (desk.Y >= w->Size.Y) {
        EXPECT_LE(b.B.Y, desk.Y);
      }
    }
  }
};

TEST_P(Resizes, WindowsStayReachableAtTheirSmallestAndZoom) {
  const ResizeCase& c = GetParam();
  Screen.Resize(c.Start.W, c.Start.H);
  ASSERT_NE(Build(), nullptr);
  RunMs(300);
  ExpectReachable("at start");
  for (const Size& s : c.Steps) {
    Screen.Resize(s.W, s.H);
    Pump(2);
    ASSERT_EQ(App->Size.X, s.W);
    // The desktop keeps its rows between the bar and the status line.
    EXPECT_EQ(App->Desktop->GetBounds(), tv::TRect(0, 1, s.W, std::max(1, s.H - 1)));
    ExpectReachable(std::to_string(s.W) + "x" + std::to_string(s.H));
  }
  // F5 zooms the System Table window to the whole desktop and back.
  RunMs(1000);
  SystemTableWindow->Select();
  const tv::TRect before = SystemTableWindow->GetBounds();
  Screen.PushKey(tv::kbF5);
  Pump(3);
  const tv::TPoint desk = App->Desktop->Size;
  EXPECT_EQ(SystemTableWindow->GetBounds(),
            tv::TRect(0, 0, std::max(desk.X, tv::kMinWinSize.X), std::max(desk.Y, tv::kMinWinSize.Y)));
  // Its rows show where there is room for them.
  if (desk.X >= 40 && desk.Y >= 8) {
    EXPECT_NE(ShownRow("...Keyboard").find("   102  ...Keyboard"), std::string::npos) << Screen.Screen();
  }
  Screen.PushKey(tv::kbF5);
  Pump(3);
  EXPECT_EQ(SystemTableWindow->GetBounds(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Resizes,
    ::testing::Values(ResizeCase{"SmallToLarge", {40, 12}, {{200, 60}}},
                      ResizeCase{"DownToTinyAndBack", {80, 25}, {{20, 5}, {1, 1}, {200, 60}, {80, 25}}},
                      ResizeCase{"Shrinking", {200, 60}, {{80, 25}, {40, 12}, {20, 5}}},
                      ResizeCase{"Ragged", {80, 25}, {{50, 15}, {120, 8}, {30, 40}, {80, 25}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ProcWindowTest, GrowingBackRestoresTheLayoutAndTheIndicators) {
  ASSERT_NE(Build(), nullptr);
  RunMs(300);
  const tv::TRect table = SystemTableWindow->GetBounds();
  const std::string bottom = Screen.Row(24).substr(0, 30);
  for (Size s : {Size{20, 5}, Size{1, 1}, Size{80, 25}}) {
    Screen.Resize(s.W, s.H);
    Pump(2);
  }
  RunMs(100);
  EXPECT_EQ(SystemTableWindow->GetBounds(), table);
  // The heap indicator has its whole width again: "Mem=" and "Max=" with
  // their seven-digit fields.
  const std::string row = Screen.Row(24);
  const size_t max = row.find("Max=");
  ASSERT_NE(max, std::string::npos) << row;
  EXPECT_EQ(row.substr(max + 4, 7).find_first_not_of(" 0123456789"), std::string::npos) << row;
  EXPECT_EQ(row.find("Mem="), max - 13) << row;
}

// On a narrow screen the indicators give way to the status line's item:
// "Alt-X Exit" stays readable, each indicator shows only where it fits
// whole to its right, and all come back when the screen grows.
TEST_F(ProcWindowTest, NarrowScreensKeepTheExitHintAndDropIndicatorsThatDoNotFit) {
  ASSERT_NE(Build(), nullptr);
  RunMs(300);
  const struct {
    int Width;
    bool Mode, Scan, Heap;
  } cases[] = {{80, true, true, true}, {40, true, false, false}, {20, false, false, false},
               {80, true, true, true}};
  for (const auto& c : cases) {
    Screen.Resize(c.Width, 25);
    Pump(2);
    RunMs(100);
    const std::string row = Screen.Row(24);
    SCOPED_TRACE(std::to_string(c.Width) + " columns: " + row);
    EXPECT_EQ(row.substr(0, 12), " Alt-X Exit ");
    EXPECT_EQ(row.find("Real:") != std::string::npos, c.Mode);
    EXPECT_EQ(row.find("Scan:") != std::string::npos, c.Scan);
    EXPECT_EQ(row.find("Mem=") != std::string::npos, c.Heap);
  }
}

TEST_F(ProcWindowTest, WindowsMadeOnATinyScreenShowWhenItGrows) {
  ASSERT_NE(Build(), nullptr);
  RunMs(300);
  std::vector<std::string> titles;
  for (Size s : {Size{1, 1}, Size{20, 5}}) {
    Screen.Resize(s.W, s.H);
    Pump(2);
    Command(cmTerm200);
    RunMs(100);
    titles.push_back(Term200Name());
  }
  Screen.Resize(80, 25);
  Pump(2);
  for (const std::string& title : titles) {
    TProcWindow* w = Window(title);
    ASSERT_NE(w, nullptr) << title;
    const tv::TRect b = w->GetBounds();
    EXPECT_TRUE(b.A.X >= 0 && b.B.X <= 80 && b.A.Y >= 0 && b.B.Y <= 23) << title;
    // Brought to the front, its title shows on its top frame row.
    w->Select();
    Pump(1);
    EXPECT_NE(Screen.Row(b.A.Y + 1).find(title), std::string::npos) << Screen.Screen();
  }
}

}  // namespace
}  // namespace quorin::test
