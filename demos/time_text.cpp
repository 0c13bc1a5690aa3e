#include "demos/time_text.h"

#include <cstdio>

namespace quorin {

std::string Time(uint32_t v, int w) {
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%*lu", w < 0 ? 0 : w > 12 ? 12 : w, static_cast<unsigned long>(v));
  std::string text(digits, size_t(n));
  text.insert(text.size() >= 3 ? text.size() - 3 : 0, 1, '.');
  return text;
}

}  // namespace quorin
