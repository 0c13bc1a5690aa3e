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
  // Raises the retry interrupt the kernel asked for (whether or not it
  // asked), and forgets the request.
  void Retry(bool busy = false) {
    RetryAsked = false;
    RetryInterrupt(busy ? TFlowPlace::Foreign : TFlowPlace::Safe);
  }
  void ArmRetry() override { RetryAsked = true; }
  bool RetryArmed() const { return RetryAsked; }

  // Real-time clock: the time of day and date it shows, and how far it
  // moves on at every time reading (so that waits for a clock change end).
  void SetClock(TClockTime t, uint16_t ms = 0);
  void SetDate(TClockDate d);
  void SetClockStep(uint16_t msPerReading) { StepMs = msPerReading; }
  // The next n time readings report an update in progress.
  void SetUpdateInProgress(int readings) { UpdateReadings = readings; }
  int32_t ClockMs() const { return ClockMsOfDay; }

  void SetDosBusyWord(uint16_t word) { SetHeldBusy(word); }
  void SetWindows(bool on) { Windows = on; }
  void SetMouse(bool present) { Mouse = present; }
  void SetHeap(uint32_t freeBytes, uint32_t largestBlock) {
    FreeBytes = freeBytes;
    LargestBlock = largestBlock;
  }
  void SetTickLoopCount(uint32_t iterations) { LoopCount = iterations; }

  // The divisor last programmed into the interval timer, and how often it was.
  uint16_t LastProgrammedDivisor() const { return LastDivisor; }
  uint32_t ProgramCount() const { return Programs; }
  uint32_t HaltCount() const { return Halts; }

  TRtcTime ReadRtcTime() override;
  TRtcDate ReadRtcDate() override;
  bool WindowsEnhanced() override { return Windows; }
  bool ResetMouse() override { return Mouse; }
  uint32_t HeapFree() override { return FreeBytes; }
  uint32_t HeapLargestBlock() override { return LargestBlock; }
  uint32_t CountTickLoop() override { return LoopCount; }
  // The processor clock moves on by a fixed step at every reading, so that
  // busy waits measured against it end after a known number of readings.
  uint64_t ProcessorNs() override {
    ProcessorClockNs += ProcessorStepNs;
    if (JumpIn > 0 && --JumpIn == 0) ProcessorClockNs += JumpNs;
    return ProcessorClockNs;
  }
  void SetProcessorStep(uint64_t nsPerReading) { ProcessorStepNs = nsPerReading; }
  // Time spent elsewhere (another flow on the processor): the readings-th
  // reading from now shows ns more than the step.
  void JumpProcessor(uint64_t ns, int readings) {
    JumpNs = ns;
    JumpIn = readings;
  }
  uint64_t ProcessorClock() const { return ProcessorClockNs; }
  // Halting lets one tick pass.
  bool Halt(int) override {
    ++Halts;
    Tick();
    return false;
  }

 protected:
  void ProgramTimer(uint16_t divisor) override {
    LastDivisor = divisor;
    ++Programs;
  }
  void SoundSpeaker(uint16_t) override {}

 private:
  int32_t ClockDay = DaysFromCivil(TClockDate{2026, 1, 1});
  int32_t ClockMsOfDay = 12 * 3600 * 1000;
  uint16_t StepMs = 1;
  int UpdateReadings = 0;
  bool Windows = false;
  bool Mouse = true;
  uint32_t FreeBytes = 8u << 20;
  uint32_t LargestBlock = 8u << 20;
  uint32_t LoopCount = 65536;
  uint64_t ProcessorClockNs = 0;
  uint64_t ProcessorStepNs = 10'000;
  uint64_t JumpNs = 0;
  int JumpIn = 0;
  uint16_t LastDivisor = 0;
  uint32_t Programs = 0;
  uint32_t Halts = 0;
  bool RetryAsked = false;
};

}  // namespace quorin
