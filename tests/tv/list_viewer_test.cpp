// Lists: the new-list step when the list shrinks under the focus, lists the
// box does not own, a horizontal bar shared by two lists, focus by keys,
// mouse and wheel, selection by Enter and double click, and the vertical bar
// following the focus both ways.
#include "tv/list_box.h"

#include "tests/tv/widget_fixture.h"
#include "tv/scroll_bar.h"

namespace tv::test {
namespace {

std::vector<std::string> Items(int n, const char* prefix = "item") {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(std::string(prefix) + std::to_string(i));
  return v;
}

// A dialog at desktop (0,0)-(40,12); the list box at its (1,1)-(21,6) (5
// rows, screen rows 2..6 from column 1) with the dialog's vertical bar.
class ListTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Dialog = AddDialog(TRect(0, 0, 40, 12));
    VBar = new TScrollBar(TRect(21, 1, 22, 6));
    Dialog->Insert(VBar);
    List = new TListBox(TRect(1, 1, 21, 6), 1, nullptr, VBar);
    Dialog->Insert(List);
    List->Select();
    Show();
  }
  // The text of list row y on the screen.
  std::string ListRow(int y) { return Row(2 + y).substr(1, 20); }
  TDialog* Dialog = nullptr;
  TScrollBar* VBar = nullptr;
  TListBox* List = nullptr;
};

TEST_F(ListTest, NewShorterListFocusesRowZeroAndTheCallerMayClampItsFocus) {
  List->NewList(Items(20));
  List->FocusItem(15);
  ASSERT_EQ(List->TopItem, 11);
  List->NewList(Items(5, "new"));
  EXPECT_EQ(List->Range, 5);
  EXPECT_EQ(List->Focused, 0);
  EXPECT_EQ(List->TopItem, 0);
  EXPECT_EQ(VBar->Max, 4);
  EXPECT_EQ(VBar->Value, 0);
  Show();
  EXPECT_EQ(ListRow(0), " new0               ");
  EXPECT_EQ(ListRow(4), " new4               ");
  // What a refresh does afterwards: focus the old row, clamped.
  List->FocusItemNum(15);
  EXPECT_EQ(List->Focused, 4);
  EXPECT_EQ(VBar->Value, 4);
  // An empty list says so and has nothing to focus.
  List->NewList(std::vector<std::string>{});
  EXPECT_EQ(List->Range, 0);
  EXPECT_EQ(List->Focused, 0);
  Show();
  EXPECT_EQ(ListRow(0), " <empty>            ");
  EXPECT_EQ(ListRow(1), std::string(20, ' '));
}

TEST_F(ListTest, ListOfTheCallerIsShownNotOwned) {
  std::vector<std::string> mine = Items(3, "mine");
  List->NewList(&mine);
  mine.push_back("mine3");  // the caller changes it, then says so
  List->NewList(&mine);
  EXPECT_EQ(List->Range, 4);
  List->NewList(Items(2, "owned"));  // the caller's list is left alone
  EXPECT_EQ(mine.size(), 4u);
  List->NewList(&mine);  // and the owned one is freed (the sanitizer build sees a leak)
  Show();
  EXPECT_EQ(ListRow(3), " mine3              ");
}

struct KeyCase {
  const char* Name;
  std::vector<uint16_t> Keys;
  int Focused, Top;
};

class ListKeys : public ListTest, public ::testing::WithParamInterface<KeyCase> {};

// 30 items on 5 rows, focus starting at 10 with rows 6..10 shown.
TEST_P(ListKeys, MoveTheFocusAndKeepItInView) {
  List->NewList(Items(30));
  List->FocusItem(10);
  ASSERT_EQ(List->TopItem, 6);
  for (uint16_t k : GetParam().Keys) Driver->PushKey(k);
  Pump();
  EXPECT_EQ(List->Focused, GetParam().Focused);
  EXPECT_EQ(List->TopItem, GetParam().Top);
  EXPECT_EQ(VBar->Value, GetParam().Focused);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListKeys,
    ::testing::Values(KeyCase{"Down", {kbDown}, 11, 7}, KeyCase{"Up", {kbUp}, 9, 6},
                      KeyCase{"UpScrolls", {kbUp, kbUp, kbUp, kbUp, kbUp}, 5, 5},
                      KeyCase{"PgDn", {kbPgDn}, 15, 11}, KeyCase{"PgUp", {kbPgUp}, 5, 5},
                      KeyCase{"Home", {kbHome}, 6, 6}, KeyCase{"End", {kbEnd}, 10, 6},
                      KeyCase{"CtrlPgDn", {kbCtrlPgDn}, 29, 25},
                      KeyCase{"CtrlPgUp", {kbCtrlPgUp}, 0, 0},
                      KeyCase{"PastTheEndStops", {kbCtrlPgDn, kbDown, kbPgDn}, 29, 25},
                      KeyCase{"LeftIsNotForOneColumn", {kbLeft}, 10, 6}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ListTest, ColumnsFillDownwardsAndArrowsCrossThem) {
  auto* two = new TListBox(TRect(1, 7, 31, 10), 3, nullptr, nullptr);  // 3 rows, 3 columns
  Dialog->Insert(two);
  two->NewList(Items(20));
  two->Select();
  Show();
  // Column width 11: items 0, 3, 6 on the first row, with dividers.
  EXPECT_EQ(Row(8).substr(1, 30),
            " item0    " + Cp({0xB3}) + " item3    " + Cp({0xB3}) + " item6  ");
  Keys({kbRight, kbRight, kbDown});
  Pump();
  EXPECT_EQ(two->Focused, 7);
  Keys({kbRight, kbRight});  // past the last visible column: one column further
  Pump();
  EXPECT_EQ(two->Focused, 13);
  EXPECT_EQ(two->TopItem, 6);
  Show();
  EXPECT_EQ(Row(8).substr(2, 5), "item6");
}

TEST_F(ListTest, MouseFocusesAndDoubleClickOrEnterSelects) {
  // The focused item of each selection the list broadcasts.
  auto* log = new BroadcastLog(cmListItemSelected,
                               [](void* list) { return static_cast<TListViewer*>(list)->Focused; });
  Dialog->Insert(log);
  List->Select();
  List->NewList(Items(30));
  Click(TPoint{5, 4});  // row 2
  EXPECT_EQ(List->Focused, 2);
  EXPECT_TRUE(log->Values.empty());
  DoubleClick(TPoint{5, 5});
  EXPECT_EQ(log->Values, std::vector<int>{3});
  Keys({kbDown, kbEnter});
  Pump();
  EXPECT_EQ(log->Values, (std::vector<int>{3, 4}));
  // Dragging below the list scrolls it one item per repeat.
  int focusAtMove = -1;
  App->WhenIdle = [&] {
    focusAtMove = List->Focused;
    WidgetNow += kRepeatDelayMs;
    App->WhenIdle = [&] { Driver->PushMouse(evMouseUp, TPoint{5, 9}, 0); };
  };
  Driver->PushMouse(evMouseDown, TPoint{5, 6});
  Driver->PushMouse(evMouseMove, TPoint{5, 9});
  Pump();
  EXPECT_EQ(focusAtMove, 4);
  EXPECT_EQ(List->Focused, 5);
  // The wheel moves the focus three items.
  Driver->PushMouse(evMouseDown, TPoint{5, 3}, 0, meWheelDown);
  Pump();
  EXPECT_EQ(List->Focused, 8);
  Driver->PushMouse(evMouseDown, TPoint{5, 3}, 0, meWheelUp);
  Pump();
  EXPECT_EQ(List->Focused, 5);
}

TEST_F(ListTest, VerticalBarMovesTheFocus) {
  List->NewList(Items(30));
  VBar->SetValue(20);
  EXPECT_EQ(List->Focused, 20);
  EXPECT_EQ(List->TopItem, 16);
  Show();
  EXPECT_EQ(ListRow(4), " item20             ");
}

// A header and a list scrolled sideways by one bar, as a table window has
// them: the list does not take Left/Right, so the bar (taking keys after the
// focused view) gets them and both lists follow.
TEST_F(ListTest, SharedHorizontalBarScrollsBothLists) {
  auto* hbar = new TScrollBar(TRect(1, 10, 31, 11));
  hbar->Options |= ofPostProcess;
  Dialog->Insert(hbar);
  auto* header = new TListBox(TRect(1, 7, 31, 8), 1, hbar, nullptr);
  header->Options &= ~ofSelectable;
  Dialog->Insert(header);
  auto* body = new TListBox(TRect(1, 8, 31, 10), 1, hbar, nullptr);
  Dialog->Insert(body);
  hbar->SetRange(0, 40);
  header->NewList(std::vector<std::string>{"Priory     Name          Status      Time"});
  body->NewList(std::vector<std::string>{"   110  System Table     Active"});
  body->Select();
  Keys({kbRight, kbRight, kbRight});
  Pump();
  EXPECT_EQ(hbar->Value, 3);
  Show();
  EXPECT_EQ(Row(8).substr(2, 12), "ory     Name");
  EXPECT_EQ(Row(9).substr(2, 12), "110  System ");
  hbar->SetValue(100);  // clamped to 40
  Show();
  EXPECT_EQ(hbar->Value, 40);
  EXPECT_EQ(Row(8).substr(1, 29), " e" + std::string(27, ' '));  // the header's 41st character
}

TEST_F(ListTest, BarsShowOnlyWhileTheListIsActive) {
  List->NewList(Items(3));
  EXPECT_TRUE(VBar->GetState(sfVisible));
  AddWindow(TRect(45, 0, 70, 8), "Other");  // the dialog is no longer active
  EXPECT_FALSE(VBar->GetState(sfVisible));
  Dialog->Select();
  EXPECT_TRUE(VBar->GetState(sfVisible));
}

}  // namespace
}  // namespace tv::test
