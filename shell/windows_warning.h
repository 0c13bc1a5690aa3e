#pragma once
// The warning shown at start when the host cannot give the kernel its fast
// timer: three centred lines in a modal box with one OK button.
namespace quorin {

// Code 3 centres a line, code 13 ends it.
inline constexpr char kWindowsWarningText[] =
    "\x03I want MS-DOS environment !\r"
    "\x03Now real-time clock frequency\r"
    "\x03set to 18.2 Hz";

// Runs the warning box (the framework's warning kind, one OK button)
// modally until it is closed.
void ShowWindowsWarning();

}  // namespace quorin
