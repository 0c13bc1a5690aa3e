#pragma once
// Stopping the program on a fault the kernel cannot survive.

namespace quorin {

using TFatalHook = void (*)();

// Installs an async-signal-safe function that the kernel calls before it
// writes a fatal message and exits (for example to restore the terminal).
void SetFatalHook(TFatalHook hook);

// Writes "<text><name>\n" to the terminal (standard error) after the fatal
// hook, and ends the program with exit code 1. Async-signal-safe.
[[noreturn]] void FatalStop(const char* text, const char* name);

// A broken kernel invariant: names it and aborts. Async-signal-safe.
[[noreturn]] void Panic(const char* what);

}  // namespace quorin
