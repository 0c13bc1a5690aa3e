// Shadows: a window, a dialog and an open drop-down menu darken the cells
// two columns to their right (from their second row) and one row below
// them (from their third column), characters kept; the shadow stays inside
// its owner (the desktop's edges cut it), follows a move and a resize and
// goes with its view.
#include <functional>
#include <string>

#include "tests/tv/tv_fixture.h"
#include "tv/dialog.h"
#include "tv/menu_view.h"
#include "tv/platform/keys.h"

namespace tv::test {
namespace {

class ShadowApp : public TestApp {
 public:
  TMenuBar* InitMenuBar(TRect r) override {
    r.B.Y = short(r.A.Y + 1);
    return new TMenuBar(r, {SubMenu("~P~rocess", hcNoContext, {MenuItem("~1~ One", 1004), MenuItem("~2~ Two", 1005)})});
  }
};

class Shadows : public AppFixture<ShadowApp> {
 protected:
  // Checks the screen around a view at screen rectangle r (its shadow
  // inside clip, nothing shadowed outside it or next to it); what each
  // cell showed before the view came is in before.
  void ExpectShadowOf(TRect r, TRect clip, const TScreenBuffer& before, const std::string& what) {
    for (int y = r.A.Y; y <= r.B.Y + 1; ++y)
      for (int x = r.A.X - 1; x <= r.B.X + 2; ++x) {
        if (x < 0 || y < 0 || x >= Driver->Width() || y >= Driver->Height()) continue;
        if (r.Contains(TPoint{short(x), short(y)})) continue;
        const bool right = x >= r.B.X && x < r.B.X + 2 && y > r.A.Y && y < r.B.Y;
        const bool below = y == r.B.Y && x >= r.A.X + 2 && x < r.B.X + 2;
        const bool shaded = (right || below) && clip.Contains(TPoint{short(x), short(y)});
        const TCell was = before.At(x, y), now = Driver->CellAt(x, y);
        SCOPED_TRACE(what + " at " + std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(now.Char, was.Char);
        EXPECT_EQ(now.Attr, shaded ? kShadowAttr : was.Attr);
      }
  }
  TScreenBuffer Shown() const {
    TScreenBuffer b(Driver->Width(), Driver->Height());
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) b.At(x, y) = Driver->CellAt(x, y);
    return b;
  }
  // The desktop on the screen: rows 1 to 23.
  static TRect DesktopOnScreen() { return TRect(0, 1, 80, 24); }
};

TEST_F(Shadows, WindowsAndDialogsCastOneInsideTheDesktopThatGoesWithThem) {
  const struct {
    const char* Name;
    TRect Bounds;  // on the desktop
    bool Dialog;
  } cases[] = {
      {"window", TRect(10, 3, 30, 10), false},
      {"dialog", TRect(40, 5, 60, 12), true},
      {"window at the corner", TRect(60, 16, 80, 23), false},  // the shadow cut off
      {"window partly off the right edge", TRect(75, 2, 95, 8), false},
  };
  for (const auto& c : cases) {
    const TScreenBuffer before = Shown();
    TWindow* w = c.Dialog ? new TDialog(c.Bounds, c.Name) : new TWindow(c.Bounds, c.Name, wnNoNumber);
    App->Desktop->Insert(w);
    App->FlushScreen();
    TRect onScreen = c.Bounds;
    onScreen.Move(0, 1);
    ExpectShadowOf(onScreen, DesktopOnScreen(), before, c.Name);
    w->MoveTo(c.Bounds.A.X - 4, c.Bounds.A.Y - 1);
    App->FlushScreen();
    onScreen.Move(-4, -1);
    ExpectShadowOf(onScreen, DesktopOnScreen(), before, std::string(c.Name) + " moved");
    w->GrowTo(w->Size.X - 2, w->Size.Y + 1);
    App->FlushScreen();
    onScreen.B.X -= 2;
    onScreen.B.Y += 1;
    ExpectShadowOf(onScreen, DesktopOnScreen(), before, std::string(c.Name) + " resized");
    Destroy(w);
    App->FlushScreen();
    for (int y = 0; y < Driver->Height(); ++y)
      for (int x = 0; x < Driver->Width(); ++x) ASSERT_EQ(Driver->CellAt(x, y), before.At(x, y)) << c.Name;
  }
}

TEST_F(Shadows, AWindowBehindAnotherIsDarkenedWhereTheFrontOnesShadowFalls) {
  TWindow* back = AddWindow(TRect(0, 0, 40, 15), "Back");
  const TScreenBuffer before = Shown();
  AddWindow(TRect(5, 2, 20, 8), "Front");  // on the screen (5, 3)-(20, 9)
  // Its characters stay, in the shadow's attribute; the view's own top row
  // casts none to its right.
  const auto expectShaded = [&](bool redrawn) {
    for (int y = 3; y <= 9; ++y)
      for (int x = 5; x < 22; ++x) {
        const bool shaded = (x >= 20 && y > 3 && y < 9) || (y == 9 && x >= 7);
        if (!shaded && x < 20 && y < 9) continue;  // the front window
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y) + (redrawn ? " redrawn" : ""));
        EXPECT_EQ(Driver->CellAt(x, y).Char, before.At(x, y).Char);
        EXPECT_EQ(Driver->AttrAt(x, y) == kShadowAttr, shaded);
      }
  };
  expectShaded(false);
  back->DrawView();
  App->FlushScreen();
  expectShaded(true);
}

TEST_F(Shadows, AnOpenMenuCastsOneThatGoesWhenItCloses) {
  const TScreenBuffer before = Shown();
  bool looked = false;
  App->WhenIdle = [&] {
    // The box: " 1 One " and " 2 Two " between frame columns, rows 1 to 4.
    const TRect box(0, 1, 9, 5);
    EXPECT_EQ(Driver->CellAt(0, 1).Char, 0xDA);
    EXPECT_EQ(Driver->CellAt(8, 4).Char, 0xD9);
    ExpectShadowOf(box, TRect(0, 0, 80, 25), before, "menu");
    looked = true;
    Keys({kbEsc, kbEsc});
  };
  Keys({kbAltP});
  Pump();
  ASSERT_TRUE(looked);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 14; ++x) EXPECT_EQ(Driver->CellAt(x, y), before.At(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace tv::test
