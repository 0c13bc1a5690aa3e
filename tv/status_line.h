#pragma once
// TStatusLine: the bottom row. It shows the items of the definition whose
// help-context range holds the current help context; items with no text are
// hidden keys. A key press that matches an item becomes that item's command
// at once (the program hands key presses to the status line before routing
// them, so its keys act before the focused view); a click on an item issues
// its command on release. Disabled commands are drawn disabled and not issued.
#include <string>
#include <vector>

#include "tv/view.h"

namespace tv {

struct TStatusItem {
  std::string Text;  // with ~highlighted~ part; empty for a hidden key
  uint16_t KeyCode = kbNoKey;
  uint16_t Command = 0;
};

struct TStatusDef {
  uint16_t Min = 0, Max = 0xFFFF;  // help contexts it applies to
  std::vector<TStatusItem> Items;
};

// The standard hidden keys: F10 menu, Alt-F3 close, F5 zoom, Ctrl-F5
// move/resize, F6 next, Shift-F6 previous.
std::vector<TStatusItem> StandardStatusKeys();
// The standard status line definition: "~Alt-X~ Exit" and the hidden keys.
TStatusDef StandardStatusDef();

class TStatusLine : public TView {
 public:
  TStatusLine(const TRect& bounds, std::vector<TStatusDef> defs);
  void Draw() override;
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  // Text shown after the items for a help context; none by default.
  virtual std::string Hint(uint16_t helpCtx);
  // Follows the help context of the innermost modal view (Idle calls it).
  void Update();
  // The visible item at a column, or -1.
  int ItemAt(int x) const;
  // Columns the visible items take from the left edge.
  int ItemsWidth() const;
  // Whether an item shown now (or a hidden key) issues command.
  bool Issues(uint16_t command) const;

  std::vector<TStatusDef> Defs;

 private:
  void FindItems();
  const std::vector<TStatusItem>* Items_ = nullptr;
  uint16_t HelpCtx_ = hcNoContext;
  int Selected_ = -1;
};

}  // namespace tv
