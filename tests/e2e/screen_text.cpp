/*
 * Turns captured screen text into values the tests can compare. Columns picks cells out of the row
 * that RowCells cuts up, and WaitForClock polls new captures through Columns and IsClock, while
 * RowWith and Stamps search the bytes directly. No state is kept between calls.
 */
#include "screen_text.h"

#include <cstdlib>
#include <thread>

namespace e2e {

std::vector<std::string> RowCells(const std::string& screen, int y) {
  size_t at = 0;
  for (int i = 0; i < y && at != std::string::npos; ++i) {
    at = screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  std::vector<std::string> cells;
  // A row below the last line has no cells, which Columns turns into blanks.
  if (at == std::string::npos) return cells;
  const size_t end = screen.find('\n', at);
  const std::string row = screen.substr(at, end == std::string::npos ? std::string::npos : end - at);
  for (size_t i = 0; i < row.size();) {
    // Bytes of the form 10xxxxxx continue a character, so "═" (E2 95 90) becomes one cell of three
    // bytes.
    size_t n = 1;
    while (i + n < row.size() && (static_cast<unsigned char>(row[i + n]) & 0xC0) == 0x80) ++n;
    cells.push_back(row.substr(i, n));
    i += n;
  }
  return cells;
}

std::string Columns(const std::string& screen, int y, int from, int to) {
  const std::vector<std::string> cells = RowCells(screen, y);
  std::string s;
  for (int x = from; x <= to; ++x) s += x < int(cells.size()) ? cells[size_t(x)] : " ";
  return s;
}

int RowWith(const std::string& screen, const std::string& text) {
  int row = 0;
  for (size_t at = 0; at < screen.size(); ++row) {
    const size_t end = screen.find('\n', at);
    // On a last row without newline, end is npos, and npos - at still covers the rest.
    if (screen.substr(at, end - at).find(text) != std::string::npos) return row;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return -1;
}

std::vector<long> Stamps(const std::string& screen, const std::string& name) {
  std::vector<long> stamps;
  for (size_t at = screen.find(name + " :"); at != std::string::npos; at = screen.find(name + " :", at + 1)) {
    char* end = nullptr;
    const long seconds = std::strtol(screen.c_str() + at + name.size() + 2, &end, 10);
    if (end == nullptr || *end != '.') continue;
    // "12.345" gives 12 * 1000 + 345 = 12345; the fraction needs three digits, as "12.5" would
    // give 12005.
    stamps.push_back(seconds * 1000 + std::strtol(end + 1, nullptr, 10));
  }
  return stamps;
}

bool IsClock(const std::string& s) {
  if (s.size() != 8) return false;
  for (int i = 0; i < 8; ++i) {
    const bool colon = i == 2 || i == 5;
    // Only the shape is checked: "99:99:99" passes too.
    if (colon ? s[i] != ':' : (s[i] < '0' || s[i] > '9')) return false;
  }
  return true;
}

bool WaitForClock(const TmuxSession& session, std::chrono::milliseconds timeout) {
  for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;) {
    if (IsClock(Columns(session.Capture(), 0, 71, 78))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace e2e
