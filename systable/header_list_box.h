#pragma once
// THeaderListBox: the column header above the process list, a one-row list
// of its own text that scrolls sideways with the list through their shared
// horizontal scroll bar. It takes no keys, mouse or commands.
#include <string_view>

#include "tv/list_box.h"

namespace quorin {

class THeaderListBox : public tv::TListBox {
 public:
  THeaderListBox(const tv::TRect& bounds, tv::TScrollBar* hScrollBar, std::string_view text);
  // Only the broadcast that a scroll bar changed gets through.
  void HandleEvent(tv::TEvent& event) override;
};

}  // namespace quorin
