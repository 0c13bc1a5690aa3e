#pragma once
// Menu data: items with a ~hot~ letter, a command, a key code that issues
// the command at any time, a help context and a hint (the key's name shown
// at the right); separator lines; submenus. Menus are plain values built
// with the helpers below:
//
//   SubMenu("~P~rocess", hcNoContext, {
//       MenuItem("~1~ Terminal", cmTerm, kbShiftF1, hcNoContext, "Shift-F1"),
//       MenuLine(),
//       MenuItem("~6~ About", cmAbout)})
#include <cstdint>
#include <string>
#include <vector>

#include "tv/commands.h"
#include "tv/platform/event.h"

namespace tv {

struct TMenuItem {
  std::string Name;           // empty for a separator line
  uint16_t Command = 0;
  uint16_t KeyCode = kbNoKey;
  uint16_t HelpCtx = hcNoContext;
  std::string Hint;           // shown right-aligned in a drop-down
  bool IsSubMenu = false;        // Items hold a submenu to open
  std::vector<TMenuItem> Items;  // the submenu's items

  bool IsSeparator() const { return Name.empty(); }
};

using TMenu = std::vector<TMenuItem>;

TMenuItem MenuItem(std::string name, uint16_t command, uint16_t keyCode = kbNoKey,
                   uint16_t helpCtx = hcNoContext, std::string hint = {});
TMenuItem SubMenu(std::string name, uint16_t helpCtx, TMenu items);
TMenuItem MenuLine();

// The framework's standard Window menu items: Tile, Cascade, Close all, a
// line, Size/Move, Zoom, Next, Previous, Close.
TMenu StandardWindowMenuItems();

// The item whose key code is keyCode, searching submenus too; nullptr if none.
const TMenuItem* FindHotKey(const TMenu& menu, uint16_t keyCode);

}  // namespace tv
