#pragma once
// A line of text of at most 255 characters built in place, for process
// bodies: nothing on the heap, since a process deleted in the middle of a
// cycle never runs the destructors of what its stack holds, and nothing in
// the C runtime, where a tick may not switch.
#include <string_view>

#include "kernel/process.h"

namespace quorin {

class TLine {
 public:
  TLine& operator<<(const char* text) {
    while (*text != '\0' && Length_ < kMaxNameLength) Text_[Length_++] = *text++;
    Text_[Length_] = '\0';
    return *this;
  }
  std::string_view View() const { return std::string_view(Text_, size_t(Length_)); }
  const char* CStr() const { return Text_; }

 private:
  char Text_[kMaxNameLength + 1] = {};
  int Length_ = 0;
};

// n in decimal with no leading blanks or zeros, built in place.
struct TNumberText {
  explicit TNumberText(unsigned n) {
    char digits[12];
    int count = 0;
    do {
      digits[count++] = char('0' + n % 10);
      n /= 10;
    } while (n != 0);
    for (int i = 0; i < count; ++i) Text[i] = digits[count - 1 - i];
    Text[count] = '\0';
  }
  char Text[12];
};

}  // namespace quorin
