#pragma once
// The process-creation stress demonstration.
//
//   Maker        priority 150, no window; forever: a burst of 256 short-lived
//                processes "* Temp 1" to "* Temp 256", one every 20 ms, then
//                20 s of rest. A second Maker is refused by the kernel.
//   * Temp N     priority 200; five times sleeps 1 to 5 whole seconds and
//                then holds the processor for 10 ms of its own processor
//                time without yielding; then deletes itself.
//
// Starts the kernel refuses (the name still exists, the table is full) are
// discarded at once and the Maker goes on. Each process object is made and
// started with switching locked, so deleting the Maker at any moment leaves
// no object behind. The launcher runs in the UI context on cmMaker.
#include <cstdint>

namespace quorin {

inline constexpr char kMakerName[] = "Maker";
inline constexpr char kTempPrefix[] = "* Temp ";
inline constexpr int kBurstLength = 256;

void StartMaker();

[[noreturn]] void MakerProc();
[[noreturn]] void TempProc();

}  // namespace quorin
