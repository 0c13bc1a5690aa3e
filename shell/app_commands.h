#pragma once
// The two event classes through which processes ask the UI context for file
// work and for modal dialogs, and the commands that act on the process of a
// process window.
#include <cstdint>

namespace quorin {

// Event classes of their own, inside the framework's message mask and used
// by nothing in the framework.
inline constexpr uint16_t evFileRequest = 0x0800;
inline constexpr uint16_t evDialogRequest = 0x2000;

// Commands that act on the process of the focused window. The windows that
// are bound to a process handle them; the application clears what is left.
inline constexpr uint16_t cmLock = 1011;
inline constexpr uint16_t cmUnlock = 1012;
inline constexpr uint16_t cmSuspend = 1013;
inline constexpr uint16_t cmResume = 1014;
inline constexpr uint16_t cmStop = 1015;
inline constexpr uint16_t cmRestart = 1016;
inline constexpr uint16_t cmDelete = 1017;

}  // namespace quorin
