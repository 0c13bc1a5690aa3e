#pragma once
// Processes: the unit of concurrent work. A process owns a name, a priority,
// a stack of its own, an optional mailbox, a body and the body's parameter.
// Its control operations are virtual so that a process type can extend or
// disable them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "kernel/detail/inline_state.h"
#include "kernel/result.h"
#include "kernel/stack.h"

namespace quorin {

class TMessage;  // the mailbox module's types
class TMailBox;

// Run states (State and psRunMask) and wait flags.
constexpr uint16_t psPassive = 0;
constexpr uint16_t psRestart = 1;
constexpr uint16_t psActive = 2;
constexpr uint16_t psRunMask = 3;
constexpr uint16_t psSending = 0x04;
constexpr uint16_t psReceiving = 0x08;

// Fixed limits of the process record.
constexpr uint16_t kMinTimeLimitMs = 100;
constexpr uint16_t kMaxTimeLimitMs = 500;
constexpr uint16_t kMaxBoxSize = 16380;
constexpr uint16_t kMinStackParas = 16;
constexpr uint16_t kMaxStackParas = 2048;
constexpr uint16_t kMaxPriority = 32767;  // the least urgent a priority can be set to
constexpr uint16_t kPunishedPriority = 65535;  // given by the overrun penalty
constexpr uint32_t kLowMemoryBytes = 16384;  // below this largest free block, LowMemory()
constexpr int kMaxNameLength = 255;
// The least length of a process's Name block: a lookup compares a name
// shorter than that, when it is known where the call is compiled, with the
// block in a few whole-word compares.
constexpr std::size_t kNameBlockBytes = 16;

using TProcessBody = void (*)();

// --- The run fields: State, LockCount and Delay decide whether a process
// may be chosen. They read and assign like the plain numbers they stand
// for; a write that may change the answer tells the kernel, which keeps a
// set of the choosable entries beside the system table. Sleeps are kept as
// wake-up counts of a clock that every tick advances by one, so that a tick
// moves one counter instead of every Delay. ---

// The State word.
class TRunState {
 public:
  operator uint16_t() const { return Value_; }
  TRunState& operator=(uint16_t v) {
    const bool runChange = ((v ^ Value_) & psRunMask) != 0;
    Value_ = v;
    if (runChange) RunChanged();
    return *this;
  }
  TRunState& operator|=(uint16_t bits) { return *this = uint16_t(Value_ | bits); }
  TRunState& operator&=(uint16_t bits) { return *this = uint16_t(Value_ & bits); }

 private:
  // Marks the choosable set out of date (rare: a change of the run bits).
  static void RunChanged();
  uint16_t Value_ = psPassive;
};

// The LockCount: only its passing between zero and non-zero matters.
class TLockCount {
 public:
  operator uint16_t() const { return Value_; }
  TLockCount& operator=(uint16_t v) {
    const bool change = (v == 0) != (Value_ == 0);
    Value_ = v;
    if (change) RunChanged();
    return *this;
  }
  TLockCount& operator++() { return *this = uint16_t(Value_ + 1); }
  TLockCount& operator--() { return *this = uint16_t(Value_ - 1); }

 private:
  static void RunChanged();  // as TRunState's
  uint16_t Value_ = 0;
};

// The Delay: reads as the ticks left to sleep (0 awake, -1 until resumed);
// a positive value is kept as the count of the sleep clock at which it
// reaches 0.
class TDelay {
 public:
  operator int16_t() const;
  TDelay& operator=(int16_t v) {
    Set(v);
    return *this;
  }
  TDelay& operator--() { return *this = int16_t(int16_t(*this) - 1); }
  // Whether the value counts down, and the count at which it reaches 0.
  bool CountingDown() const { return Counting_ != 0; }
  uint32_t WakeCount() const { return Wake_; }
  // The value when the sleep clock reads sleepClock.
  int16_t LeftAt(uint32_t sleepClock) const {
    if (Counting_ == 0) return Fixed_;
    const int32_t left = int32_t(Wake_ - sleepClock);
    return left > 0 ? int16_t(left) : int16_t(0);
  }

 private:
  // With interrupts off: no tick between the clock's reading and the store.
  // Marks the choosable set out of date: the value or the moment of waking
  // changed.
  void Set(int16_t v);
  uint32_t Wake_ = 0;
  int16_t Fixed_ = 0;  // the value when it does not count down (0 or negative)
  uint8_t Counting_ = 0;
};

class TProcess {
 public:
  // The constructor. Clamps the time limit to 100..500 ms, the mailbox size
  // to 16380 and the stack to 16..2048 paragraphs; a negative priority
  // becomes 32767. Fails (Constructed() false, everything taken released)
  // when memory is low, the name is empty or the stack cannot be had.
  // Build processes through NewProcess, which turns a failure into nullptr.
  TProcess(const char* name, bool start, int16_t priority, uint16_t timeLimitMs, uint16_t boxSize,
           uint16_t stackParas, TProcessBody entry, void* param);
  // Done. Does not remove the process from the system table: callers remove
  // it first. A process that destroys itself keeps its stack until the
  // switch away from it.
  virtual ~TProcess();
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  // The control operations of the base type. A locked process is not
  // chosen until every lock is taken off (the count saturates and stops at
  // 0); a stopped one until it is restarted; a restarted one begins again
  // at its entry at its next choice. Those that take the processor away
  // from the process yield when it is the current one.
  virtual void Lock();
  virtual void Unlock();
  virtual void Suspend(int16_t ms);  // sleeps ms (<= 0: until resumed)
  virtual void Resume();             // wakes it from any sleep
  virtual void Stop();
  virtual void Restart();
  // Removes the process from the system table and destroys it; when it is
  // the current process control passes on and never comes back. Only for
  // registered processes.
  virtual void Delete();

  bool Constructed() const { return Built_; }
  bool Runnable() const { return (State & psRunMask) == psActive && LockCount == 0 && Delay == 0; }
  bool Current() const;

  // Fields. Outside the dispatcher they are read and written under the
  // switch lock; the tick changes Delay, TimeLeft, Priority at any tick.
  // Never empty; unique within the system table. The block is at least
  // kNameBlockBytes long, zero after the terminator (control.h).
  std::unique_ptr<char[]> Name;
  TRunState State;
  uint16_t Priority = 0;   // 0 highest; 65535 after an overrun
  TLockCount LockCount;    // not runnable while non-zero
  uint16_t TimeLimit = 0;  // ticks it may run without giving up the processor
  uint16_t TimeLeft = 0;   // countdown of TimeLimit
  TDelay Delay;            // ticks left to sleep; -1: until resumed
  TMessage* OutMessage = nullptr;  // owned by the mailbox module
  TMailBox* MailBox = nullptr;     // owned by the mailbox module
  uint16_t StackSize = 0;  // asked size in 16-bit-machine bytes, 256..32768
  void* SavedSP = nullptr;  // saved context while switched out (not in psRestart)
  TStack Stack;             // the stack block: StackBlockBytes(StackSize), guarded
  TProcessBody Entry = nullptr;
  void* Param = nullptr;
  uint16_t SwitchLock = 0;  // LockSwitch nesting taken while current
  // The table position where this process's last lookup by name found its
  // name (control.h); only a hint, -1 when there is none yet.
  int16_t FoundAt = -1;
  // Serial stamped at construction, unique among the processes of a run: a
  // new process built at a deleted one's address is told apart by it.
  uint32_t Id = 0;
  // Ticks that interrupted this process (load.h); only the tick writes it.
  uint64_t TicksCharged = 0;
  // While a Delete that DeleteProcess began is under way: the flow running
  // it (FlowIdOf), else 0. A Delete may wait before it completes (a
  // copy closing its files through the file service); meanwhile the process
  // is gone for every other flow (control.h).
  uint32_t DeletingFlow = 0;

 private:
  bool Built_ = false;
};

// A process that cannot be locked, stopped, restarted or deleted by name.
class TSystemProcess : public TProcess {
 public:
  using TProcess::TProcess;
  void Lock() override {}
  void Stop() override {}
  void Restart() override {}
  void Delete() override {}
};

// Builds a process of type T; nullptr when its constructor failed.
template <class T, class... Args>
T* NewProcess(Args&&... args) {
  T* p = new (std::nothrow) T(std::forward<Args>(args)...);
  if (p != nullptr && !p->Constructed()) {
    delete p;
    return nullptr;
  }
  return p;
}

// Registers a constructed, unregistered process in the system table, in
// front of those of equal priority. nullptr is nothing to start (krOk). On a
// refusal (krProcessExists, krTableFull; the latter also while the kernel
// is not running) the caller still owns P.
KernelResult StartProcess(TProcess* p);

uint16_t BytesToParas(uint16_t bytes);  // bytes div 16 + 1
bool LowMemory();                       // largest free block < 16384 bytes
// What is left of P's stack, in the 16-bit-machine bytes of StackSize: its
// StackSize while the stack was never written, near 0 near an overflow. The
// low-water mark over the whole life of the process.
uint32_t StackFree(const TProcess* p);

// The name of the process whose stack a fault at address (stack pointer sp)
// overflowed; nullptr when it was no process's. Async-signal-safe.
const char* LocateStackFault(const void* address, const void* sp);

// The flow a DeletingFlow names: the process's Id, or kUiContextFlow for
// the UI context (nullptr). No process Id reaches kUiContextFlow.
constexpr uint32_t kUiContextFlow = 0xFFFFFFFF;
inline uint32_t FlowIdOf(const TProcess* flow) { return flow != nullptr ? flow->Id : kUiContextFlow; }

// The running process (nullptr in the UI context), its name and its body's
// parameter.
TProcess* GetCurrentProcess();
const char* GetCurrentName();  // "" in the UI context
void* GetParam();              // nullptr in the UI context

// Switch lock: the tick never switches away from a flow whose count is
// non-zero. The count belongs to the flow that took it (the current
// process's SwitchLock, else the UI context's own); saturates at 65535,
// stops at 0. Giving the lock up is where a tick that it refused takes
// effect: the switch that tick was due to make happens there, unless the
// caller has interrupts off or still holds the lock at an outer level.
//
// Only the flow itself writes its count, so taking and giving it up need no
// interrupts off: a tick that lands inside the increment or decrement reads
// the count before the step, and either switches away from a flow that
// holds no lock yet (it resumes where it stood) or refuses and leaves its
// switch due, which the test after the decrement then sees.
inline void LockSwitch();
inline void UnlockSwitch();

// Holds the switch lock for its lifetime. The count is found once: the
// section ends in the flow that began it.
class TSwitchLocked {
 public:
  inline TSwitchLocked();
  // For a caller that has read the current process already.
  inline explicit TSwitchLocked(TProcess* current);
  inline ~TSwitchLocked();
  TSwitchLocked(const TSwitchLocked&) = delete;
  TSwitchLocked& operator=(const TSwitchLocked&) = delete;

 private:
  uint16_t& Count_;
};

// --- The switch lock's inline steps (not the API). ---
namespace detail {

inline uint16_t& RunningFlowSwitchLock() {
  return CurrentProcess != nullptr ? CurrentProcess->SwitchLock : MainSwitchLock;
}

inline void TakeSwitchLock(uint16_t& count) {
  if (count != 0xFFFF) ++count;
  std::atomic_signal_fence(std::memory_order_seq_cst);  // locked before the section's work
}

inline void GiveSwitchLock(uint16_t& count) {
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the section's work before the release
  if (count > 0) --count;
  std::atomic_signal_fence(std::memory_order_seq_cst);  // released before SwitchDue is read
  if (count == 0 && SwitchDue) TakeDueSwitchAtUnlock();
}

}  // namespace detail

inline void LockSwitch() { detail::TakeSwitchLock(detail::RunningFlowSwitchLock()); }
inline void UnlockSwitch() { detail::GiveSwitchLock(detail::RunningFlowSwitchLock()); }

inline TSwitchLocked::TSwitchLocked() : Count_(detail::RunningFlowSwitchLock()) { detail::TakeSwitchLock(Count_); }
inline TSwitchLocked::TSwitchLocked(TProcess* current)
    : Count_(current != nullptr ? current->SwitchLock : detail::MainSwitchLock) {
  detail::TakeSwitchLock(Count_);
}
inline TSwitchLocked::~TSwitchLocked() { detail::GiveSwitchLock(Count_); }

}  // namespace quorin
