#pragma once
// The demo application on the simulated machine with helpers for process
// windows: time in steps of the 100 Hz tick, windows found by title,
// commands given to the focused window, the System Table window's rows.
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "shell/proc_window.h"
#include "systable/system_table_window.h"
#include "tv/desktop.h"
#include "tv/terminal.h"

namespace quorin::test {

class ProcWindowTest : public AppTest {
 protected:
  // Lets ms of kernel time pass: one tick per idle turn of the event loop.
  void RunMs(int ms) { Pump(ms / 10); }

  TProcWindow* Window(const std::string& title) const {
    for (int i = 0; i < App->Desktop->Count(); ++i)
      if (auto* w = dynamic_cast<TProcWindow*>(App->Desktop->At(i)); w != nullptr && w->Title == title) return w;
    return nullptr;
  }
  TTermWindow* Term(const std::string& title) const { return dynamic_cast<TTermWindow*>(Window(title)); }
  static std::vector<std::string> Lines(const TTermWindow* w) {
    std::vector<std::string> lines;
    std::string_view rest = w->Terminal->Contents();
    for (size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1))
      lines.emplace_back(rest.substr(0, end));
    return lines;
  }
  // The front-most window of the desktop.
  tv::TView* Front() const { return App->Desktop->At(App->Desktop->Count() - 1); }

  // A command as the menus put it: to the focused view.
  void Command(uint16_t command) {
    tv::TEvent e = CommandEvent(tv::evCommand, command);
    App->HandleEvent(e);
  }
  // A command given to the System Table window, focused first.
  void TableCommand(uint16_t command) {
    SystemTableWindow->Select();
    Command(command);
  }
  // Focuses the table's row of the process named name; false when none.
  bool FocusRow(const std::string& name) {
    const TTableSnapshot* s = SystemTableWindow->ListBox->Snapshot();
    for (int16_t i = 0; s != nullptr && i < s->Count(); ++i) {
      TSwitchLocked locked;
      if (s->Row(i).Name == name) {
        SystemTableWindow->ListBox->FocusItemNum(i);
        return true;
      }
    }
    return false;
  }
  // The screen row that shows name in the System Table window, or "".
  std::string ShownRow(const std::string& name) const {
    for (int y = 0; y < Screen.Height(); ++y)
      if (Screen.Row(y).find("  " + name + " ") != std::string::npos) return Screen.Row(y);
    return "";
  }
  // Brings the System Table window to the front and draws its list.
  void DrawTable() {
    SystemTableWindow->Select();
    SystemTableWindow->ListBox->DrawView();
    Pump(1);
  }
  static uint16_t PriorityOf(const char* name) { return GetPriority(name); }
};

}  // namespace quorin::test
