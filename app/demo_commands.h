#pragma once
// The demo application's own commands: those that open its windows or start
// its demonstrations. The commands that act on a process window's process,
// and the request event classes, belong to the application base
// (shell/app_commands.h).
#include <cstdint>

namespace quorin {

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

}  // namespace quorin
