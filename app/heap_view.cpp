#include "app/heap_view.h"

#include <cstdio>

#include "kernel/machine/machine.h"
#include "app/rate_view.h"

namespace quorin {

std::string THeapView::Text(uint32_t freeBytes, uint32_t largestBlock) {
  char text[48];
  std::snprintf(text, sizeof text, "\xB3 Mem=%7u  Max=%7u", unsigned(freeBytes), unsigned(largestBlock));
  return text;
}

void THeapView::Draw() { DrawIndicatorRow(*this, Text(Machine().HeapFree(), Machine().HeapLargestBlock())); }

}  // namespace quorin
