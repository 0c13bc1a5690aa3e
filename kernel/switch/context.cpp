#include "kernel/switch/context.h"

#include <cstring>

namespace quorin {

void* LayStartFrame(void* top, TStartFunction start, void* arg) {
  const TSwitchFrame frame = StartFrameOf(start, arg);
  auto* at = static_cast<std::byte*>(top) - sizeof(TSwitchFrame);
  std::memcpy(at, &frame, sizeof frame);
  return at;
}

}  // namespace quorin
