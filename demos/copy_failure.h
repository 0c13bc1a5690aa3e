#pragma once
// How a copy process ends after a failure: an error box with the process's
// name above the failure text, then the process deletes itself (its window
// stays on the desktop). Called from the copy's own body.
#include <string_view>

namespace quorin {

// With a system error number `error` (errno, > 0), the system's reason
// ("Permission denied") is a third line of the box.
[[noreturn]] void FailCopy(std::string_view text, int error = 0);

// The failure text when the two prompts named one file: copying a file
// onto itself would empty it before it is read.
inline constexpr std::string_view kSameFileText = "Input and output are the same file";

}  // namespace quorin
