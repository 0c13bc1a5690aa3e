#pragma once
// Menu views: the menu bar and the drop-down boxes it opens. The bar
// (ofPreProcess) sees keys before the focused view: Alt+the hot letter of
// one of its items opens that item, an item's key code issues its command,
// and cmMenu (F10 through the status line) activates the bar. While a menu
// is active it reads events itself: arrows move and open, Enter chooses, Esc
// closes one level, letters choose by hot letter, the mouse opens, follows
// and chooses on release. Items whose commands are disabled are drawn
// disabled and cannot be chosen. The chosen command is put as an evCommand
// with InfoPtr nullptr.
//
// A key bound elsewhere wins over the open menu: a command the status line
// issues (its keys and clicks), or the key of an item of this menu tree or
// of the program's menu bar, closes every level and takes effect at once.
// Other commands arriving meanwhile are kept and handed on afterwards.
//
// A drop-down box is kept inside the desktop (and inside its owner), below
// its title so it never covers it; where it cannot fit it is shortened and
// scrolls to keep the highlighted item shown. A box re-places itself when
// its owner changes size while it is open.
//
// Colours: a menu's palette has six entries (normal, disabled, shortcut,
// selected, selected disabled, selected shortcut) into its owner's; drop-down
// boxes use the palette of the menu that opened them.
#include <algorithm>

#include "tv/menu.h"
#include "tv/view.h"

namespace tv {

class TMenuView : public TView {
 public:
  TMenuView(const TRect& bounds, const TMenu* menu, TMenuView* parent);
  TPalette GetPalette() const override;
  uint16_t GetHelpCtx() override;
  // The item's area in the view's coordinates.
  virtual TRect ItemRect(int index) const = 0;
  virtual bool Horizontal() const = 0;

  const TMenu* Menu;
  TMenuView* ParentMenu;
  int Current = -1;  // highlighted item, -1 for none

 protected:
  enum class TExit { Command, Cancel, CloseAll, Left, Right, Reroute };
  struct TOutcome {
    TExit Kind = TExit::Cancel;
    uint16_t Command = 0;
    TEvent Event;  // for Reroute: the event that belongs to a parent menu
  };
  // Runs this menu level until it ends; first is an event to handle before
  // reading more (or nullptr), autoOpen opens the current submenu at once.
  TOutcome Track(const TEvent* first, bool autoOpen, TEventStash& stash);
  // Colour pair (text, shortcut) of an item as it is now.
  uint16_t ItemColors(int index) const;
  bool Choosable(int index) const;
  // The item with hot letter c, or -1.
  int FindLetter(char c) const;
  // The next choosable item after from (-1: from the start) in direction
  // delta, wrapping round; -1 if none.
  int Step(int from, int delta) const;

 private:
  TOutcome OpenSubMenu(int index, TEventStash& stash);
  TRect SubMenuBounds(int index) const;
  int ItemAt(TPoint local) const;
  bool InParentMenus(TPoint global) const;
  TMenuView* TopMenu();
  // The command a key is bound to outside the menu's own navigation (an
  // item key of this tree or of the program's bar), or 0.
  uint16_t BoundCommand(uint16_t key);
  // The area boxes may take, in the owner's coordinates: the owner's extent
  // within the program's desktop.
  TRect MenuArea() const;

  friend class TMenuBox;
};

class TMenuBar : public TMenuView {
 public:
  TMenuBar(const TRect& bounds, TMenu menu);
  void Draw() override;
  void HandleEvent(TEvent& event) override;
  TRect ItemRect(int index) const override;
  bool Horizontal() const override { return true; }
  // Runs the bar from event (nullptr: by keyboard, item highlighted,
  // opened at once when open is set) and returns the command chosen or 0.
  uint16_t Activate(const TEvent* event, int item, bool open);

 private:
  TMenu Items_;
};

class TMenuBox : public TMenuView {
 public:
  TMenuBox(const TRect& bounds, const TMenu* menu, TMenuView* parent);
  void Draw() override;
  TPalette GetPalette() const override;
  // Items scrolled out of a shortened box have an empty rectangle.
  TRect ItemRect(int index) const override;
  bool Horizontal() const override { return false; }
  // Follows the opener when the owner changes size.
  void CalcBounds(TRect& bounds, TPoint delta) override;
  // The size a box needs for menu.
  static TPoint SizeFor(const TMenu& menu);

 private:
  int Rows() const { return std::max(0, Size.Y - 2); }
  // Scrolls so that the current item is shown.
  void ShowCurrent();
  int Top_ = 0;
};

}  // namespace tv
