#pragma once
// TLocalMenuBar: a menu bar inside a window. Its colours map into the
// window's palette: the menu entries 2, 3, 6, 5, 6, 5.
#include "tv/menu_view.h"

namespace quorin {

inline constexpr uint8_t cpLocalMenuBar[6] = {2, 3, 6, 5, 6, 5};

class TLocalMenuBar : public tv::TMenuBar {
 public:
  using TMenuBar::TMenuBar;
  tv::TPalette GetPalette() const override { return cpLocalMenuBar; }
};

}  // namespace quorin
