/*
 * Builds menus as plain nested values and finds an item by its key code. The helpers fill in only
 * the fields their kind of item uses: an empty name makes a separator, IsSubMenu a submenu, even
 * one without items. FindHotKey does not look at whether a command is enabled, so its callers
 * check that themselves.
 */
#include "tv/menu.h"

#include <utility>

namespace tv {

TMenuItem MenuItem(std::string name, uint16_t command, uint16_t keyCode, uint16_t helpCtx,
                   std::string hint) {
  TMenuItem item;
  item.Name = std::move(name);
  item.Command = command;
  item.KeyCode = keyCode;
  item.HelpCtx = helpCtx;
  item.Hint = std::move(hint);
  return item;
}

TMenuItem SubMenu(std::string name, uint16_t helpCtx, TMenu items) {
  TMenuItem item;
  item.Name = std::move(name);
  item.HelpCtx = helpCtx;
  item.IsSubMenu = true;
  item.Items = std::move(items);
  return item;
}

TMenuItem MenuLine() { return TMenuItem{}; }

TMenu StandardWindowMenuItems() {
  return {
      MenuItem("~T~ile", cmTile),
      MenuItem("C~a~scade", cmCascade),
      MenuItem("Cl~o~se all", cmCloseAll),
      MenuLine(),
      MenuItem("~S~ize/Move", cmResize, kbCtrlF5, hcNoContext, "Ctrl+F5"),
      MenuItem("~Z~oom", cmZoom, kbF5, hcNoContext, "F5"),
      MenuItem("~N~ext", cmNext, kbF6, hcNoContext, "F6"),
      MenuItem("~P~revious", cmPrev, kbShiftF6, hcNoContext, "Shift+F6"),
      MenuItem("~C~lose", cmClose, kbAltF3, hcNoContext, "Alt+F3"),
  };
}

const TMenuItem* FindHotKey(const TMenu& menu, uint16_t keyCode) {
  // Items without a key hold kbNoKey and would match it.
  if (keyCode == kbNoKey) return nullptr;
  for (const TMenuItem& item : menu) {
    if (item.IsSeparator()) continue;
    if (item.IsSubMenu) {
      // The search goes depth first in menu order, and the first match wins.
      if (const TMenuItem* found = FindHotKey(item.Items, keyCode)) return found;
    } else if (item.KeyCode == keyCode) {
      return &item;
    }
  }
  return nullptr;
}

}  // namespace tv
