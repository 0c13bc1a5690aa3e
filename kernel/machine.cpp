#include "kernel/machine.h"

#include <ctime>

namespace quorin {

TMachine* ActiveMachine = nullptr;

void UseMachine(TMachine& machine) { ActiveMachine = &machine; }

namespace {

// What an unused software interrupt does: nothing, like an IRET vector.
void NoHandler() {}

}  // namespace

TMachine::TMachine() {
  Vectors[int(TVector::Timer)] = &TMachine::BiosTimerHandler;
  Vectors[int(TVector::SoftTick)] = &NoHandler;
  Vectors[int(TVector::Yield)] = &NoHandler;
  Vectors[int(TVector::Dispatch)] = &NoHandler;
}

QUORIN_SWITCH_SECTION void TMachine::TimerInterrupt(bool interruptedBusy) {
  if (Enabled == 0) {
    Pending = 1;
    return;
  }
  // Interrupts go off before anything else is recorded: a nested tick from
  // here on is only held pending and cannot overwrite the busy answer.
  Enabled = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  InterruptedBusy = interruptedBusy ? 1 : 0;
  Vectors[int(TVector::Timer)]();
  EnableInterrupts();
}

QUORIN_SWITCH_SECTION void TMachine::DeliverPending() {
  // The held tick is taken before interrupts go off: a tick that comes
  // between the two is then delivered at once (it lands in this section and
  // switches nothing) instead of being held and wiped out with this one.
  Pending = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Enabled = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // The flow that enabled interrupts runs the program's own code.
  InterruptedBusy = 0;
  Vectors[int(TVector::Timer)]();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Enabled = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void TMachine::SetTimerDivisor(uint16_t divisor) {
  Divisor = divisor;
  ProgramTimer(divisor);
}

void TMachine::BiosTimerHandler() { Machine().AdvanceBiosTick(); }

void TMachine::AdvanceBiosTick() { BiosTickCount = BiosTickCount + 1; }

namespace {

// Milliseconds of DOS time per BIOS tick: the BIOS assumes the standard
// rate, 65536 / 1193180 s per tick. In 1/1000 ms to keep the sum exact enough.
constexpr uint64_t kMicroMsPerTick = 65536ull * 1000ull * 1000ull / kTimerInputHz;  // 54925

}  // namespace

TClockTime TMachine::DosTime() const {
  const uint64_t elapsed = uint64_t(BiosTickCount - DosBaseTicks) * kMicroMsPerTick / 1000u;
  return TimeFromMs(int32_t((uint64_t(DosBaseMs) + elapsed) % kMsPerDay));
}

TClockDate TMachine::DosDate() const {
  const uint64_t elapsed = uint64_t(BiosTickCount - DosBaseTicks) * kMicroMsPerTick / 1000u;
  return CivilFromDays(DosBaseDay + int32_t((uint64_t(DosBaseMs) + elapsed) / kMsPerDay));
}

void TMachine::SetDosTime(TClockTime t, uint8_t hundredths) {
  const TClockDate today = DosDate();
  DosBaseDay = DaysFromCivil(today);
  DosBaseMs = MsOfDay(t) + int32_t(hundredths) * 10;
  DosBaseTicks = BiosTickCount;
}

void TMachine::SetDosDate(TClockDate d) {
  const TClockTime now = DosTime();
  DosBaseDay = DaysFromCivil(d);
  DosBaseMs = MsOfDay(now);
  DosBaseTicks = BiosTickCount;
}

void TMachine::SpeakerOn(uint16_t hz) {
  Tone = hz;
  SoundSpeaker(hz);
}

uint64_t TMachine::ProcessorNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return uint64_t(ts.tv_sec) * 1'000'000'000u + uint64_t(ts.tv_nsec);
}

void TMachine::SpeakerOff() {
  Tone = 0;
  SoundSpeaker(0);
}

}  // namespace quorin
