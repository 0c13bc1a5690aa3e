#pragma once
// Contexts: the saved state of a flow of control, on its own stack, located
// by a saved stack position. The switch routines are assembly files of
// each architecture's folder (x86_64/, aarch64/); the frame is drawn in its
// context_switch.S.
#include <cstddef>
#include <cstdint>

#if defined(__aarch64__)
#include "kernel/switch/aarch64/switch_frame.h"
#elif defined(__x86_64__)
#include "kernel/switch/x86_64/switch_frame.h"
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
