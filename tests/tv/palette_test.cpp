// Palette mapping: a view's colour index goes through its own palette, its
// window's and the application's table.
#include "tv/palette.h"

#include "tests/tv/tv_fixture.h"
#include "tv/dialog.h"
#include "tv/menu_view.h"
#include "tv/status_line.h"
#include "tv/static_text.h"

namespace tv::test {
namespace {

// A menu bar with the local menu palette of the system table window.
class LocalMenuBar : public TMenuBar {
 public:
  using TMenuBar::TMenuBar;
  TPalette GetPalette() const override { return kPalette; }
  static constexpr uint8_t kPalette[6] = {2, 3, 6, 5, 6, 5};
};

using PaletteTest = AppFixture<>;

uint8_t AppEntry(int entry) { return cpAppColor[entry - 1]; }

TEST_F(PaletteTest, PlainViewInApplicationUsesApplicationEntries) {
  auto* indicator = new TView(TRect(60, 24, 80, 25));
  App->Insert(indicator);
  EXPECT_EQ(indicator->MapColor(2), AppEntry(2));
  // Index 2 of the application is the normal text of the status line.
  EXPECT_EQ(indicator->MapColor(2), App->StatusLine->MapColor(1));
  EXPECT_EQ(indicator->MapColor(2), App->MenuBar->MapColor(1));
}

struct WindowCase {
  const char* Name;
  int Kind;  // 0 blue, 1 cyan, 2 gray window, 3 dialog
  int TextEntry, FrameActiveEntry;
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.Name; }

class StaticTextInWindow : public AppFixture<>, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(StaticTextInWindow, MapsThroughTheWindowPalette) {
  const WindowCase& c = GetParam();
  TWindow* w;
  if (c.Kind == 3) {
    w = new TDialog(TRect(0, 0, 30, 8), "D");
  } else {
    w = new TWindow(TRect(0, 0, 30, 8), "W", wnNoNumber);
    w->Palette = c.Kind == 0 ? TWindowPalette::Blue : c.Kind == 1 ? TWindowPalette::Cyan : TWindowPalette::Gray;
  }
  auto* text = new TStaticText(TRect(1, 1, 29, 2), "text");
  w->Insert(text);
  App->InsertWindow(w);
  App->FlushScreen();
  EXPECT_EQ(text->MapColor(1), AppEntry(c.TextEntry));
  EXPECT_EQ(Driver->AttrAt(1, 2), AppEntry(c.TextEntry));  // drawn
  EXPECT_EQ(Driver->AttrAt(0, 1), AppEntry(c.FrameActiveEntry));
}

INSTANTIATE_TEST_SUITE_P(Cases, StaticTextInWindow,
                         ::testing::Values(WindowCase{"Blue", 0, 13, 9}, WindowCase{"Cyan", 1, 21, 17},
                                           WindowCase{"Gray", 2, 29, 25}, WindowCase{"Dialog", 3, 37, 33}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PaletteTest, LocalMenuPaletteMapsIntoDialogEntries) {
  auto* d = new TDialog(TRect(0, 0, 40, 10), "Table");
  auto* bar = new LocalMenuBar(TRect(1, 1, 39, 2),
                               {SubMenu("~M~enu", hcNoContext, {MenuItem("Select", 4011)})});
  d->Insert(bar);
  App->InsertWindow(d);
  App->FlushScreen();
  // Normal, disabled, shortcut, selected, selected disabled, selected shortcut.
  const int expected[6] = {33, 34, 37, 36, 37, 36};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bar->MapColor(uint8_t(i + 1)), AppEntry(expected[i])) << i;
  EXPECT_EQ(Driver->AttrAt(3, 2), AppEntry(37));  // the 'M' as shortcut
}

TEST_F(PaletteTest, IndexOutsideAPaletteShowsTheErrorColour) {
  auto* w = new TWindow(TRect(0, 0, 30, 8), "W", wnNoNumber);
  auto* text = new TStaticText(TRect(1, 1, 29, 2), "text");
  w->Insert(text);
  App->InsertWindow(w);
  EXPECT_EQ(text->MapColor(2), kErrorAttr);  // static text has one entry
  EXPECT_EQ(text->MapColor(0), kErrorAttr);
  EXPECT_EQ(w->MapColor(8), kErrorAttr);     // reserved entry 15 is 0
}

}  // namespace
}  // namespace tv::test
