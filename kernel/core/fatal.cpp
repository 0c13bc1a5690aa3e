#include "kernel/fatal.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "kernel/machine/machine.h"

namespace quorin {

namespace {

volatile TFatalHook FatalHook = nullptr;

void WriteText(const char* s) {
  std::size_t left = std::strlen(s);
  while (left > 0) {
    const ssize_t n = write(STDERR_FILENO, s, left);
    if (n <= 0) return;
    s += n;
    left -= std::size_t(n);
  }
}

// The program ends here: a tone left on would outlive it. Only a machine in
// use is asked (finding the default one is not async-signal-safe).
void SilenceSpeaker() {
  if (detail::ActiveMachine != nullptr) detail::ActiveMachine->SpeakerOff();
}

void RunHook() {
  const TFatalHook hook = FatalHook;
  FatalHook = nullptr;  // a fault inside the hook must not loop
  if (hook != nullptr) hook();
}

}  // namespace

void SetFatalHook(TFatalHook hook) { FatalHook = hook; }

void FatalStop(const char* text, const char* name) {
  SilenceSpeaker();
  RunHook();
  WriteText(text);
  WriteText(name != nullptr ? name : "");
  WriteText("\n");
  _exit(1);
}

void Panic(const char* what) {
  SilenceSpeaker();
  RunHook();
  WriteText("Quorin kernel: ");
  WriteText(what);
  WriteText("\n");
  std::abort();
}

}  // namespace quorin
