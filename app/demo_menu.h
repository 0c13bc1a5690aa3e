#pragma once
// The demo application's menu bar: Process, Actions and Window.
#include "tv/menu.h"

namespace quorin {

tv::TMenu DemoMenu();

}  // namespace quorin
