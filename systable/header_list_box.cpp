/*
 * Makes the header text the single item of a list and passes on nothing but scroll bar broadcasts,
 * so events can do no more than shift it sideways.
 */
#include "systable/header_list_box.h"

#include <string>
#include <vector>

namespace quorin {

THeaderListBox::THeaderListBox(const tv::TRect& bounds, tv::TScrollBar* hScrollBar, std::string_view text)
    : TListBox(bounds, 1, hScrollBar, nullptr) {
  NewList(std::vector<std::string>{std::string(text)});
}

void THeaderListBox::HandleEvent(tv::TEvent& event) {
  if (event.What == tv::evBroadcast && event.Message.Command == tv::cmScrollBarChanged) TListBox::HandleEvent(event);
}

}  // namespace quorin
