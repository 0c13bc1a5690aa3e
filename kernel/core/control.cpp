#include "kernel/core/control.h"

#include <algorithm>
#include <utility>

#include "kernel/core/dispatcher.h"
#include "kernel/core/trace_ring.h"
#include "kernel/machine/machine.h"
#include "kernel/system_table.h"

namespace quorin {

namespace {

bool Empty(const char* name) { return name == nullptr || name[0] == '\0'; }

// The common course of the by-name operations.
template <class Operation>
KernelResult ActOn(TProcess* (*resolve)(const char*), const char* name, Operation operation) {
  TSwitchLocked locked;
  TProcess* p = resolve(name);
  if (p == nullptr) return krProcessNotFound;
  operation(*p);
  return krOk;
}

// A mark left by a process that was itself deleted while it deleted P no
// longer counts: that flow never resumes.
bool DeleterLives(uint32_t flow) {
  if (flow == kUiContextFlow) return true;
  if (SystemTable == nullptr) return false;
  for (int16_t i = 0; i < SystemTable->Count(); ++i)
    if (SystemTable->At(i)->Id == flow) return true;
  return false;
}

}  // namespace

bool StillRegistered(const TProcess* p, uint32_t id) {
  return SystemTable != nullptr && SystemTable->IndexOf(p) >= 0 && p->Id == id;
}

bool DeletedElsewhere(const TProcess* p) {
  return p->DeletingFlow != 0 && p->DeletingFlow != FlowIdOf(CurrentProcess) && DeleterLives(p->DeletingFlow);
}

TProcess* FindProcess(const char* name) { return ResolveNamed(name); }

int16_t detail::MainFoundAt = -1;

[[gnu::noinline]] TProcess* detail::FindAndRemember(const char* name, int16_t& hint) {
  TProcess* p = SystemTable->FindByName(name);
  if (p != nullptr) hint = SystemTable->IndexOf(p);
  return p;
}

TProcess* ResolveNamed(const char* name) { return detail::ResolveNamedBy(CurrentProcess, name); }

TProcess* ResolveCurrentOrNamed(const char* name) { return Empty(name) ? CurrentProcess : ResolveNamed(name); }

TProcess* ControlNamed(const char* name) {
  TProcess* p = ResolveNamed(name);
  return p != nullptr && DeletedElsewhere(p) ? nullptr : p;
}

TProcess* ControlCurrentOrNamed(const char* name) { return Empty(name) ? CurrentProcess : ControlNamed(name); }

KernelResult LockProcess(const char* name) {
  return ActOn(&ControlCurrentOrNamed, name, [](TProcess& p) { p.Lock(); });
}

KernelResult UnlockProcess(const char* name) {
  return ActOn(&ControlNamed, name, [](TProcess& p) { p.Unlock(); });
}

KernelResult SuspendProcess(const char* name, int16_t ms) {
  return ActOn(&ControlCurrentOrNamed, name, [ms](TProcess& p) { p.Suspend(ms); });
}

KernelResult ResumeProcess(const char* name) {
  return ActOn(&ControlNamed, name, [](TProcess& p) { p.Resume(); });
}

KernelResult StopProcess(const char* name) {
  return ActOn(&ControlCurrentOrNamed, name, [](TProcess& p) { p.Stop(); });
}

KernelResult RestartProcess(const char* name) {
  return ActOn(&ControlCurrentOrNamed, name, [](TProcess& p) { p.Restart(); });
}

KernelResult DeleteProcess(const char* name) {
  return ActOn(&ControlCurrentOrNamed, name, [](TProcess& p) {
    // A process that another flow is deleting ends itself by waiting for
    // that Delete, which destroys it: it must not be destroyed under it.
    if (p.Current() && DeletedElsewhere(&p))
      for (;;) p.TProcess::Suspend(-1);
    const uint32_t id = p.Id;
    p.DeletingFlow = FlowIdOf(CurrentProcess);
    p.Delete();
    // A type whose Delete does nothing (or left the removal to a later
    // call) keeps the process: it is no longer being deleted.
    if (StillRegistered(&p, id)) p.DeletingFlow = 0;
    // Still running: the deleted entry may have stood before the caller.
    FollowCurrentProcess();
  });
}

uint16_t GetPriority(const char* name) {
  TSwitchLocked locked;
  const TProcess* p = ControlCurrentOrNamed(name);
  return p != nullptr ? p->Priority : kNoPriority;
}

void SetPriority(const char* name, int16_t priority) {
  if (priority < 0) return;
  TSwitchLocked locked;
  TProcess* p = ControlCurrentOrNamed(name);
  if (p == nullptr) return;
  // Interrupts off from removal to re-insertion: the tick counts down the
  // delays of the entries it finds in the table.
  TInterruptsOff off;
  const uint16_t old = p->Priority;
  SystemTable->AtDelete(SystemTable->IndexOf(p));
  p->Priority = uint16_t(priority);
  SystemTable->Insert(p);
  FollowCurrentProcess();
  if (TraceRecording) [[unlikely]]
    trace::Priority(*p, old, false);
}

void ChangePriority(const char* name, int16_t delta) {
  const int32_t old = GetPriority(name);
  if (old == kNoPriority) return;
  int32_t step = delta;
  if (step > 0) step = old >= kMaxPriority ? 0 : std::min<int32_t>(step, kMaxPriority - old);
  else step = std::max<int32_t>(step, -old);
  if (step == 0) return;
  const int32_t priority = old + step;
  // A decrease that leaves a punished priority above 32767 is ignored, as
  // SetPriority ignores any such value.
  if (priority > kMaxPriority) return;
  SetPriority(name, int16_t(priority));
}

void RotatePriorities(uint16_t lo, uint16_t hi) {
  if (lo > hi) std::swap(lo, hi);
  TSwitchLocked locked;
  if (SystemTable == nullptr) return;
  TSystemTable& table = *SystemTable;
  TInterruptsOff off;
  int16_t first = 0;
  while (first < table.Count() && table.At(first)->Priority < lo) ++first;
  int16_t last = first;
  while (last < table.Count() && table.At(last)->Priority <= hi) ++last;
  for (int16_t i = first; i < last;) {
    TProcess* head = table.At(i);
    int16_t j = int16_t(i + 1);
    while (j < last && table.At(j)->Priority == head->Priority) ++j;
    table.AtDelete(i);
    table.AtInsert(int16_t(j - 1), head);
    i = j;
  }
  FollowCurrentProcess();
}

}  // namespace quorin
