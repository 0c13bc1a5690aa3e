#pragma once
// Contexts: the saved state of a flow of control, on its own stack, located
// by a saved stack position. The switch routine is one assembly file per
// architecture (context_switch_x86_64.S; aarch64/context_switch.S); its
// frame is drawn there.
#include <cstddef>
#include <cstdint>

#if defined(__aarch64__)
#include "kernel/switch/aarch64/switch_frame.h"
#elif defined(__x86_64__)
#include "kernel/switch/context_frame.h"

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
#else
#error "the kernel's context switch exists for x86-64 and AArch64 only"
#endif

namespace quorin {

extern "C" {
// Saves the running context, stores its position in *saveSp, resumes the one
// at loadSp. Interrupts must be off.
void QuorinSwitch(void** saveSp, void* loadSp);
void QuorinSwitchRet(void** saveSp, void* loadSp);
void QuorinSwitchJmp(void** saveSp, void* loadSp);
void QuorinStartTrampoline();
}

// Lays a start frame just below top (16-byte aligned) so that the first
// switch to the returned position calls start(arg) on an empty stack.
void* LayStartFrame(void* top, TStartFunction start, void* arg);

}  // namespace quorin
