#include "demos/time_text.h"

namespace quorin {

namespace {
constexpr int kWidestField = 12;
}  // namespace

TTimeText Time(uint32_t v, int w) {
  char digits[10];  // 2^32 has 10 digits
  int n = 0;
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  const int width = w < n ? n : w > kWidestField ? kWidestField : w;
  TTimeText t{};
  int length = 0;
  for (int i = width - n; i > 0; --i) t.Text[length++] = ' ';
  while (n > 0) t.Text[length++] = digits[--n];
  // The point before the last three characters, or in front of a shorter text.
  const int point = length >= 3 ? length - 3 : 0;
  for (int i = length; i > point; --i) t.Text[i] = t.Text[i - 1];
  t.Text[point] = '.';
  return t;
}

}  // namespace quorin
