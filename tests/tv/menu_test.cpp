// Menu bar and drop-down menus: opening by hot key, F10 and mouse; choosing
// by keys, letters and mouse; hints, separators and disabled items drawn.
#include "tv/menu_view.h"

#include "tests/tv/tv_fixture.h"
#include "tv/platform/keys.h"
#include "tv/status_line.h"

namespace tv::test {
namespace {

constexpr uint16_t cmOne = 1004, cmTwo = 1005, cmThree = 1008, cmFour = 1009;

class MenuApp : public TestApp {
 public:
  // The standard line with one more item, "F2 Four", a key that no menu
  // item binds.
  TStatusLine* InitStatusLine(TRect r) override {
    r.A.Y = short(r.B.Y - 1);
    TStatusDef def = StandardStatusDef();
    def.Items.insert(def.Items.begin() + 1, TStatusItem{"~F2~ Four", kbF2, cmFour});
    return new TStatusLine(r, {def});
  }
  TMenuBar* InitMenuBar(TRect r) override {
    r.B.Y = short(r.A.Y + 1);
    return new TMenuBar(r, {
        SubMenu("~P~rocess", hcNoContext, {
            MenuItem("~1~ Terminal", cmOne, kbShiftF1, hcNoContext, "Shift-F1"),
            MenuItem("~2~ Random", cmTwo, kbShiftF2, hcNoContext, "Shift-F2"),
            MenuLine(),
            MenuItem("~3~ Text copy", cmThree),
        }),
        SubMenu("~W~indow", hcNoContext, StandardWindowMenuItems()),
    });
  }
};

using MenuTest = AppFixture<MenuApp>;

TEST_F(MenuTest, BarShowsTitlesWithHotLetters) {
  EXPECT_EQ(Row(0).substr(0, 20), "  Process  Window   ");
  EXPECT_EQ(Driver->AttrAt(2, 0), cpAppColor[3]);  // 'P' as shortcut
  EXPECT_EQ(Driver->AttrAt(3, 0), cpAppColor[1]);
}

struct KeyCase {
  const char* Name;
  std::vector<uint16_t> Keys;
  std::vector<uint16_t> Commands;  // that reach the application
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.Name; }

class MenuKeys : public AppFixture<MenuApp>, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MenuKeys, IssueTheChosenCommand) {
  for (uint16_t k : GetParam().Keys) Driver->PushKey(k, 0);
  Pump();
  EXPECT_EQ(App->Commands, GetParam().Commands);
  EXPECT_EQ(App->MenuBar->Current, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuKeys,
    ::testing::Values(
        KeyCase{"AltLetterEnter", {kbAltP, kbEnter}, {cmOne}},
        KeyCase{"DownEnter", {kbAltP, kbDown, kbEnter}, {cmTwo}},
        KeyCase{"DownSkipsSeparator", {kbAltP, kbDown, kbDown, kbEnter}, {cmThree}},
        KeyCase{"UpWraps", {kbAltP, kbUp, kbEnter}, {cmThree}},
        KeyCase{"HotLetterInBox", {kbAltP, '3'}, {cmThree}},
        KeyCase{"F10EnterEnter", {kbF10, kbEnter, kbEnter}, {cmOne}},
        KeyCase{"F10DownDown", {kbF10, kbDown, kbDown, kbEnter}, {cmTwo}},
        KeyCase{"F10RightOpensWindowMenu", {kbF10, kbRight, kbDown, 'o'}, {cmCloseAll}},
        KeyCase{"RightInBoxMovesToNextMenu", {kbAltP, kbRight, kbDown, kbDown, kbEnter}, {cmCloseAll}},
        KeyCase{"LeftInBoxMovesBack", {kbAltW, kbLeft, kbEnter}, {cmOne}},
        KeyCase{"EscTwiceLeaves", {kbAltP, kbEsc, kbEsc}, {}},
        KeyCase{"F10AgainCloses", {kbAltP, kbF10, kbShiftF2}, {cmTwo}},
        KeyCase{"EscThenDownReopens", {kbAltP, kbEsc, kbDown, kbDown, kbEnter}, {cmTwo}},
        KeyCase{"ItemKeyWithoutMenu", {kbShiftF2}, {cmTwo}},
        KeyCase{"ItemKeyWhileOpen", {kbAltW, kbShiftF1}, {cmOne}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MenuTest, DropDownShowsHintsAndSeparators) {
  std::string shown;
  App->WhenIdle = [&] {
    shown = Driver->Text(TRect(0, 1, 24, 7));
    Keys({kbEsc, kbEsc});
  };
  Keys({kbAltP});
  Pump();
  std::string line = std::string(22, char(0xC4));
  EXPECT_EQ(shown, Cp({0xDA}) + line + Cp({0xBF}) + "\n" +
                       Cp({0xB3}) + " 1 Terminal  Shift-F1 " + Cp({0xB3}) + "\n" +
                       Cp({0xB3}) + " 2 Random    Shift-F2 " + Cp({0xB3}) + "\n" +
                       Cp({0xC3}) + line + Cp({0xB4}) + "\n" +
                       Cp({0xB3}) + " 3 Text copy          " + Cp({0xB3}) + "\n" +
                       Cp({0xC0}) + line + Cp({0xD9}));
  // Closed again: the desktop shows through.
  EXPECT_EQ(Driver->CellAt(5, 3).Char, TDesktop::kDefaultPattern);
}

TEST_F(MenuTest, DisabledItemIsDrawnDisabledAndCannotBeChosen) {
  TView::DisableCommand(cmOne);
  uint8_t itemAttr = 0, selectedAttr = 0;
  App->WhenIdle = [&] {
    itemAttr = Driver->AttrAt(4, 2);
    selectedAttr = Driver->AttrAt(4, 3);
    Keys({kbEnter, kbEsc, kbEsc});
  };
  Keys({kbAltP, kbDown, kbUp, kbDown});  // ends on item 2, item 1 unselected
  Pump();
  EXPECT_EQ(itemAttr, cpAppColor[2]);      // disabled
  EXPECT_EQ(selectedAttr, cpAppColor[4]);  // selected
  EXPECT_EQ(App->Commands, std::vector<uint16_t>{cmTwo});
}

TEST_F(MenuTest, EnterOnDisabledItemKeepsMenuOpen) {
  TView::DisableCommand(cmOne);
  Keys({kbAltP, kbEnter, kbShiftF1, kbEsc, kbEsc});
  Pump();
  EXPECT_TRUE(App->Commands.empty());
}

TEST_F(MenuTest, ClickTitleThenItem) {
  Driver->Click(TPoint{3, 0});
  Driver->Click(TPoint{5, 3});  // "2 Random"
  Pump();
  EXPECT_EQ(App->Commands, std::vector<uint16_t>{cmTwo});
}

TEST_F(MenuTest, PressOnTitleDragToItemRelease) {
  Driver->PushMouse(evMouseDown, TPoint{3, 0});
  Driver->PushMouse(evMouseMove, TPoint{4, 2});
  Driver->PushMouse(evMouseMove, TPoint{4, 5});
  Driver->PushMouse(evMouseUp, TPoint{4, 5}, 0);
  Pump();
  EXPECT_EQ(App->Commands, std::vector<uint16_t>{cmThree});
}

TEST_F(MenuTest, DragAlongBarSwitchesMenus) {
  Driver->PushMouse(evMouseDown, TPoint{3, 0});
  Driver->PushMouse(evMouseMove, TPoint{12, 0});  // over "Window"
  Driver->PushMouse(evMouseMove, TPoint{12, 4});  // "Close all"
  Driver->PushMouse(evMouseUp, TPoint{12, 4}, 0);
  Pump();
  EXPECT_EQ(App->Commands, std::vector<uint16_t>{cmCloseAll});
}

TEST_F(MenuTest, ClickOutsideClosesWithoutCommand) {
  Driver->Click(TPoint{3, 0});
  Driver->Click(TPoint{60, 15});
  Pump();
  EXPECT_TRUE(App->Commands.empty());
  EXPECT_EQ(Driver->CellAt(5, 3).Char, TDesktop::kDefaultPattern);
}

TEST_F(MenuTest, CommandsArrivingWhileOpenAreKept) {
  App->WhenIdle = [&] {
    TEvent e;
    e.What = evCommand;
    e.Message = TMessageEvent{cmThree, nullptr};
    App->PutEvent(e);
    Keys({kbEnter});
  };
  Keys({kbAltP});
  Pump();
  EXPECT_EQ(App->Commands, (std::vector<uint16_t>{cmThree, cmOne}));
}

// A status-line key, or a click on a status-line item, while a drop-down or
// the highlighted bar holds the keyboard: the menu closes and the command
// takes effect at once, not after the menu is left by other means.
class StatusKeyInMenu : public AppFixture<MenuApp>,
                        public ::testing::WithParamInterface<KeyCase> {};

TEST_P(StatusKeyInMenu, ClosesTheMenuAndActsAtOnce) {
  std::vector<uint16_t> commands;
  int current = 0;
  std::string boxRow;
  auto look = [&] {
    commands = App->Commands;
    current = App->MenuBar->Current;
    boxRow = Row(2).substr(0, 10);
    Keys({kbEsc, kbEsc});  // ends a menu that was wrongly left open
  };
  // kbNoKey stands for a click on "F2 Four", made once the menu is open.
  bool click = GetParam().Keys.back() == kbNoKey;
  App->WhenIdle = [&] {
    if (!click) return look();
    Driver->Click(TPoint{15, 24});
    // The turn that hands the click to the status line returns nothing
    // itself; the command comes on the turn after.
    App->WhenIdle = [&] { App->WhenIdle = look; };
  };
  for (uint16_t k : GetParam().Keys)
    if (k != kbNoKey) Driver->PushKey(k, 0);
  Pump();
  EXPECT_EQ(commands, GetParam().Commands);
  EXPECT_EQ(current, -1);
  EXPECT_EQ(boxRow, std::string(10, char(TDesktop::kDefaultPattern)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusKeyInMenu,
    ::testing::Values(
        KeyCase{"InDropDown", {kbAltP, kbF2}, {cmFour}},
        KeyCase{"InSecondDropDown", {kbAltP, kbRight, kbF2}, {cmFour}},
        KeyCase{"OnBarAfterEsc", {kbAltP, kbEsc, kbF2}, {cmFour}},
        KeyCase{"OnBarAfterF10", {kbF10, kbF2}, {cmFour}},
        KeyCase{"ItemKeyOnBarAfterEsc", {kbAltP, kbEsc, kbShiftF2}, {cmTwo}},
        KeyCase{"ClickOnStatusItem", {kbAltP, kbNoKey}, {cmFour}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MenuTest, AltXWhileOpenQuitsAtOnce) {
  // Run ends on cmQuit; with the key held back it would wait for the Esc
  // that never comes and starve.
  Keys({kbAltP, kbAltX});
  App->Run();
  EXPECT_TRUE(App->Commands.empty());
}

}  // namespace
}  // namespace tv::test
