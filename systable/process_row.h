#pragma once
// The text of one row of the System Table window: a process's priority and
// name, its state, its mailbox fill and the stack it never used, in four
// fields of fixed width (code page 437 bytes).
#include <cstdint>
#include <optional>
#include <string>

namespace quorin {

class TProcess;

// What a row shows, taken from a process record under the switch lock.
struct TProcessRow {
  uint16_t Priority = 0;
  char Name[256] = {};
  uint16_t State = 0;  // run state and wait flags
  uint16_t LockCount = 0;
  int32_t DelayMs = 0;  // remaining suspension; negative: until resumed
  bool HasMailBox = false;
  uint16_t BoxCount = 0;
  uint16_t BoxSize = 0;
  uint32_t StackFree = 0;
};

// The row fields of p now. Call with switching locked. The stack is scanned
// for its free part unless knownStackFree gives that figure (read under the
// same switch lock from a stack that nothing has run on since).
TProcessRow ReadProcessRow(const TProcess& p, std::optional<uint32_t> knownStackFree = std::nullopt);

// The row text into dest (its storage reused):
//   name field, 24: priority right-aligned in 6, two blanks, the name,
//     padded to 25 and cut to 24 (names show at most 16 characters);
//   status, padded to at least 18: " Passive", " Restart", " Lock (n)",
//     " Suspend" with "  Forever" or the milliseconds right-aligned in 9,
//     " Active" with a wait mark (four blanks; " ──►" sending; " ◄──"
//     receiving; nothing for both);
//   mailbox, 13: "     -       " without a box, else a blank, the count in
//     5 and "  Full ", "  Empty" or seven blanks;
//   stack: the never-used bytes right-aligned in 8.
void FormatProcessRow(const TProcessRow& row, std::string& dest);

}  // namespace quorin
