#include "app/load_shares.h"

#include <algorithm>
#include <cstdio>

namespace quorin {

namespace {

constexpr char kFullBlock = char(219);  // code page 437
constexpr char kLeftHalfBlock = char(221);
constexpr int kNameWidth = 20;

// The ticks since before for a count that was `earlier` then; a count that
// stands lower than before (a snapshot of an earlier kernel run) counts
// from 0.
uint64_t Since(uint64_t earlier, uint64_t now) { return now >= earlier ? now - earlier : now; }

uint64_t EarlierTicks(const TLoadSnapshot& before, uint32_t id) {
  for (int16_t i = 0; i < before.Count; ++i)
    if (before.Processes[size_t(i)].Id == id) return before.Processes[size_t(i)].Ticks;
  return 0;
}

}  // namespace

std::vector<TLoadShare> LoadShares(const TLoadSnapshot& before, const TLoadSnapshot& after) {
  std::vector<TLoadShare> shares;
  shares.reserve(size_t(after.Count) + 1);
  for (int16_t i = 0; i < after.Count; ++i) {
    const TProcessLoad& p = after.Processes[size_t(i)];
    shares.push_back({p.Name, Since(EarlierTicks(before, p.Id), p.Ticks), 0});
  }
  shares.push_back({kUiContextName, Since(before.MainTicks, after.MainTicks), 0});
  std::stable_sort(shares.begin(), shares.end(),
                   [](const TLoadShare& a, const TLoadShare& b) { return a.Ticks > b.Ticks; });

  uint64_t total = 0;
  for (const TLoadShare& s : shares) total += s.Ticks;
  if (total == 0) return shares;
  // Whole percentages rounded down, then one more for the largest
  // remainders until they add up to 100.
  std::vector<std::pair<uint64_t, size_t>> remainders;
  int given = 0;
  for (size_t i = 0; i < shares.size(); ++i) {
    shares[i].Percent = int(shares[i].Ticks * 100 / total);
    given += shares[i].Percent;
    remainders.push_back({shares[i].Ticks * 100 % total, i});
  }
  std::stable_sort(remainders.begin(), remainders.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t k = 0; given < 100; ++k, ++given) ++shares[remainders[k].second].Percent;
  return shares;
}

std::string LoadRowText(const TLoadShare& share, int barCells) {
  char head[64];
  std::snprintf(head, sizeof head, "%-*.*s %3d %% ", kNameWidth, kNameWidth, share.Name.c_str(), share.Percent);
  std::string text = head;
  const int halves = (share.Percent * 2 * std::max(barCells, 0) + 50) / 100;
  text.append(size_t(halves / 2), kFullBlock);
  if (halves % 2 != 0) text += kLeftHalfBlock;
  return text;
}

}  // namespace quorin
