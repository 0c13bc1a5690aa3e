#pragma once
// TListViewer: rows of items in one or more columns (filled top to bottom,
// then left to right), one of them focused. It scrolls by keys (arrows,
// PgUp/PgDn, Home/End of the page, Ctrl+PgUp/PgDn to the first and last
// item), by the mouse (a press focuses the item under it, dragging follows
// it) and by the wheel. Its vertical bar follows the focus; its horizontal
// bar shifts the text of every column sideways. A horizontal bar may be
// shared by several lists: each one redraws when it changes, none consumes
// its broadcast. Enter, Space and a double click select the focused item
// (SelectItem: broadcast cmListItemSelected to the owner).
//
// Subclasses give the text of an item through GetText. Drawing reuses one
// buffer, so after the first draw it allocates nothing.
#include <string>

#include "tv/view.h"

namespace tv {

class TScrollBar;

// Normal, normal inactive, focused, selected, divider: the dialog's list
// entries 26..29.
inline constexpr uint8_t cpListViewer[5] = {26, 26, 27, 28, 29};

class TListViewer : public TView {
 public:
  TListViewer(const TRect& bounds, int numCols, TScrollBar* hScrollBar, TScrollBar* vScrollBar);

  // The text of item (0 <= item < Range) into dest; maxLen is the widest
  // text a column can show, for subclasses that want it (the list cuts and
  // shifts the text itself).
  virtual void GetText(std::string& dest, int item, int maxLen);
  virtual bool IsSelected(int item) const { return item == Focused; }
  // Enter, Space or a double click on item: broadcasts cmListItemSelected (InfoPtr:
  // the list) to the owner.
  virtual void SelectItem(int item);
  // Focuses item and scrolls so that it is seen; the vertical bar follows.
  virtual void FocusItem(int item);
  // FocusItem with item clamped into 0..Range-1 (nothing when empty).
  void FocusItemNum(int item);
  // Sets the number of items; a focus beyond the new end goes to 0.
  void SetRange(int range);
  // The step after the list behind the view changed: the range becomes
  // count, item 0 gets the focus, the view redraws.
  void NewList(int count);
  // Visible, and the bars shown only while the list is active.
  void SetState(uint16_t state, bool enable) override;

  void Draw() override;
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;

  TScrollBar* HScrollBar;
  TScrollBar* VScrollBar;
  int NumCols;
  int TopItem = 0;  // the first item shown
  int Focused = 0;
  int Range = 0;    // the number of items

 private:
  // Item under local point p, or -1.
  int ItemAt(TPoint p) const;
  std::string Text_;
};

}  // namespace tv
