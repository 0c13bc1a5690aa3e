#pragma once
// The Load window's figures: each flow's share of the ticks that fell
// between two load snapshots, as whole percentages that add up to 100.
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/load.h"

namespace quorin {

inline constexpr char kUiContextName[] = "(UI context)";

struct TLoadShare {
  std::string Name;     // the process's name, or kUiContextName
  uint64_t Ticks = 0;   // ticks charged to it between the snapshots
  int Percent = 0;      // its share, rounded
};

// One row per process of after and one for the UI context. A process of
// after is matched to before by its Id; one built since counts from 0, one
// gone since has no row. Rows are sorted by Ticks, most first; equal ones
// keep table order, the UI context after the processes. The percentages
// add up to exactly 100 (the largest remainders take the rounding), or are
// all 0 when no tick fell in between.
std::vector<TLoadShare> LoadShares(const TLoadSnapshot& before, const TLoadSnapshot& after);

// The row text: the name in 20 columns, the percentage, and a bar of
// barCells cells for 100 % drawn with code page 437 block glyphs (a full
// block per cell, a left half block for the half cell left over).
std::string LoadRowText(const TLoadShare& share, int barCells);

}  // namespace quorin
