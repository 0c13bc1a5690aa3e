#include "demos/copy_failure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kernel/clock.h"
#include "kernel/control.h"
#include "kernel/process.h"
#include "shell/safe_file.h"
#include "tv/msg_box.h"
#include "tv/static_text.h"

namespace quorin {

void FailCopy(std::string_view text, int error) {
  // Centred lines: the name above the text, the reason below it. Built on
  // the stack: a process deleted in the middle runs no destructors. The
  // reason's text is the system's own, in English, read without the locale.
  const char* reason = error > 0 ? strerrordesc_np(error) : nullptr;
  char box[3 * kMaxNameLength + 16];
  int n = std::snprintf(box, sizeof box, "%c%s%c%c%.*s", tv::kCenterChar, GetCurrentName(), tv::kLineEndChar,
                        tv::kCenterChar, int(text.size()), text.data());
  if (reason != nullptr && n >= 0 && size_t(n) < sizeof box)
    n += std::snprintf(box + n, sizeof box - size_t(n), "%c%c%s", tv::kLineEndChar, tv::kCenterChar, reason);
  const size_t length = n < 0 ? 0 : std::min(size_t(n), sizeof box - 1);
  AskMessage(std::string_view(box, length), tv::mfError | tv::mfOKButton);
  DeleteProcess("");
  // A copy's Delete never returns to its caller.
  for (;;) Sleep(-1);
}

}  // namespace quorin
