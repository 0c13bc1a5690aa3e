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
// change of the table's order keeps the dispatcher's next choice after the
// current process.
#include <cstdint>

#include "kernel/clock.h"
#include "kernel/process.h"
#include "kernel/result.h"
#include "kernel/system_table.h"

namespace quorin {

// What GetPriority answers for a name that resolves to nothing.
constexpr uint16_t kNoPriority = 0x8000;

// Deleting. From the moment DeleteProcess invokes a process's Delete until
// that Delete has destroyed it, the process is gone for the control calls
// of every flow but the one deleting it: its name no longer resolves for
// them (krProcessNotFound, kNoPriority), so a second delete is refused and
// the first, which may wait before it completes, finishes on a process that
// still exists. The deleting flow still reaches it (a Delete may call back
// by name), and so do messages (a Delete may wait for a reply). It is still
// registered: FindProcess finds it and StartProcess refuses its name. A
// process that deletes itself while another flow deletes it waits for that
// Delete to end it. The mark lapses when its flow is deleted meanwhile, and
// when the Delete returns with the process still registered.

// The registered process of that name, nullptr when none (named-only).
// Takes no lock: the answer stays valid only while switching is locked.
TProcess* FindProcess(const char* name);
// The process a name denotes under each rule, nullptr when none; one that
// is being deleted too (messages reach it). Call with switching locked.
TProcess* ResolveNamed(const char* name);
TProcess* ResolveCurrentOrNamed(const char* name);

KernelResult LockProcess(const char* name);              // current-or-named
KernelResult UnlockProcess(const char* name);            // named-only
KernelResult SuspendProcess(const char* name, int16_t ms);  // current-or-named
// The wider forms (kernel/clock.h): an integer clamped to 16 bits, never
// wrapped; a duration rounded up, and zero or less suspends for one tick.
template <WideWaitMs T>
KernelResult SuspendProcess(const char* name, T ms) {
  return SuspendProcess(name, WaitMs(ms));
}
template <class Rep, class Period>
KernelResult SuspendProcess(const char* name, std::chrono::duration<Rep, Period> d) {
  const int16_t ms = WaitMs(d);
  return SuspendProcess(name, ms > 0 ? ms : int16_t(1));
}
KernelResult ResumeProcess(const char* name);            // named-only
KernelResult StopProcess(const char* name);              // current-or-named
KernelResult RestartProcess(const char* name);           // current-or-named
// current-or-named; a process deleting itself does not come back.
KernelResult DeleteProcess(const char* name);

// current-or-named; kNoPriority when nothing resolves.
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

// --- The lookup under those calls, inline for the message path (not the
// API). ---
//
// Each flow remembers the table position where its last lookup found a
// name (a process in its FoundAt, the UI context in its own). A flow
// mostly asks for the same partner again (a sender its receiver, a ping its
// pong), and the entry at that position is the answer when its name equals
// the one asked for, because names are unique within the table: it is the
// entry the scan would find. Anything else (a position beyond the table,
// another name there since processes moved, left or came, another name
// asked for) falls back to the scan, which refreshes the hint. Only a
// position is kept, never a pointer, so a deleted process, or a new one
// built at its address, is never taken for what was found before. Only the
// flow itself reads and writes its hint.
namespace detail {

// Whether the process is named exactly name. A name known where the call
// is compiled (a literal), shorter than the name block's least length, is
// compared with the block, terminator included, in whole words: the block
// is long enough to be read that far, and equal up to the terminator of
// name means equal names. Any other name, byte by byte up to the first
// difference.
[[gnu::always_inline]] inline bool NamedAs(const TProcess& p, const char* name) {
  const char* stored = p.Name.get();
  if (__builtin_constant_p(__builtin_strlen(name)) && __builtin_strlen(name) < kNameBlockBytes)
    return __builtin_memcmp(stored, name, __builtin_strlen(name) + 1) == 0;
  for (;; ++stored, ++name) {
    if (*stored != *name) return false;
    if (*name == '\0') return true;
  }
}

// ResolveNamed for the running flow self (the current process, read by
// the caller: a flow is always itself when it runs).
[[gnu::always_inline]] inline TProcess* ResolveNamedBy(TProcess* self, const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  const TSystemTable* const table = SystemTable;
  if (table == nullptr) return nullptr;
  int16_t& hint = self != nullptr ? self->FoundAt : MainFoundAt;
  const int16_t at = hint;
  if (unsigned(at) < unsigned(table->Count())) [[likely]] {
    TProcess* const p = table->At(at);
    if (NamedAs(*p, name)) [[likely]]
      return p;
  }
  return FindAndRemember(name, hint);
}

}  // namespace detail

}  // namespace quorin
