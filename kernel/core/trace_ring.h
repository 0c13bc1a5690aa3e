#pragma once
// The trace recorder's inside (kernel/trace.h is its face): the event
// record, the ring, and the hooks the kernel calls where something happens.
// Internal to the kernel (not installed).
//
// Every hook stands behind one test of TraceRecording, so that a kernel not
// recording pays one predictable branch per place. The hooks record with
// interrupts off, so that a tick never lands between the taking of a slot
// and its filling; they allocate nothing and call nothing of the system.
#include <cstdint>
#include <vector>

#include "kernel/detail/inline_state.h"
#include "kernel/process.h"
#include "kernel/result.h"

namespace quorin {

class TMessage;

// True while the trace records (declared for the inline message calls).
using detail::TraceRecording;

namespace trace {

enum class TKind : uint8_t {
  Switch,    // Flow: from, Other: to, Detail: TWhy, Extra: 1 when `to` starts at its entry
  Tick,      // Flow: the flow it landed in, Detail: TTickAnswer, or kPolled, Value: ticks it stands for
  Sleep,     // Flow: the sleeper, Value: ticks (-1: until resumed), Other: DelayClock count of waking
  Wake,      // Flow: the sleeper, Detail: 0 its sleep ran out, 1 it was resumed
  Send,      // Flow: sender, Other: receiver (0: none found), Value: number, Extra: KernelResult
  Receive,   // Flow: receiver, Other: sender (0: none), Value: number (0: none), Extra: KernelResult
  Start,     // Flow: the process, starting its body at its entry
  Stop,      // Flow: the process made passive
  Restart,   // Flow: the process to be started afresh
  Delete,    // Flow: the process deleted
  Priority,  // Flow: the process, Other: old priority, Value: new, Detail: 1 for a punishment
};

// Why a switch was made.
enum class TWhy : uint8_t {
  Yield,        // the flow gave the processor up
  Tick,         // a tick pre-empted it
  Sleep,        // it went to sleep
  MessageWait,  // it waits to send or to receive a message
  Punish,       // it overran its time limit
  Unlock,       // a switch left due by a refused tick, made when the lock was given up
  Deferred,     // a switch left due in foreign code, made by a retry
  Ended,        // the flow deleted itself
};

// The Tick event's answer in the Pseudo mode, where a poll counts the tick.
constexpr uint8_t kPolled = 4;

struct TEvent {
  uint64_t Stamp = 0;  // the processor's time-stamp counter
  int32_t ClockMs = 0;  // the kernel clock
  TKind Kind = TKind::Switch;
  uint8_t Detail = 0;
  uint16_t Extra = 0;
  uint32_t Flow = 0;  // a process's Id, or kUiContextFlow
  uint32_t Other = 0;
  int32_t Value = 0;
};
static_assert(sizeof(TEvent) == 32);

// The flow's track: the process's Id, kUiContextFlow for the UI context.
inline uint32_t FlowOf(const TProcess* p) { return FlowIdOf(p); }

// --- The hooks, each called only while TraceRecording is set. ---
void Switch(const TProcess* from, const TProcess* to, bool start, TWhy why);
// A switch made by a yield: its reason read off the leaving flow (a wait
// flag: a message wait; a sleep set: a sleep; else a yield).
void YieldSwitch(const TProcess* from, const TProcess* to, bool start);
// The switch away from a process that deleted itself (the Delete hook
// named it).
void EndedSwitch(const TProcess* to, bool start);
// The sleeps that ran out at a tick standing for `ticks` ticks (it and
// those the timer missed), called as soon as it has counted them, before
// anything looks at the choosable set.
void SleepsRunOut(uint32_t ticks);
// The tick's answer, in the flow it landed in.
void Tick(uint8_t answer, uint32_t ticks);
void Sleep(const TProcess& p);
void Resumed(const TProcess& p);
// to: the receiver's Id, 0 when none was found (the record may be gone by
// the end of the call).
void Send(const TProcess* from, uint32_t to, int32_t number, KernelResult result);
void Receive(const TProcess* self, const TMessage* message, KernelResult result);
void Lifecycle(TKind kind, const TProcess& p);
void Priority(const TProcess& p, uint16_t old, bool punished);
// Keeps the process's name for its track (at registration).
void Name(const TProcess& p);

// --- For the writer and for tests. ---
// What the ring holds, oldest first, and the names known, as they stand.
struct TCopy {
  std::vector<TEvent> Events;
  std::vector<char> NameText;
  std::vector<std::pair<uint32_t, std::size_t>> Names;  // Id, offset into NameText
  uint64_t Recorded = 0;
  uint64_t Overwritten = 0;
  uint32_t Capacity = 0;
  uint64_t CopyStamp = 0;  // the counter when the copy was made
  bool Recording = false;
  // The counter's rate: nanoseconds of the monotonic clock per count, and
  // the pair of readings it is measured from.
  uint64_t StartStamp = 0;
  double NsPerCount = 1;
  uint16_t Hz = 0;
  uint16_t Mode = 0;
};
bool Copy(TCopy& copy);
// The copy as trace-event JSON.
bool WriteJson(const TCopy& copy, const char* path);

}  // namespace trace

}  // namespace quorin
