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
#include "kernel/system_table.h"

namespace quorin {

// What GetPriority answers for a name that resolves to nothing.
constexpr uint16_t NoPriority = 0x8000;

// Deleting. From the moment DeleteProcess invokes a process's Delete until
// that Delete has destroyed it, the process is gone for the control calls
// of every flow but the one deleting it: its name no longer resolves for
// them (krProcessNotFound, NoPriority), so a second delete is refused and
// the first, which may wait before it completes, finishes on a process that
// still exists. The deleting flow still reaches it (a Delete may call back
// by name), and so do messages (a Delete may wait for a reply). It is still
// registered: FindProcess finds it and StartProcess refuses its name. A
// process that deletes itself while another flow deletes it waits for that
// Delete to end it. The mark lapses when its flow is deleted meanwhile, and
// when the Delete returns with the process still registered.

// Whether p is still the registered process whose serial was id. The table
// is searched by identity first, so a deleted record is never read; the
// serial then tells a new process built at the same address apart.
bool StillRegistered(const TProcess* p, uint32_t id);
// Whether another flow is deleting P. Call with switching locked.
bool DeletedElsewhere(const TProcess* p);

// The registered process of that name, nullptr when none (named-only).
// Takes no lock: the answer stays valid only while switching is locked.
TProcess* FindProcess(const char* name);
// The process a name denotes under each rule, nullptr when none; one that
// is being deleted too (messages reach it). Call with switching locked.
TProcess* ResolveNamed(const char* name);
TProcess* ResolveCurrentOrNamed(const char* name);

// --- The lookup under those calls, inline for the message path. ---
//
// Each flow remembers the table position where its last lookup found a
// name (a process in its FoundAt, the UI context in MainFoundAt). A flow
// mostly asks for the same partner again (a sender its receiver, a ping its
// pong), and the entry at that position is the answer when its name equals
// the one asked for, because names are unique within the table: it is the
// entry the scan would find. Anything else (a position beyond the table,
// another name there since processes moved, left or came, another name
// asked for) falls back to the scan, which refreshes the hint. Only a
// position is kept, never a pointer, so a deleted process, or a new one
// built at its address, is never taken for what was found before. Only the
// flow itself reads and writes its hint.
extern int16_t MainFoundAt;

// Whether the terminated names a and b are equal in every byte. The end is
// tested on b, so that a b known where the call is compiled (a literal
// name) unrolls into compares with constants.
inline bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (*b == '\0') return true;
  }
}

// The scan behind a hint that did not hold; refreshes the hint when it
// finds the name.
TProcess* FindAndRemember(const char* name, int16_t& hint);

// ResolveNamed for the running flow self (CurrentProcess, read by the
// caller: a flow is always itself when it runs).
inline TProcess* ResolveNamedBy(TProcess* self, const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  const TSystemTable* const table = SystemTable;
  if (table == nullptr) return nullptr;
  int16_t& hint = self != nullptr ? self->FoundAt : MainFoundAt;
  const int16_t at = hint;
  if (unsigned(at) < unsigned(table->Count())) [[likely]] {
    TProcess* const p = table->At(at);
    if (SameName(p->Name.get(), name)) [[likely]]
      return p;
  }
  return FindAndRemember(name, hint);
}
// The same for the control calls: nullptr for a process another flow is
// deleting.
TProcess* ControlNamed(const char* name);
TProcess* ControlCurrentOrNamed(const char* name);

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
