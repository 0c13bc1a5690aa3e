#include "app/demo_menu.h"

#include "app/demo_commands.h"
#include "shell/app_commands.h"

namespace quorin {

using tv::hcNoContext;
using tv::MenuItem;
using tv::MenuLine;

namespace {

// The framework's window items, then the program's own windows.
tv::TMenu WindowMenu() {
  tv::TMenu items = tv::StandardWindowMenuItems();
  items.push_back(MenuLine());
  items.push_back(MenuItem("~L~oad", cmLoad, tv::kbF4, hcNoContext, "F4"));
  return items;
}

}  // namespace

tv::TMenu DemoMenu() {
  return {
      tv::SubMenu("~P~rocess", hcNoContext, {
          MenuItem("~1~ Terminal priory 200", cmTerm200, tv::kbShiftF1, hcNoContext, "Shift-F1"),
          MenuItem("~2~ Terminal priory random", cmTermRandom, tv::kbShiftF2, hcNoContext, "Shift-F2"),
          MenuLine(),
          MenuItem("~3~ Text copy", cmTextCopy, tv::kbShiftF3, hcNoContext, "Shift-F3"),
          MenuItem("~4~ Stream copy", cmStreamCopy, tv::kbShiftF4, hcNoContext, "Shift-F4"),
          MenuLine(),
          MenuItem("~5~ System table", cmSystemTable, tv::kbShiftF5, hcNoContext, "Shift-F5"),
          MenuItem("~6~ About", cmAbout),
          // The demonstrations that no key starts: without these items a
          // user would have no way to start them.
          MenuLine(),
          MenuItem("~7~ Terminal bad", cmTermBad),
          MenuItem("~8~ Sender", cmSender),
          MenuItem("~9~ Receiver", cmReceiver),
          MenuItem("~0~ Rotate", cmRotate),
          MenuItem("~M~ Maker", cmMaker),
      }),
      tv::SubMenu("~A~ctions", hcNoContext, {
          MenuItem("~1~ Lock", cmLock),
          MenuItem("~2~ Unlock", cmUnlock),
          MenuLine(),
          MenuItem("~3~ Suspend on 15 s", cmSuspend),
          MenuItem("~4~ Resume", cmResume),
          MenuLine(),
          MenuItem("~5~ Stop", cmStop),
          MenuItem("~6~ Restart", cmRestart),
          MenuItem("~7~ Delete", cmDelete),
          MenuLine(),
          // Alt-X itself is the status line's key.
          MenuItem("~X~ Exit", tv::cmQuit, tv::kbNoKey, hcNoContext, "Alt+X"),
      }),
      tv::SubMenu("~W~indow", hcNoContext, WindowMenu()),
  };
}

}  // namespace quorin
