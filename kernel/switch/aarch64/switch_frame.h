#pragma once
// The saved switch frame on AArch64 as C++ sees it (drawn in
// context_switch.S), and the start frame laid in it.
#include <cstddef>
#include <cstdint>

#include "kernel/switch/aarch64/context_frame.h"

namespace quorin {

using TStartFunction = void (*)(void* arg);

struct TSwitchFrame {
  uint64_t X19, X20, X21, X22, X23, X24, X25, X26, X27, X28;
  uint64_t X29;
  uint64_t Resume;  // x30
  uint64_t D8, D9, D10, D11, D12, D13, D14, D15;
  uint64_t Fpcr;
  uint64_t Pad;
};
static_assert(offsetof(TSwitchFrame, X19) == QUORIN_FRAME_X19);
static_assert(offsetof(TSwitchFrame, X21) == QUORIN_FRAME_X21);
static_assert(offsetof(TSwitchFrame, X23) == QUORIN_FRAME_X23);
static_assert(offsetof(TSwitchFrame, X25) == QUORIN_FRAME_X25);
static_assert(offsetof(TSwitchFrame, X27) == QUORIN_FRAME_X27);
static_assert(offsetof(TSwitchFrame, X29) == QUORIN_FRAME_X29);
static_assert(offsetof(TSwitchFrame, Resume) == QUORIN_FRAME_RESUME);
static_assert(offsetof(TSwitchFrame, D8) == QUORIN_FRAME_D8);
static_assert(offsetof(TSwitchFrame, D10) == QUORIN_FRAME_D10);
static_assert(offsetof(TSwitchFrame, D12) == QUORIN_FRAME_D12);
static_assert(offsetof(TSwitchFrame, D14) == QUORIN_FRAME_D14);
static_assert(offsetof(TSwitchFrame, Fpcr) == QUORIN_FRAME_FPCR);
static_assert(sizeof(TSwitchFrame) == QUORIN_FRAME_SIZE);
static_assert(QUORIN_FRAME_SIZE % 16 == 0, "the frame keeps the stack pointer's 16-byte alignment");

constexpr uint64_t kDefaultFpcr = 0;  // round to nearest, no traps, no flush to zero

extern "C" void QuorinStartTrampoline();

// The start frame: the trampoline calls start(arg) on the empty stack.
inline TSwitchFrame StartFrameOf(TStartFunction start, void* arg) {
  TSwitchFrame frame{};
  frame.Fpcr = kDefaultFpcr;
  frame.X19 = reinterpret_cast<uint64_t>(start);
  frame.X20 = reinterpret_cast<uint64_t>(arg);
  frame.Resume = reinterpret_cast<uint64_t>(&QuorinStartTrampoline);
  return frame;
}

}  // namespace quorin
