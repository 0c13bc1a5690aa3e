#include "kernel/machine/machine.h"

#include <dlfcn.h>
#include <pthread.h>

#include <ctime>

#include "kernel/fatal.h"
#include "kernel/machine/tick_decision.h"

namespace quorin {

TMachine* detail::ActiveMachine = nullptr;
TMachine* volatile TMachine::Interrupting_ = nullptr;

void UseMachine(TMachine& machine) { detail::ActiveMachine = &machine; }

namespace {

// What an unused software interrupt does: nothing, like an IRET vector.
void NoHandler() {}

}  // namespace

TMachine::TMachine() {
  Vectors_[int(TVector::Timer)] = &TMachine::BiosTimerHandler;
  Vectors_[int(TVector::SoftTick)] = &NoHandler;
  Vectors_[int(TVector::Yield)] = &NoHandler;
  Vectors_[int(TVector::Dispatch)] = &NoHandler;
}

QUORIN_SWITCH_SECTION void TMachine::TimerInterrupt(TFlowPlace place, uint32_t missed) {
  if (Line_.Enabled == 0) {
    PendingMissed_ = PendingMissed_ + missed + (Line_.Pending != 0 ? 1 : 0);
    Line_.Pending = 1;
    return;
  }
  // Interrupts go off before anything else is recorded: a nested tick from
  // here on is only held pending and cannot overwrite the answer.
  Line_.Enabled = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Interrupting_ = this;
  Place_ = place;
  Missed_ = missed;
  Vectors_[int(TVector::Timer)]();
  // A tick held meanwhile interrupts the same flow at the same place: a
  // flow in foreign code must not be switched by it.
  EnableInterruptsAt(place);
}

QUORIN_SWITCH_SECTION void TMachine::RetryInterrupt(TFlowPlace place) {
  if (Line_.Enabled == 0 || RetryHandler_ == nullptr) return;
  Line_.Enabled = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Interrupting_ = this;
  Place_ = place;
  Missed_ = 0;
  RetryHandler_();
  EnableInterruptsAt(place);
}

QUORIN_SWITCH_SECTION void TMachine::EnableInterruptsAt(TFlowPlace place) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Line_.Enabled = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  while (Line_.Pending != 0) DeliverPending(place);
}

QUORIN_SWITCH_SECTION void TMachine::DeliverPending(TFlowPlace place) {
  // The held tick is taken before interrupts go off: a tick that comes
  // between the two is then delivered at once (it lands in this section and
  // switches nothing) instead of being held and wiped out with this one.
  // Its missed ticks go with it: a tick held from here on brings its own.
  const uint32_t missed = PendingMissed_;
  PendingMissed_ = 0;
  Line_.Pending = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Line_.Enabled = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Interrupting_ = this;
  Place_ = place;
  Missed_ = missed;
  Vectors_[int(TVector::Timer)]();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Line_.Enabled = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

int TMachine::InterruptPathCode(const void** out, int room) {
  TMachine* m = Interrupting_ != nullptr ? Interrupting_ : detail::ActiveMachine;
  if (m == nullptr || room < 5) return 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  out[0] = reinterpret_cast<const void*>(&TMachine::BiosTimerHandler);
  out[1] = reinterpret_cast<const void*>(m->*(&TMachine::TimerInterrupt));
  out[2] = reinterpret_cast<const void*>(m->*(&TMachine::RetryInterrupt));
  out[3] = reinterpret_cast<const void*>(m->*(&TMachine::EnableInterruptsAt));
  out[4] = reinterpret_cast<const void*>(m->*(&TMachine::DeliverPending));
#pragma GCC diagnostic pop
  return 5;
}

void TMachine::SetTimerDivisor(uint16_t divisor) {
  Divisor_ = divisor;
  ProgramTimer(divisor);
}

QUORIN_SWITCH_SECTION void TMachine::BiosTimerHandler() {
  TMachine* m = Interrupting_;
  (m != nullptr ? *m : Machine()).AdvanceBiosTick();
}

// The missed ticks count too: the BIOS count and the DOS clock follow the
// time that passed, not only the interrupts that came.
void TMachine::AdvanceBiosTick() { BiosTickCount_ = BiosTickCount_ + 1 + Missed_; }

namespace {

// Milliseconds of DOS time per BIOS tick: the BIOS assumes the standard
// rate, 65536 / 1193180 s per tick. In 1/1000 ms to keep the sum exact enough.
constexpr uint64_t kMicroMsPerTick = 65536ull * 1000ull * 1000ull / kTimerInputHz;  // 54925

}  // namespace

TClockTime TMachine::DosTime() const {
  const uint64_t elapsed = uint64_t(BiosTickCount_ - DosBaseTicks_) * kMicroMsPerTick / 1000u;
  return TimeFromMs(int32_t((uint64_t(DosBaseMs_) + elapsed) % kMsPerDay));
}

TClockDate TMachine::DosDate() const {
  const uint64_t elapsed = uint64_t(BiosTickCount_ - DosBaseTicks_) * kMicroMsPerTick / 1000u;
  return CivilFromDays(DosBaseDay_ + int32_t((uint64_t(DosBaseMs_) + elapsed) / kMsPerDay));
}

void TMachine::SetDosTime(TClockTime t, uint8_t hundredths) {
  const TClockDate today = DosDate();
  DosBaseDay_ = DaysFromCivil(today);
  DosBaseMs_ = MsOfDay(t) + int32_t(hundredths) * 10;
  DosBaseTicks_ = BiosTickCount_;
}

void TMachine::SetDosDate(TClockDate d) {
  const TClockTime now = DosTime();
  DosBaseDay_ = DaysFromCivil(d);
  DosBaseMs_ = MsOfDay(now);
  DosBaseTicks_ = BiosTickCount_;
}

void TMachine::SpeakerOn(uint16_t hz) {
  Tone_ = hz;
  SoundSpeaker(hz);
}

uint64_t TMachine::ProcessorNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return uint64_t(ts.tv_sec) * 1'000'000'000u + uint64_t(ts.tv_nsec);
}

void TMachine::SpeakerOff() {
  Tone_ = 0;
  SoundSpeaker(0);
}

volatile uint32_t detail::OnceDepth = 0;

namespace {

// The runtime's own entries, found once, the first time one is needed
// (never inside a tick).
using TGuardAcquire = int (*)(int64_t*);
using TGuardEnd = void (*)(int64_t*);
using TOnce = int (*)(pthread_once_t*, void (*)());
TGuardAcquire NextGuardAcquire = nullptr;
TGuardEnd NextGuardRelease = nullptr;
TGuardEnd NextGuardAbort = nullptr;
TOnce NextOnce = nullptr;

template <typename F>
F Next(F& cached, const char* name) {
  if (cached == nullptr) cached = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  return cached;
}

using detail::OnceDepth;

void EnterOnce() {
  OnceDepth = OnceDepth + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}
void LeaveOnce() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (OnceDepth > 0) OnceDepth = OnceDepth - 1;
}

// A guard's first byte is set once its object is built; the second marks
// an initialisation in progress (the runtime's layout). Used only where the
// runtime's own entries cannot be found.
bool OwnGuardAcquire(int64_t* guard) {
  auto* bytes = reinterpret_cast<volatile uint8_t*>(guard);
  if (bytes[1] != 0) FatalStop("Quorin kernel: a local static's initialisation reached itself again", "");
  bytes[1] = 1;
  return true;
}

}  // namespace

}  // namespace quorin

// The entries compiled code calls around a local static's initialisation
// and std::call_once or pthread_once: each runs the runtime's own, with the
// initialisation counted in OnceDepth, so that no tick switches away from a
// flow inside one and no second flow can come upon it half done. They take
// the runtime's place because the program's own code defines them.
extern "C" {

int __cxa_guard_acquire(int64_t* guard) {
  using namespace quorin;
  if (__atomic_load_n(reinterpret_cast<const uint8_t*>(guard), __ATOMIC_ACQUIRE) != 0) return 0;
  EnterOnce();
  const TGuardAcquire next = Next(NextGuardAcquire, "__cxa_guard_acquire");
  const int run = next != nullptr ? next(guard) : int(OwnGuardAcquire(guard));
  if (run == 0) LeaveOnce();
  return run;
}

void __cxa_guard_release(int64_t* guard) {
  using namespace quorin;
  if (const TGuardEnd next = Next(NextGuardRelease, "__cxa_guard_release"); next != nullptr) {
    next(guard);
  } else {
    auto* bytes = reinterpret_cast<volatile uint8_t*>(guard);
    bytes[1] = 0;
    __atomic_store_n(reinterpret_cast<uint8_t*>(guard), uint8_t(1), __ATOMIC_RELEASE);
  }
  LeaveOnce();
}

void __cxa_guard_abort(int64_t* guard) {
  using namespace quorin;
  if (const TGuardEnd next = Next(NextGuardAbort, "__cxa_guard_abort"); next != nullptr)
    next(guard);
  else
    reinterpret_cast<volatile uint8_t*>(guard)[1] = 0;
  LeaveOnce();
}

int pthread_once(pthread_once_t* once, void (*init)()) {
  using namespace quorin;
  // An initialiser that throws (std::call_once) leaves through here too.
  struct TInside {
    TInside() { EnterOnce(); }
    ~TInside() { LeaveOnce(); }
  } inside;
  const TOnce next = Next(NextOnce, "pthread_once");
  if (next == nullptr) FatalStop("Quorin kernel: the runtime's pthread_once cannot be found", "");
  return next(once, init);
}

}  // extern "C"
