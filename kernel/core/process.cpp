#include "kernel/process.h"

#include <algorithm>
#include <cstring>

#include "kernel/clock.h"
#include "kernel/core/dispatcher.h"
#include "kernel/core/system_table.h"
#include "kernel/core/trace_ring.h"
#include "kernel/machine/machine.h"
#include "kernel/mailbox.h"
#include "kernel/message.h"
#include "kernel/switch/switch.h"
#include "kernel/system_table.h"

namespace quorin {

uint16_t detail::MainSwitchLock = 0;

void TRunState::RunChanged() { MarkRunSetStale(); }
void TLockCount::RunChanged() { MarkRunSetStale(); }

TDelay::operator int16_t() const { return LeftAt(DelayClock); }

void TDelay::Set(int16_t v) {
  TInterruptsOff off;
  if (v > 0) {
    Wake_ = DelayClock + uint32_t(v);
    Counting_ = 1;
  } else {
    Fixed_ = v;
    Counting_ = 0;
  }
  MarkRunSetStale();
}

namespace {

uint32_t LastProcessId = 0;

uint32_t NewProcessId() {
  TInterruptsOff off;  // two flows constructing at once still get two serials
  return ++LastProcessId;
}

}  // namespace

TProcess::TProcess(const char* name, bool start, int16_t priority, uint16_t timeLimitMs, uint16_t boxSize,
                   uint16_t stackParas, TProcessBody entry, void* param) {
  timeLimitMs = std::clamp(timeLimitMs, kMinTimeLimitMs, kMaxTimeLimitMs);
  boxSize = std::min(boxSize, kMaxBoxSize);
  stackParas = std::clamp(stackParas, kMinStackParas, kMaxStackParas);
  if (LowMemory()) return;
  if (name == nullptr || name[0] == '\0') return;
  const std::size_t length = std::min<std::size_t>(std::strlen(name), kMaxNameLength);
  Name.reset(new (std::nothrow) char[std::max(length + 1, kNameBlockBytes)]());  // zero-filled
  if (!Name) return;
  std::memcpy(Name.get(), name, length);
  State = start ? psRestart : psPassive;
  Priority = uint16_t(priority) > kMaxPriority ? kMaxPriority : uint16_t(priority);
  TimeLimit = uint16_t(MsToTicks(int16_t(timeLimitMs)));
  TimeLeft = TimeLimit;
  if (boxSize != 0) {
    MailBox = NewMailBox(boxSize);
    if (MailBox == nullptr) {
      Name.reset();
      return;
    }
  }
  StackSize = uint16_t(stackParas * 16);  // at most 32768
  if (!Stack.Allocate(StackBlockBytes(StackSize))) {
    delete MailBox;
    MailBox = nullptr;
    Name.reset();
    return;
  }
  Entry = entry;
  Param = param;
  Id = NewProcessId();
  Built_ = true;
}

TProcess::~TProcess() {
  TSwitchLocked locked;
  Name.reset();
  // A non-disposable held message stays its creator's.
  ReleaseMessage(OutMessage);
  OutMessage = nullptr;
  delete MailBox;
  MailBox = nullptr;
  if (Current()) DeferStackRelease(std::move(Stack));
  Stack.Release();
}

bool TProcess::Current() const { return this == CurrentProcess; }

void TProcess::Lock() {
  if (LockCount != 0xFFFF) ++LockCount;
  if (Current()) Yield();
}

void TProcess::Unlock() {
  if (LockCount > 0) --LockCount;
}

void TProcess::Suspend(int16_t ms) {
  Delay = ms > 0 ? MsToTicks(ms) : int16_t(-1);
  if (Delay == 0) Delay = 1;
  TimeLeft = TimeLimit;
  if (TraceRecording) [[unlikely]]
    trace::Sleep(*this);
  if (Current()) Yield();
}

void TProcess::Resume() {
  if (TraceRecording && Delay != 0) [[unlikely]]
    trace::Resumed(*this);
  Delay = 0;
}

void TProcess::Stop() {
  State = psPassive;
  if (TraceRecording) [[unlikely]]
    trace::Lifecycle(trace::TKind::Stop, *this);
  if (Current()) Yield();
}

void TProcess::Restart() {
  State = psRestart;
  if (TraceRecording) [[unlikely]]
    trace::Lifecycle(trace::TKind::Restart, *this);
  if (Current()) Yield();
}

void TProcess::Delete() {
  // Interrupts stay off from the removal to the switch: no tick may look at
  // the current process once its record is gone.
  const bool was = Machine().DisableInterrupts();
  const bool current = Current();
  if (TraceRecording) [[unlikely]]
    trace::Lifecycle(trace::TKind::Delete, *this);
  if (SystemTable != nullptr) SystemTable->AtDelete(SystemTable->IndexOf(this));
  delete this;
  if (current) {
    if (NextIndex > 0) --NextIndex;
    DispatchNext();
  }
  // The entry may have stood before the running process, whose successor
  // in the scan must stay the same (and the tick finds it by NextIndex).
  FollowCurrentProcess();
  Machine().RestoreInterrupts(was);
}

KernelResult StartProcess(TProcess* p) {
  if (p == nullptr) return krOk;
  TSwitchLocked locked;
  // Without a running kernel there is no table to take P: a refusal, so
  // that the caller knows it still owns P.
  if (SystemTable == nullptr) return krTableFull;
  if (SystemTable->FindByName(p->Name.get()) != nullptr) return krProcessExists;
  if (SystemTable->Full()) return krTableFull;
  TInterruptsOff off;
  SystemTable->Insert(p);
  FollowCurrentProcess();
  if (TraceRecording) [[unlikely]]
    trace::Name(*p);
  return krOk;
}

uint16_t BytesToParas(uint16_t bytes) { return uint16_t(bytes / 16 + 1); }

bool LowMemory() { return Machine().HeapLargestBlock() < kLowMemoryBytes; }

namespace {

// Room the timer handler's own calls (the machine's interrupt path, the
// dispatcher, the walk of the frames below the own code it stopped, the
// switch routine) take below the handler frame it notes. The
// sanitizer's build lays bigger frames: the walk's readers alone take
// about 3000 bytes there, and the whole path went past 3584 bytes in about
// one run of six of the spinning-process test.
#if defined(QUORIN_ASAN)
constexpr uint32_t kTickHandlerRoom = 6144;
#else
constexpr uint32_t kTickHandlerRoom = 2048;
#endif

}  // namespace

// In the units of the stack the process asked for: the body may use StackSize
// times the stack scale from the block's top; the signal reserve beneath is
// the kernel's, for the frames a tick lays below the stack pointer it
// interrupts. Those frames are no use of the body's: when the lowest write
// lies within the deepest tick's frames, the body reached down to the stack
// pointer that tick interrupted, not to the frames' bottom. Otherwise the
// body itself wrote the lowest word. The scan counts the first word that
// differs with the leading run of fill words.
uint32_t StackFree(const TProcess* p) {
  if (p == nullptr) return 0;
  const TStack& stack = p->Stack;
  const uint32_t block = stack.Size();
  const uint32_t run = stack.NeverWritten();
  if (run >= block) return p->StackSize;
  uint32_t used = block - (run + 2);
  const std::byte* lowest = stack.Bottom() + run;
  if (stack.TickSp() != nullptr && lowest + kTickHandlerRoom >= stack.TickFloor())
    used = uint32_t(stack.Top() - stack.TickSp());
  const uint32_t body = std::min<uint32_t>(block, uint32_t(p->StackSize) * kStackScale);
  return used >= body ? 0 : (body - used) / kStackScale;
}

TProcess* GetCurrentProcess() { return CurrentProcess; }

const char* GetCurrentName() { return CurrentProcess != nullptr ? CurrentProcess->Name.get() : ""; }

void* GetParam() { return CurrentProcess != nullptr ? CurrentProcess->Param : nullptr; }

namespace {

// How far above a guard page a stack pointer still means an overflow: the
// kernel could not lay a signal frame there.
constexpr std::ptrdiff_t kOverflowZone = 8192;

bool Overflowed(const TProcess* p, const void* address, const void* sp) {
  if (p == nullptr) return false;
  const auto* s = static_cast<const std::byte*>(sp);
  return p->Stack.GuardHolds(address) || p->Stack.GuardHolds(sp) ||
         (p->Stack.Holds(sp) && s - p->Stack.Bottom() < kOverflowZone);
}

}  // namespace

const char* LocateStackFault(const void* address, const void* sp) {
  if (Overflowed(CurrentProcess, address, sp)) return CurrentProcess->Name.get();
  if (SystemTable == nullptr) return nullptr;
  for (int16_t i = 0; i < SystemTable->Count(); ++i)
    if (Overflowed(SystemTable->At(i), address, sp)) return SystemTable->At(i)->Name.get();
  return nullptr;
}

void detail::TakeDueSwitchAtUnlock() {
  TMachine& m = Machine();
  const bool wasEnabled = m.DisableInterrupts();
  if (wasEnabled && RunningFlowSwitchLock() == 0) TakeDueSwitch();
  m.RestoreInterrupts(wasEnabled);
}

}  // namespace quorin
