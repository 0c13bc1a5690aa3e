#pragma once
// THeapView: one row reading "│ Mem=<free, 7 wide>  Max=<largest, 7 wide>",
// the machine's heap figures in bytes read afresh at every draw.
#include <cstdint>
#include <string>

#include "tv/view.h"

namespace quorin {

class THeapView : public tv::TView {
 public:
  using TView::TView;
  void Draw() override;
  static std::string Text(uint32_t freeBytes, uint32_t largestBlock);
};

}  // namespace quorin
