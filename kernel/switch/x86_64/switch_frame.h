#pragma once
// The saved switch frame on x86-64 as C++ sees it (drawn in
// context_switch.S), and the start frame laid in it.
#include <cstddef>
#include <cstdint>

#include "kernel/switch/x86_64/context_frame.h"

namespace quorin {

// The saved switch frame as C++ sees it.
struct TSwitchFrame {
  uint32_t Mxcsr;
  uint16_t FpuControl;
  uint16_t Pad;
  uint64_t R15, R14, R13, R12, Rbx, Rbp;
  uint64_t ReturnAddress;
};
static_assert(offsetof(TSwitchFrame, Mxcsr) == QUORIN_FRAME_MXCSR);
static_assert(offsetof(TSwitchFrame, FpuControl) == QUORIN_FRAME_FPU_CW);
static_assert(offsetof(TSwitchFrame, R15) == QUORIN_FRAME_R15);
static_assert(offsetof(TSwitchFrame, R14) == QUORIN_FRAME_R14);
static_assert(offsetof(TSwitchFrame, R13) == QUORIN_FRAME_R13);
static_assert(offsetof(TSwitchFrame, R12) == QUORIN_FRAME_R12);
static_assert(offsetof(TSwitchFrame, Rbx) == QUORIN_FRAME_RBX);
static_assert(offsetof(TSwitchFrame, Rbp) == QUORIN_FRAME_RBP);
static_assert(offsetof(TSwitchFrame, ReturnAddress) == QUORIN_FRAME_RETURN);
static_assert(sizeof(TSwitchFrame) == QUORIN_FRAME_SIZE);

constexpr uint32_t kDefaultMxcsr = 0x1F80;     // all exceptions masked, round to nearest
constexpr uint16_t kDefaultFpuControl = 0x037F;  // the same for the x87 unit

using TStartFunction = void (*)(void* arg);

extern "C" void QuorinStartTrampoline();

// The start frame: the trampoline calls start(arg) on the empty stack.
inline TSwitchFrame StartFrameOf(TStartFunction start, void* arg) {
  TSwitchFrame frame{};
  frame.Mxcsr = kDefaultMxcsr;
  frame.FpuControl = kDefaultFpuControl;
  frame.R12 = reinterpret_cast<uint64_t>(start);
  frame.R13 = reinterpret_cast<uint64_t>(arg);
  frame.ReturnAddress = reinterpret_cast<uint64_t>(&QuorinStartTrampoline);
  return frame;
}

}  // namespace quorin
