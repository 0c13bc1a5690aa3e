/*
 * Runs menus as nested modal loops: Track reads events for one level and returns a TOutcome that
 * tells the level above what to do next. The bar's HandleEvent calls Activate, which enters Track;
 * Track opens a box through OpenSubMenu, and that box runs a Track of its own. A chosen command
 * travels back through the return values and is issued by the bar once the loops have ended. The
 * levels share one stash for events they do not use, and a box reads its opener's Current to place
 * itself.
 */
#include "tv/menu_view.h"

#include <algorithm>
#include <cctype>

#include "tv/desktop.h"
#include "tv/group.h"
#include "tv/platform/keys.h"
#include "tv/program.h"
#include "tv/status_line.h"

namespace tv {

TMenuView::TMenuView(const TRect& bounds, const TMenu* menu, TMenuView* parent)
    : TView(bounds), Menu(menu), ParentMenu(parent) {
  EventMask |= evBroadcast;
}

TPalette TMenuView::GetPalette() const { return cpMenuView; }

uint16_t TMenuView::GetHelpCtx() {
  if (Current >= 0 && Current < int(Menu->size())) return (*Menu)[size_t(Current)].HelpCtx;
  return TView::GetHelpCtx();
}

bool TMenuView::Choosable(int index) const {
  return index >= 0 && index < int(Menu->size()) && !(*Menu)[size_t(index)].IsSeparator();
}

// The low byte is the text colour and the high byte the shortcut colour, both as indices into the
// menu palette: 0x0604 gives a highlighted item entry 4 for text and entry 6 for its letter. A
// submenu title has no command to test, so it never counts as disabled.
uint16_t TMenuView::ItemColors(int index) const {
  const TMenuItem& item = (*Menu)[size_t(index)];
  bool disabled = !item.IsSubMenu && !CommandEnabled(item.Command);
  if (index == Current) return GetColor(disabled ? 0x0505 : 0x0604);
  return GetColor(disabled ? 0x0202 : 0x0301);
}

int TMenuView::ItemAt(TPoint local) const {
  for (int i = 0; i < int(Menu->size()); ++i)
    if (Choosable(i) && ItemRect(i).Contains(local)) return i;
  return -1;
}

int TMenuView::FindLetter(char c) const {
  if (c == 0) return -1;
  // The cast keeps character codes above 127 from reaching toupper as negative values, for which
  // its behaviour is undefined.
  c = char(std::toupper(static_cast<unsigned char>(c)));
  for (int i = 0; i < int(Menu->size()); ++i)
    if (Choosable(i) && HotKey((*Menu)[size_t(i)].Name) == c) return i;
  return -1;
}

// The next choosable item from `from` in direction delta, wrapping round.
int TMenuView::Step(int from, int delta) const {
  int n = int(Menu->size());
  if (n == 0) return -1;
  // Without a starting item, i is set so that the first try lands on an end of the list: item 0
  // going forward, item n - 1 going back.
  int i = from < 0 ? (delta > 0 ? -1 : 0) : from;
  for (int k = 0; k < n; ++k) {
    // A C++ remainder keeps the sign of the dividend, hence the added n: with n = 5, one step back
    // from 0 gives -1 and then 4. After n tries the search is back at a real starting item, so a
    // lone choosable item finds itself.
    i = ((i + delta) % n + n) % n;
    if (Choosable(i)) return i;
  }
  return -1;
}

bool TMenuView::InParentMenus(TPoint global) const {
  for (const TMenuView* m = ParentMenu; m != nullptr; m = m->ParentMenu)
    if (m->MouseInView(global)) return true;
  return false;
}

TMenuView* TMenuView::TopMenu() {
  TMenuView* m = this;
  while (m->ParentMenu != nullptr) m = m->ParentMenu;
  return m;
}

uint16_t TMenuView::BoundCommand(uint16_t key) {
  const TMenuItem* hot = FindHotKey(*TopMenu()->Menu, key);
  const TProgram* app = TProgram::Application;
  // A match in this tree hides one in the program's bar, even when its command is disabled and the
  // result is 0.
  if (hot == nullptr && app != nullptr && app->MenuBar != nullptr && app->MenuBar != TopMenu())
    hot = FindHotKey(*app->MenuBar->Menu, key);
  return hot != nullptr && CommandEnabled(hot->Command) ? hot->Command : 0;
}

TRect TMenuView::MenuArea() const {
  if (Owner == nullptr) return TRect(0, 0, 0, 0);
  TRect area = Owner->GetExtent();
  const TProgram* app = TProgram::Application;
  if (app != nullptr && app->Desktop != nullptr && app->Desktop->Owner == app) {
    TRect desk = app->Desktop->GetBounds();
    // The desktop's bounds are shifted into the owner's coordinates: for an owner at global (10,
    // 3), a desktop that starts at (0, 1) starts at (-10, -2).
    const TPoint o = Owner->MakeGlobal(TPoint{0, 0});
    desk.Move(-o.X, -o.Y);
    area.Intersect(desk);
  }
  return area;
}

TRect TMenuView::SubMenuBounds(int index) const {
  TPoint size = TMenuBox::SizeFor((*Menu)[size_t(index)].Items);
  TRect item = ItemRect(index);
  TRect area = MenuArea();
  int x, y;
  if (Horizontal()) {
    // Below its title, never over it: shortened when the rows run out.
    x = Origin.X + item.A.X - 1;
    y = std::max(Origin.Y + item.B.Y, int(area.A.Y));
  } else {
    x = Origin.X + Size.X - 1;
    y = Origin.Y + item.A.Y;
    y = std::min(y, area.B.Y - size.Y);
  }
  // The left edge is applied last and so wins: a box wider than the area starts at area.A.X and
  // keeps its width.
  x = std::max(std::min(x, area.B.X - size.X), int(area.A.X));
  y = std::max(y, int(area.A.Y));
  // Only the height gives way. Under a bar, with y = 20, an area ending at 24 and a size of 6, h
  // is 4: two frame lines and two rows of items.
  int h = std::max(0, std::min(int(size.Y), area.B.Y - y));
  return TRect(x, y, x + size.X, y + h);
}

TMenuView::TOutcome TMenuView::OpenSubMenu(int index, TEventStash& stash) {
  TOutcome out;
  if (Owner == nullptr) return out;
  // The box points into this menu's own item list, so that list must not change while the box is
  // open.
  auto* box = new TMenuBox(SubMenuBounds(index), &(*Menu)[size_t(index)].Items, this);
  Owner->Insert(box);
  out = box->Track(nullptr, false, stash);
  // The outcome holds its command and event by value, so it stays usable after the box is gone.
  Destroy(box);
  return out;
}

TMenuView::TOutcome TMenuView::Track(const TEvent* first, bool autoOpen, TEventStash& stash) {
  auto command = [](uint16_t c) { TOutcome o; o.Kind = TExit::Command; o.Command = c; return o; };
  auto exitWith = [](TExit e) { TOutcome o; o.Kind = e; return o; };
  TEvent pending;
  bool havePending = first != nullptr;
  if (havePending) pending = *first;
  DrawView();
  for (;;) {
    // A pending event is handled before any submenu opens, because it may move Current or end the
    // level. autoOpen stays set after Left or Right on the bar, so the neighbouring submenu opens
    // on the next pass.
    if (autoOpen && Choosable(Current) && (*Menu)[size_t(Current)].IsSubMenu && !havePending) {
      TOutcome sub = OpenSubMenu(Current, stash);
      switch (sub.Kind) {
        case TExit::Command:
        case TExit::CloseAll:
          return sub;
        case TExit::Cancel:
          autoOpen = false;
          break;
        case TExit::Left:
        case TExit::Right:
          if (!Horizontal()) {
            // Right passes up through every box until the bar moves to its next title, whereas
            // Left closes just the box that returned it.
            if (sub.Kind == TExit::Right) return sub;
            autoOpen = false;
            break;
          }
          Current = Step(Current, sub.Kind == TExit::Left ? -1 : 1);
          DrawView();
          break;
        case TExit::Reroute:
          // The event becomes this level's next one. Clearing autoOpen keeps the same box from
          // opening again unless the event asks for it.
          pending = sub.Event;
          havePending = true;
          autoOpen = false;
          break;
      }
      continue;
    }

    TEvent e;
    if (havePending) {
      e = pending;
      havePending = false;
    } else {
      UpdateScreen();
      GetEvent(e);
    }

    if (e.What & evMouse) {
      bool pressed = e.What == evMouseDown || e.Mouse.Buttons != 0;
      // Movement without a button held is ignored, so the highlight follows the mouse only while
      // dragging. A release has to pass even though no button is down any more.
      if (e.What != evMouseUp && !pressed) continue;
      TPoint where = e.Mouse.Where;
      if (MouseInView(where)) {
        int i = ItemAt(MakeLocal(where));
        if (e.What == evMouseUp) {
          if (i < 0) {
            // A release on an empty part of the bar ends the menu, but on a separator or the frame
            // of a box it leaves the box open.
            if (Horizontal()) return exitWith(TExit::Cancel);
            continue;
          }
          const TMenuItem& item = (*Menu)[size_t(i)];
          Current = i;
          DrawView();
          if (item.IsSubMenu) autoOpen = true;
          else if (CommandEnabled(item.Command)) return command(item.Command);
        } else if (i >= 0) {
          if (i != Current) {
            Current = i;
            DrawView();
          }
          // On the bar, dragging across a title is enough to open it. In a box it takes a press or
          // a release, so dragging down the rows does not open each submenu on the way.
          if ((*Menu)[size_t(i)].IsSubMenu && (Horizontal() || e.What == evMouseDown)) autoOpen = true;
        }
      } else if (InParentMenus(where)) {
        // Over the title that opened this box, only a new press closes it.
        TMenuView* parent = ParentMenu;
        // ParentMenu cannot be null here, since InParentMenus found a level under the mouse. The
        // release that ends the opening click also lands on this title, and dropping it keeps the
        // box open.
        bool overOpener = parent->Current >= 0 && parent->MouseInView(where) &&
                          parent->ItemRect(parent->Current).Contains(parent->MakeLocal(where));
        if (overOpener) {
          if (e.What == evMouseDown) return exitWith(TExit::CloseAll);
          continue;
        }
        TOutcome o = exitWith(TExit::Reroute);
        o.Event = e;
        return o;
      } else if (e.What == evMouseDown || e.What == evMouseUp) {
        // A press or release outside every level is used up by closing the menu; dragging outside
        // changes nothing.
        return exitWith(TExit::CloseAll);
      }
      continue;
    }

    if (e.What == evKeyDown) {
      uint16_t key = e.KeyDown.KeyCode;
      switch (key) {
        case kbLeft:
        case kbRight:
          if (Horizontal()) {
            Current = Step(Current, key == kbLeft ? -1 : 1);
            DrawView();
          } else if (key == kbRight && Choosable(Current) && (*Menu)[size_t(Current)].IsSubMenu) {
            autoOpen = true;
          } else {
            return exitWith(key == kbLeft ? TExit::Left : TExit::Right);
          }
          continue;
        case kbUp:
        case kbDown:
          if (Horizontal()) {
            if (key == kbDown) autoOpen = true;
          } else {
            Current = Step(Current, key == kbUp ? -1 : 1);
            DrawView();
          }
          continue;
        case kbHome:
          Current = Step(-1, 1);
          DrawView();
          continue;
        case kbEnd:
          Current = Step(-1, -1);
          DrawView();
          continue;
        case kbEnter:
          if (Choosable(Current)) {
            const TMenuItem& item = (*Menu)[size_t(Current)];
            if (item.IsSubMenu) autoOpen = true;
            else if (CommandEnabled(item.Command)) return command(item.Command);
          }
          continue;
        case kbEsc:
          return exitWith(TExit::Cancel);
        default:
          break;
      }
      char alt = GetAltChar(key);
      char c = alt != 0 ? alt : char(e.KeyDown.CharCode());
      int i = (c > ' ') ? FindLetter(c) : -1;
      if (i >= 0) {
        Current = i;
        DrawView();
        const TMenuItem& item = (*Menu)[size_t(i)];
        if (item.IsSubMenu) autoOpen = true;
        else if (CommandEnabled(item.Command)) return command(item.Command);
        continue;
      }
      // Only an Alt letter climbs to the parent, so Alt with another title's letter switches from
      // an open box to that menu. A plain letter without a match goes on to BoundCommand.
      if (alt != 0 && ParentMenu != nullptr) {
        TOutcome o = exitWith(TExit::Reroute);
        o.Event = e;
        return o;
      }
      if (uint16_t bound = BoundCommand(key)) return command(bound);
      continue;
    }

    if (e.What == evCommand) {
      // F10 again (cmMenu through the status line) closes the menu; any
      // other status-line command closes it and takes effect.
      if (e.Message.Command == cmMenu) return exitWith(TExit::CloseAll);
      const TProgram* app = TProgram::Application;
      if (app != nullptr && app->StatusLine != nullptr && app->StatusLine->Issues(e.Message.Command))
        return command(e.Message.Command);
    }
    // Mouse and key events never get this far, as their branches end in a continue or a return.
    // What remains includes commands that the status line does not issue.
    if (e.What != evNothing) stash.Keep(e);
  }
}

// --- Menu bar -------------------------------------------------------------

TMenuBar::TMenuBar(const TRect& bounds, TMenu menu)
    : TMenuView(bounds, nullptr, nullptr), Items_(std::move(menu)) {
  // The base constructor was given nullptr, so Menu must be set before anything reads the items.
  // It points at the bar's own list, which lives as long as the bar.
  Menu = &Items_;
  GrowMode = gfGrowHiX;
  Options |= ofPreProcess;
}

TRect TMenuBar::ItemRect(int index) const {
  int x = 1;
  // Each title takes its visible characters and a blank on either side: with names of 4 and 7
  // characters, item 0 covers columns 1 to 6 and item 1 columns 7 to 15.
  for (int i = 0; i < index; ++i) x += CStrLen(Items_[size_t(i)].Name) + 2;
  return TRect(x, 0, x + CStrLen(Items_[size_t(index)].Name) + 2, 1);
}

void TMenuBar::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, ' ', MapColor(1), Size.X);
  for (int i = 0; i < int(Items_.size()); ++i) {
    if (!Choosable(i)) continue;
    TRect r = ItemRect(i);
    uint16_t colors = ItemColors(i);
    b.MoveChar(r.A.X, ' ', colors & 0xFF, r.B.X - r.A.X);
    b.MoveCStr(r.A.X + 1, Items_[size_t(i)].Name, colors);
  }
  WriteLine(0, 0, Size.X, 1, b);
}

uint16_t TMenuBar::Activate(const TEvent* event, int item, bool open) {
  TEventStash stash(this);
  Current = item;
  TOutcome out = Track(event, open, stash);
  // Without a current item no title is highlighted, and GetHelpCtx falls back to the view's own
  // context.
  Current = -1;
  DrawView();
  return out.Kind == TExit::Command ? out.Command : 0;
}

void TMenuBar::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  uint16_t chosen = 0;
  switch (event.What) {
    case evMouseDown:
      if (MouseInView(event.Mouse.Where)) {
        // The press is copied first because ClearEvent marks the original as handled, while Track
        // still has to act on it.
        TEvent press = event;
        ClearEvent(event);
        chosen = Activate(&press, -1, false);
      }
      break;
    case evKeyDown: {
      uint16_t key = event.KeyDown.KeyCode;
      // FindLetter answers -1 for character 0, so a key without an Alt letter goes on to the tests
      // below.
      int i = FindLetter(GetAltChar(key));
      if (i >= 0) {
        ClearEvent(event);
        chosen = Activate(nullptr, i, true);
      } else if (key == kbF10) {
        ClearEvent(event);
        chosen = Activate(nullptr, Step(-1, 1), false);
      } else if (const TMenuItem* hot = FindHotKey(Items_, key)) {
        // The key of a disabled item is not cleared, so the event is left as it came.
        if (CommandEnabled(hot->Command)) {
          ClearEvent(event);
          chosen = hot->Command;
        }
      }
      break;
    }
    case evCommand:
      if (event.Message.Command == cmMenu) {
        ClearEvent(event);
        chosen = Activate(nullptr, Step(-1, 1), false);
      }
      break;
    case evBroadcast:
      if (event.Message.Command == cmCommandSetChanged) DrawView();
      break;
    default:
      break;
  }
  if (chosen != 0) PutCommand(chosen);
}

// --- Drop-down box ----------------------------------------------------------

TMenuBox::TMenuBox(const TRect& bounds, const TMenu* menu, TMenuView* parent)
    : TMenuView(bounds, menu, parent) {
  State |= sfShadow;
  // The first choosable item is highlighted at once, so Enter works without an arrow key; Current
  // is -1 if there is none.
  Current = Step(-1, 1);
}

TPalette TMenuBox::GetPalette() const {
  return ParentMenu != nullptr ? ParentMenu->GetPalette() : TMenuView::GetPalette();
}

TPoint TMenuBox::SizeFor(const TMenu& menu) {
  int content = 0;
  for (const TMenuItem& item : menu) {
    if (item.IsSeparator()) continue;
    int w = CStrLen(item.Name);
    // Two blanks and the submenu mark, which Draw puts at column w - 3.
    if (item.IsSubMenu) w += 3;
    else if (!item.Hint.empty()) w += 2 + int(item.Hint.size());
    content = std::max(content, w);
  }
  // The four columns are a frame and a blank on each side, and the two rows are the frame lines.
  // "~1~ Terminal" with the hint "Shift-F1" needs 10 + 2 + 8 = 20, so the box is 24 wide and the
  // hint starts at column 14.
  return TPoint{short(content + 4), short(menu.size() + 2)};
}

TRect TMenuBox::ItemRect(int index) const {
  if (index < Top_ || index >= Top_ + Rows()) return TRect(0, 0, 0, 0);
  // Row 0 is the frame: with Top_ = 3, item 5 is on row 3.
  return TRect(1, index - Top_ + 1, Size.X - 1, index - Top_ + 2);
}

void TMenuBox::ShowCurrent() {
  const int rows = Rows(), n = int(Menu->size());
  if (Current >= 0 && Current < Top_) Top_ = Current;
  if (Current >= Top_ + rows) Top_ = Current - rows + 1;
  // The clamp also undoes scrolling that is no longer needed: 10 items in 8 rows allow a Top_ of
  // at most 2, and when everything fits Top_ returns to 0.
  Top_ = std::max(0, std::min(Top_, n - rows));
}

void TMenuBox::CalcBounds(TRect& bounds, TPoint) {
  // SubMenuBounds answers in the coordinates of the opener's owner, so it applies only when both
  // views share that owner. It also relies on the opener's Current still naming the item that
  // opened this box.
  if (ParentMenu != nullptr && ParentMenu->Owner == Owner && ParentMenu->Choosable(ParentMenu->Current))
    bounds = ParentMenu->SubMenuBounds(ParentMenu->Current);
  else
    bounds = GetBounds();
}

void TMenuBox::Draw() {
  // Top_ changes only through this call, so ItemRect matches the rows last drawn.
  ShowCurrent();
  uint8_t normal = MapColor(1);
  int w = Size.X;
  TDrawBuffer b;
  // A mark in a frame line tells that items lie beyond it.
  auto rule = [&](int y, uint8_t left, uint8_t right, bool more, uint8_t mark) {
    b.MoveChar(0, 0xC4, normal, w);
    b.MoveChar(0, left, normal, 1);
    b.MoveChar(w - 1, right, normal, 1);
    if (more && w > 4) b.MoveChar(w / 2, mark, normal, 1);
    WriteLine(0, y, w, 1, b);
  };
  const int rows = Rows();
  rule(0, 0xDA, 0xBF, Top_ > 0, 0x1E);
  for (int k = 0; k < rows && Top_ + k < int(Menu->size()); ++k) {
    const int i = Top_ + k;
    const TMenuItem& item = (*Menu)[size_t(i)];
    if (item.IsSeparator()) {
      rule(k + 1, 0xC3, 0xB4, false, 0);
      continue;
    }
    uint16_t colors = ItemColors(i);
    b.MoveChar(0, ' ', colors & 0xFF, w);
    // The frame columns are put back in the normal colour, so the highlight stays inside the
    // frame.
    b.MoveChar(0, 0xB3, normal, 1);
    b.MoveChar(w - 1, 0xB3, normal, 1);
    b.MoveCStr(2, item.Name, colors);
    if (item.IsSubMenu) b.MoveChar(w - 3, 0x10, colors & 0xFF, 1);
    else if (!item.Hint.empty()) b.MoveStr(w - 2 - int(item.Hint.size()), item.Hint, colors & 0xFF);
    WriteLine(0, k + 1, w, 1, b);
  }
  // With a height of 1 the bottom line would overwrite the top one.
  if (Size.Y >= 2) rule(Size.Y - 1, 0xC0, 0xD9, Top_ + rows < int(Menu->size()), 0x1F);
}

}  // namespace tv
