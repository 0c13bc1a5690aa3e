#include "demos/time_text.h"

#include <cstdio>
#include <cstring>

namespace quorin {

namespace {
constexpr int kWidestField = 12;
}  // namespace

TTimeText Time(uint32_t v, int w) {
  TTimeText t{};
  const int width = w < 0 ? 0 : w > kWidestField ? kWidestField : w;
  const int n = std::snprintf(t.Text, sizeof t.Text - 1, "%*lu", width, static_cast<unsigned long>(v));
  const int point = n >= 3 ? n - 3 : 0;
  std::memmove(t.Text + point + 1, t.Text + point, size_t(n - point + 1));
  t.Text[point] = '.';
  return t;
}

}  // namespace quorin
