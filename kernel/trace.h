#pragma once
// The schedule's trace: every switch with its reason, every tick's answer,
// sleeps and wake-ups, messages sent and received, processes started,
// stopped, restarted and deleted, priority changes, each with the kernel
// clock and a monotonic time stamp.
//
// Recording goes into a ring of fixed size taken when it starts; when the
// ring is full the oldest events are overwritten (and counted). Recording
// allocates nothing, takes no lock and makes no system call, so it may run
// in the tick and in every switch. Writing makes a file in the trace-event
// JSON format that the Perfetto UI (ui.perfetto.dev) and chrome://tracing
// open: one track per process, named after it, and one for the UI context.
//
//   quorin::KernelTraceStart(1 << 16);  // before or after KernelInit
//   ... run ...
//   quorin::KernelDone();
//   quorin::KernelTraceWrite("schedule.json");
#include <cstdint>

namespace quorin {

// The largest ring KernelTraceStart takes, in events (32 bytes each).
constexpr uint32_t kMaxTraceEvents = uint32_t(1) << 24;

// Starts recording into a new ring of capacity events, rounded up to a
// power of two, dropping whatever an earlier start recorded. The ring lies
// outside the heap (the heap figures do not see it). False, recording
// nothing, when capacity is 0 or above kMaxTraceEvents or the memory cannot
// be had. Call it from the UI context.
bool KernelTraceStart(uint32_t capacity);
// Stops recording; the ring keeps what it holds, for KernelTraceWrite.
void KernelTraceStop();
bool KernelTraceRecording();
// Writes what the ring holds to path (created or replaced), oldest event
// first. Recording goes on meanwhile; what is written is the ring as it
// stood at the call. Call it from the UI context, or after KernelDone.
// False when nothing was ever started or the file could not be written.
bool KernelTraceWrite(const char* path);

struct TTraceCounts {
  uint64_t Recorded = 0;     // events recorded since the start
  uint64_t Overwritten = 0;  // of them, those the ring has lost
  uint32_t Capacity = 0;     // the ring's size in events; 0 before a start
};
TTraceCounts KernelTraceCounts();

// Stops recording and gives the ring's memory back.
void KernelTraceRelease();

}  // namespace quorin
