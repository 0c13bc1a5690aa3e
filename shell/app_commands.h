#pragma once
// The demo application's command numbers and the two event classes through
// which processes ask the UI context for file work and for modal dialogs.
#include <cstdint>

namespace quorin {

// Event classes of their own, inside the framework's message mask and used
// by nothing in the framework.
inline constexpr uint16_t evFileRequest = 0x0800;
inline constexpr uint16_t evDialogRequest = 0x2000;

// Commands that open windows or start processes.
inline constexpr uint16_t cmSystemTable = 1001;
inline constexpr uint16_t cmSender = 1002;
inline constexpr uint16_t cmReceiver = 1003;
inline constexpr uint16_t cmTerm200 = 1004;
inline constexpr uint16_t cmTermRandom = 1005;
inline constexpr uint16_t cmRotate = 1006;
inline constexpr uint16_t cmTermBad = 1007;
inline constexpr uint16_t cmTextCopy = 1008;
inline constexpr uint16_t cmStreamCopy = 1009;
inline constexpr uint16_t cmAbout = 1018;
inline constexpr uint16_t cmMaker = 1019;
// Opens the Load window, or brings the open one to the front.
inline constexpr uint16_t cmLoad = 1020;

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
