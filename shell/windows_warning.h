#pragma once
// The warning shown at start when the host cannot give the kernel its fast
// timer: three centred lines in a modal box with one OK button.
#include "tv/program.h"

namespace quorin {

// Code 3 centres a line, code 13 ends it.
inline constexpr char kWindowsWarningText[] =
    "\x03I want MS-DOS environment !\r"
    "\x03Now real-time clock frequency\r"
    "\x03set to 18.2 Hz";

// Runs the warning box modally in app's desktop until it is closed.
void ShowWindowsWarning(tv::TProgram& app);

}  // namespace quorin
