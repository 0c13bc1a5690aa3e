#pragma once
// The simulated machine: the kernel's machine for deterministic tests. Time
// passes only when the test says so: Tick() raises one timer interrupt, the
// real-time clock stands still unless it is set or given a step per reading,
// and every host answer (heap figures, Windows, mouse, busy word, speed) is
// what the test sets.
#include <cstdint>

#include "kernel/machine/machine.h"

namespace quorin {

class TSimMachine final : public TMachine {
 public:
  TSimMachine() = default;

  void Open() override {}

  // Raises one timer interrupt, as the interval timer would; busy: as if it
  // landed in foreign code (the allocator, a stream).
  void Tick(bool busy = false) { TimerInterrupt(busy ? TFlowPlace::Foreign : TFlowPlace::Safe); }
  void TickAt(TFlowPlace place) { TimerInterrupt(place); }
  // One timer interrupt after `missed` ticks the timer could not deliver,
  // as the POSIX timer's overrun reports them when the program did not run
  // for a while.
  void TickAfterMissed(uint32_t missed) { TimerInterrupt(TFlowPlace::Safe, missed); }
  // Raises the retry interrupt the kernel asked for (whether or not it
  // asked), and forgets the request.
  void Retry(bool busy = false) {
    RetryAsked_ = false;
    RetryInterrupt(busy ? TFlowPlace::Foreign : TFlowPlace::Safe);
  }
  void ArmRetry() override { RetryAsked_ = true; }
  bool RetryArmed() const { return RetryAsked_; }
  // Whether the own code the next ticks and retries find was called back by
  // foreign code (CalledFromForeign).
  void SetCalledFromForeign(bool called) { Callback_ = called; }
  bool CalledFromForeign() override { return Callback_; }

  // Real-time clock: the time of day and date it shows, and how far it
  // moves on at every time reading (so that waits for a clock change end).
  void SetClock(TClockTime t, uint16_t ms = 0);
  void SetDate(TClockDate d);
  void SetClockStep(uint16_t msPerReading) { StepMs_ = msPerReading; }
  // The next n time readings report an update in progress.
  void SetUpdateInProgress(int readings) { UpdateReadings_ = readings; }
  int32_t ClockMs() const { return ClockMsOfDay_; }

  void SetDosBusyWord(uint16_t word) { SetHeldBusy(word); }
  void SetWindows(bool on) { Windows_ = on; }
  void SetMouse(bool present) { Mouse_ = present; }
  void SetHeap(uint32_t freeBytes, uint32_t largestBlock) {
    FreeBytes_ = freeBytes;
    LargestBlock_ = largestBlock;
  }
  void SetTickLoopCount(uint32_t iterations) { LoopCount_ = iterations; }

  // The divisor last programmed into the interval timer, and how often it was.
  uint16_t LastProgrammedDivisor() const { return LastDivisor_; }
  uint32_t ProgramCount() const { return Programs_; }
  uint32_t HaltCount() const { return Halts_; }

  TRtcTime ReadRtcTime() override;
  TRtcDate ReadRtcDate() override;
  bool WindowsEnhanced() override { return Windows_; }
  bool ResetMouse() override { return Mouse_; }
  uint32_t HeapFree() override { return FreeBytes_; }
  uint32_t HeapLargestBlock() override { return LargestBlock_; }
  uint32_t CountTickLoop() override { return LoopCount_; }
  // The processor clock moves on by a fixed step at every reading, so that
  // busy waits measured against it end after a known number of readings.
  uint64_t ProcessorNs() override {
    ProcessorClockNs_ += ProcessorStepNs_;
    if (JumpIn_ > 0 && --JumpIn_ == 0) ProcessorClockNs_ += JumpNs_;
    return ProcessorClockNs_;
  }
  void SetProcessorStep(uint64_t nsPerReading) { ProcessorStepNs_ = nsPerReading; }
  // Time spent elsewhere (another flow on the processor): the readings-th
  // reading from now shows ns more than the step.
  void JumpProcessor(uint64_t ns, int readings) {
    JumpNs_ = ns;
    JumpIn_ = readings;
  }
  uint64_t ProcessorClock() const { return ProcessorClockNs_; }
  // Halting lets one tick pass.
  bool Halt(int) override {
    ++Halts_;
    Tick();
    return false;
  }

 protected:
  void ProgramTimer(uint16_t divisor) override {
    LastDivisor_ = divisor;
    ++Programs_;
  }
  void SoundSpeaker(uint16_t) override {}

 private:
  int32_t ClockDay_ = DaysFromCivil(TClockDate{2026, 1, 1});
  int32_t ClockMsOfDay_ = 12 * 3600 * 1000;
  uint16_t StepMs_ = 1;
  int UpdateReadings_ = 0;
  bool Windows_ = false;
  bool Mouse_ = true;
  uint32_t FreeBytes_ = 8u << 20;
  uint32_t LargestBlock_ = 8u << 20;
  uint32_t LoopCount_ = 65536;
  uint64_t ProcessorClockNs_ = 0;
  uint64_t ProcessorStepNs_ = 10'000;
  uint64_t JumpNs_ = 0;
  int JumpIn_ = 0;
  uint16_t LastDivisor_ = 0;
  uint32_t Programs_ = 0;
  uint32_t Halts_ = 0;
  bool RetryAsked_ = false;
  bool Callback_ = false;
};

}  // namespace quorin
