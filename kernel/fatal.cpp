/*
 * Ends the program on a fault: both ways out run the hook first, then send their text straight to
 * standard error, without stdio or the heap. FatalStop leaves by _exit, which skips exit handlers
 * and static destructors.
 */
#include "kernel/fatal.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace quorin {

namespace {

volatile TFatalHook FatalHook = nullptr;

void WriteText(const char* s) {
  std::size_t left = std::strlen(s);
  while (left > 0) {
    // write may take only part of the text; the loop goes on with the rest.
    const ssize_t n = write(STDERR_FILENO, s, left);
    if (n <= 0) return;
    s += n;
    left -= std::size_t(n);
  }
}

void RunHook() {
  const TFatalHook hook = FatalHook;
  FatalHook = nullptr;  // a fault inside the hook must not loop
  if (hook != nullptr) hook();
}

}  // namespace

void SetFatalHook(TFatalHook hook) { FatalHook = hook; }

void FatalStop(const char* text, const char* name) {
  RunHook();
  WriteText(text);
  WriteText(name != nullptr ? name : "");
  WriteText("\n");
  _exit(1);
}

void Panic(const char* what) {
  RunHook();
  WriteText("Quorin kernel: ");
  WriteText(what);
  WriteText("\n");
  std::abort();
}

}  // namespace quorin
