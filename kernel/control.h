#pragma once
// Process control by name: find a registered process, act on it through its
// own virtual operations, and read, set, shift or rotate priorities.
//
// Two rules resolve a name. Current-or-named: the empty name is the calling
// process (nothing in the UI context). Named-only: the empty name is
// nothing. Matching is exact (case and every byte). The by-name calls
// answer krOk when the name resolved and the operation was invoked, even
// when the process's type ignores it, and krProcessNotFound otherwise.
// Every call but FindProcess runs under the caller's switch lock; every
// change of the table's order ends by re-establishing NextIndex after the
// current process.
#include <cstdint>

#include "kernel/process.h"
#include "kernel/result.h"

namespace quorin {

// What GetPriority answers for a name that resolves to nothing.
constexpr uint16_t NoPriority = 0x8000;

// The registered process of that name, nullptr when none (named-only).
// Takes no lock: the answer stays valid only while switching is locked.
TProcess* FindProcess(const char* name);
// The process a name denotes under each rule, nullptr when none. Call with
// switching locked.
TProcess* ResolveNamed(const char* name);
TProcess* ResolveCurrentOrNamed(const char* name);

KernelResult LockProcess(const char* name);              // current-or-named
KernelResult UnlockProcess(const char* name);            // named-only
KernelResult SuspendProcess(const char* name, int16_t ms);  // current-or-named
KernelResult ResumeProcess(const char* name);            // named-only
KernelResult StopProcess(const char* name);              // current-or-named
KernelResult RestartProcess(const char* name);           // current-or-named
// current-or-named; a process deleting itself does not come back.
KernelResult DeleteProcess(const char* name);

// current-or-named; NoPriority when nothing resolves.
uint16_t GetPriority(const char* name);
// current-or-named. Ignores a negative priority. The process goes in front
// of those that already have the new priority (its own included).
void SetPriority(const char* name, int16_t priority);
// current-or-named. Moves the priority by delta, clamped to 0..32767; does
// nothing when the clamp leaves it unchanged (a punished 65535 stays unless
// the decrease reaches 32767 or below).
void ChangePriority(const char* name, int16_t delta);
// Turns every run of equal priorities within lo..hi (inclusive, either
// order) by one place: its first member becomes its last.
void RotatePriorities(uint16_t lo, uint16_t hi);

}  // namespace quorin
