// The trace recorder: a ring of fixed-size events and the names of the
// processes they concern.
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>

#include "kernel/core/clock.h"
#include "kernel/core/dispatcher.h"
#include "kernel/core/system_table.h"
#include "kernel/core/trace_ring.h"
#include "kernel/machine/machine.h"
#include "kernel/machine/posix_arch.h"
#include "kernel/message.h"
#include "kernel/trace.h"

namespace quorin {

bool detail::TraceRecording = false;

namespace trace {

namespace {

// Names are kept in a ring of their own, apart from the events: a name is
// written once per process, at its registration, and read when the trace is
// written. A process whose slot was taken since (more than kNameSlots
// registrations later) is still found in the system table if it lives.
constexpr uint32_t kNameSlots = 1024;
struct TNameSlot {
  uint32_t Id = 0;
  char Name[kMaxNameLength + 1] = {};
};

struct TRing {
  TEvent* Events = nullptr;
  uint32_t Capacity = 0;  // a power of two
  uint64_t Head = 0;      // events recorded; the next goes to Head & (Capacity - 1)
  TNameSlot* Names = nullptr;
  uint32_t NameHead = 0;
  uint32_t Dying = kUiContextFlow;  // the current process that deleted itself
  uint64_t StartStamp = 0;
  int64_t StartNs = 0;
};
TRing Ring;

inline uint64_t Stamp() { return posix_arch::CounterStamp(); }

int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void* Map(std::size_t bytes) {
  // Populated at once: no page is first touched in a tick.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void Unmap(void* p, std::size_t bytes) {
  if (p != nullptr) munmap(p, bytes);
}

// Interrupts off from the taking of the slot to its last field.
void Record(TKind kind, uint8_t detail, uint16_t extra, uint32_t flow, uint32_t other, int32_t value) {
  TMachine& m = Machine();
  const bool was = m.DisableInterrupts();
  if (Ring.Events != nullptr) {
    TEvent& e = Ring.Events[Ring.Head & (Ring.Capacity - 1)];
    ++Ring.Head;
    e.Stamp = Stamp();
    e.ClockMs = NowMsInterruptsOff();
    e.Kind = kind;
    e.Detail = detail;
    e.Extra = extra;
    e.Flow = flow;
    e.Other = other;
    e.Value = value;
  }
  m.RestoreInterrupts(was);
}

void KeepName(uint32_t id, const char* name) {
  if (Ring.Names == nullptr) return;
  TNameSlot& slot = Ring.Names[Ring.NameHead % kNameSlots];
  ++Ring.NameHead;
  slot.Id = id;
  std::strncpy(slot.Name, name != nullptr ? name : "", kMaxNameLength);
  slot.Name[kMaxNameLength] = '\0';
}

// The process record behind a flow id may be gone: only Ids are stored.
uint32_t SenderFlow(const TMessage* m) { return m->SenderId != 0 ? m->SenderId : kUiContextFlow; }

}  // namespace

void Switch(const TProcess* from, const TProcess* to, bool start, TWhy why) {
  if (from == to && !start) return;
  Record(TKind::Switch, uint8_t(why), start ? 1 : 0, FlowOf(from), FlowOf(to), 0);
}

void YieldSwitch(const TProcess* from, const TProcess* to, bool start) {
  TWhy why = TWhy::Yield;
  if (from != nullptr) {
    if ((from->State & (psSending | psReceiving)) != 0)
      why = TWhy::MessageWait;
    else if (from->Delay != 0)
      why = TWhy::Sleep;
  }
  Switch(from, to, start, why);
}

void EndedSwitch(const TProcess* to, bool start) {
  Record(TKind::Switch, uint8_t(TWhy::Ended), start ? 1 : 0, Ring.Dying, FlowOf(to), 0);
  Ring.Dying = kUiContextFlow;
}

void SleepsRunOut(uint32_t ticks) {
  // A sleep runs out at the tick that brings DelayClock to its count: this
  // one moved it on by ticks. The count of such a tick marks the choosable
  // set out of date (or it was out of date already, since the sleep was
  // set): otherwise no sleep runs out now and the table need not be looked
  // through.
  if (!RunSetStale || SystemTable == nullptr) return;
  const uint32_t now = DelayClock;
  for (int16_t i = 0; i < SystemTable->Count(); ++i) {
    const TProcess* p = SystemTable->At(i);
    if (p->Delay.CountingDown() && now - p->Delay.WakeCount() < ticks) Record(TKind::Wake, 0, 0, p->Id, 0, 0);
  }
}

void Tick(uint8_t answer, uint32_t ticks) {
  Record(TKind::Tick, answer, 0, FlowOf(CurrentProcess), 0, int32_t(ticks));
}

void Sleep(const TProcess& p) {
  const int16_t ticks = p.Delay;
  Record(TKind::Sleep, 0, 0, p.Id, p.Delay.CountingDown() ? p.Delay.WakeCount() : 0, ticks);
}

void Resumed(const TProcess& p) { Record(TKind::Wake, 1, 0, p.Id, 0, 0); }

void Send(const TProcess* from, uint32_t to, int32_t number, KernelResult result) {
  Record(TKind::Send, 0, uint16_t(result), FlowOf(from), to, number);
}

void Receive(const TProcess* self, const TMessage* message, KernelResult result) {
  Record(TKind::Receive, 0, uint16_t(result), FlowOf(self), message != nullptr ? SenderFlow(message) : 0,
         message != nullptr ? message->Number : 0);
}

void Lifecycle(TKind kind, const TProcess& p) {
  if (kind == TKind::Delete && p.Current()) Ring.Dying = p.Id;
  Record(kind, 0, 0, p.Id, 0, 0);
}

void Priority(const TProcess& p, uint16_t old, bool punished) {
  Record(TKind::Priority, punished ? 1 : 0, 0, p.Id, old, p.Priority);
}

void Name(const TProcess& p) {
  TInterruptsOff off;
  KeepName(p.Id, p.Name.get());
}

bool Copy(TCopy& copy) {
  if (Ring.Events == nullptr) return false;
  // The counter's rate is measured over at least a few milliseconds.
  while (MonotonicNs() - Ring.StartNs < 5'000'000) {
  }
  copy.Events.resize(Ring.Capacity);
  copy.NameText.resize(std::size_t(kNameSlots + kSystemTableLimit) * (kMaxNameLength + 1));
  copy.Names.clear();
  copy.Names.reserve(kNameSlots + kSystemTableLimit);
  {
    TInterruptsOff off;
    const int64_t ns = MonotonicNs();
    copy.CopyStamp = Stamp();
    copy.StartStamp = Ring.StartStamp;
    copy.NsPerCount = double(ns - Ring.StartNs) / double(std::max<uint64_t>(copy.CopyStamp - Ring.StartStamp, 1));
    copy.Recorded = Ring.Head;
    copy.Capacity = Ring.Capacity;
    copy.Overwritten = Ring.Head > Ring.Capacity ? Ring.Head - Ring.Capacity : 0;
    copy.Recording = TraceRecording;
    const uint64_t held = Ring.Head - copy.Overwritten;
    for (uint64_t i = 0; i < held; ++i)
      copy.Events[std::size_t(i)] = Ring.Events[(copy.Overwritten + i) & (Ring.Capacity - 1)];
    copy.Events.resize(std::size_t(held));
    std::size_t at = 0;
    auto add = [&](uint32_t id, const char* name) {
      const std::size_t length = std::min<std::size_t>(std::strlen(name), kMaxNameLength);
      std::memcpy(copy.NameText.data() + at, name, length);
      copy.NameText[at + length] = '\0';
      copy.Names.emplace_back(id, at);
      at += length + 1;
    };
    const uint32_t names = std::min(Ring.NameHead, kNameSlots);
    for (uint32_t i = 0; i < names; ++i) {
      const TNameSlot& slot = Ring.Names[(Ring.NameHead - names + i) % kNameSlots];
      add(slot.Id, slot.Name);
    }
    // The living processes last: their names are the ones in force.
    if (SystemTable != nullptr)
      for (int16_t i = 0; i < SystemTable->Count(); ++i) add(SystemTable->At(i)->Id, SystemTable->At(i)->Name.get());
    copy.Hz = TimerHz;
    copy.Mode = SwitchMode;
  }
  return true;
}

}  // namespace trace

using namespace trace;

namespace {

// The ring is let go with interrupts off, and unmapped after: a hook that
// a switch interrupted before it turned interrupts off finds no ring.
void ReleaseRing() {
  TRing old;
  {
    TInterruptsOff off;
    TraceRecording = false;
    FollowTraceInYieldVector();
    old = Ring;
    Ring = TRing{};
  }
  Unmap(old.Events, std::size_t(old.Capacity) * sizeof(TEvent));
  Unmap(old.Names, kNameSlots * sizeof(TNameSlot));
}

}  // namespace

bool KernelTraceStart(uint32_t capacity) {
  if (capacity == 0 || capacity > kMaxTraceEvents) return false;
  KernelTraceRelease();
  const uint32_t size = std::bit_ceil(capacity);
  auto* events = static_cast<TEvent*>(Map(std::size_t(size) * sizeof(TEvent)));
  auto* names = static_cast<TNameSlot*>(Map(kNameSlots * sizeof(TNameSlot)));
  if (events == nullptr || names == nullptr) {
    Unmap(events, std::size_t(size) * sizeof(TEvent));
    Unmap(names, kNameSlots * sizeof(TNameSlot));
    return false;
  }
  TInterruptsOff off;
  Ring.Events = events;
  Ring.Capacity = size;
  Ring.Names = names;
  Ring.StartNs = MonotonicNs();
  Ring.StartStamp = Stamp();
  if (SystemTable != nullptr)
    for (int16_t i = 0; i < SystemTable->Count(); ++i) KeepName(SystemTable->At(i)->Id, SystemTable->At(i)->Name.get());
  TraceRecording = true;
  FollowTraceInYieldVector();
  return true;
}

void KernelTraceStop() {
  TInterruptsOff off;
  TraceRecording = false;
  FollowTraceInYieldVector();
}

bool KernelTraceRecording() { return TraceRecording; }

TTraceCounts KernelTraceCounts() {
  TInterruptsOff off;
  TTraceCounts counts;
  counts.Recorded = Ring.Head;
  counts.Overwritten = Ring.Head > Ring.Capacity ? Ring.Head - Ring.Capacity : 0;
  counts.Capacity = Ring.Capacity;
  return counts;
}

bool KernelTraceWrite(const char* path) {
  if (path == nullptr) return false;
  TCopy copy;
  if (!Copy(copy)) return false;
  return WriteJson(copy, path);
}

void KernelTraceRelease() { ReleaseRing(); }

}  // namespace quorin
