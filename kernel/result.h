#pragma once
// Results of the kernel calls that can fail, and their fixed texts.
#include <cstdint>

namespace quorin {

using KernelResult = int16_t;

constexpr KernelResult krOk = 0;
constexpr KernelResult krBoxClosed = 1;
constexpr KernelResult krBoxFull = 2;
constexpr KernelResult krBoxEmpty = 3;
constexpr KernelResult krBoxNotExist = 4;
constexpr KernelResult krProcessNotFound = 5;
constexpr KernelResult krProcessExists = 6;
constexpr KernelResult krTableFull = 7;

// The text of a result code; "OK" for 0 and for every unknown code.
const char* ResultText(KernelResult code);

}  // namespace quorin
