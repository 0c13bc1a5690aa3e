#include "kernel/switch/context.h"

#include <cstring>

namespace quorin {

void* LayStartFrame(void* top, TStartFunction start, void* arg) {
  TSwitchFrame frame{};
  frame.Mxcsr = kDefaultMxcsr;
  frame.FpuControl = kDefaultFpuControl;
  frame.R12 = reinterpret_cast<uint64_t>(start);
  frame.R13 = reinterpret_cast<uint64_t>(arg);
  frame.ReturnAddress = reinterpret_cast<uint64_t>(&QuorinStartTrampoline);
  auto* at = static_cast<std::byte*>(top) - sizeof(TSwitchFrame);
  std::memcpy(at, &frame, sizeof frame);
  return at;
}

}  // namespace quorin
