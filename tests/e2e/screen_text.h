#pragma once
// Reading a captured tmux screen (one line per row, UTF-8) by screen
// columns and rows, as the end-to-end tests address it.
#include <chrono>
#include <string>
#include <vector>

#include "tmux_session.h"

namespace e2e {

// Row y of the screen cut into characters (UTF-8 sequences), so that
// columns can be addressed as on the screen.
std::vector<std::string> RowCells(const std::string& screen, int y);
// Columns from..to (inclusive) of row y; blanks for columns past the row's
// end (tmux leaves trailing blanks out).
std::string Columns(const std::string& screen, int y, int from, int to);
// The first screen row whose text holds `text`, or -1.
int RowWith(const std::string& screen, const std::string& text);
// The clock stamps (ms) of a terminal's lines "name :   12.345 s".
std::vector<long> Stamps(const std::string& screen, const std::string& name);
// Whether s reads as a time of day "hh:mm:ss".
bool IsClock(const std::string& s);
// Waits until the program's status-line clock (columns 71 to 78 of the top
// row) shows a time: it comes after the kernel's first second, when the
// screen is whole. False after timeout.
bool WaitForClock(const TmuxSession& session, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace e2e
