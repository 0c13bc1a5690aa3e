#include "demos/copy_failure.h"

#include <algorithm>
#include <cstdio>

#include "kernel/clock.h"
#include "kernel/control.h"
#include "kernel/process.h"
#include "shell/safe_file.h"
#include "tv/msg_box.h"
#include "tv/static_text.h"

namespace quorin {

void FailCopy(std::string_view text) {
  // Two centred lines: the name above the text. Built on the stack: a
  // process deleted in the middle runs no destructors.
  char box[2 * kMaxNameLength + 8];
  const int n = std::snprintf(box, sizeof box, "%c%s%c%c%.*s", tv::CenterChar, GetCurrentName(), tv::LineEndChar,
                              tv::CenterChar, int(text.size()), text.data());
  const size_t length = n < 0 ? 0 : std::min(size_t(n), sizeof box - 1);
  AskMessage(std::string_view(box, length), tv::mfError | tv::mfOKButton);
  DeleteProcess("");
  // A copy's Delete never returns to its caller.
  for (;;) Sleep(-1);
}

}  // namespace quorin
