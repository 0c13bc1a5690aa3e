// Starting and stopping the kernel.
#include <algorithm>
#include <new>

#include "kernel/core/clock.h"
#include "kernel/core/dispatcher.h"
#include "kernel/core/load.h"
#include "kernel/core/message.h"
#include "kernel/core/system_table.h"
#include "kernel/fatal.h"
#include "kernel/load.h"
#include "kernel/machine/machine.h"
#include "kernel/message.h"
#include "kernel/switch/switch.h"
#include "kernel/system_table.h"

namespace quorin {

THandler SavedTimerHandler = nullptr;

namespace {

bool Running = false;
THandler SavedVectors[kVectorCount] = {};

constexpr uint32_t kSpeedLoopUnit = 16384;
constexpr int32_t kScanEntriesPerSpeed = 40;

// The nearest divisor for hz; an exact half rounds down.
uint16_t DivisorFor(uint16_t hz) {
  const uint32_t d = kTimerInputHz / hz;
  return uint16_t(d + (hz / 2u < kTimerInputHz % hz ? 1 : 0));
}

}  // namespace

bool KernelRunning() { return Running; }

uint16_t CalibrateSpeed() {
  // The figure saturates instead of wrapping: a fast host must not come out
  // as a slow one.
  const uint32_t figure = Machine().CountTickLoop() / kSpeedLoopUnit * 10 + 20;
  return uint16_t(std::min<uint32_t>(figure, 0xFFFF));
}

void SyncSecond() {
  const TClockTime first = ReadClockTime();
  TClockTime now = first;
  while (now.Second == first.Second) now = ReadClockTime();
  LastClockStamp = ReadClockStamp(now);
  LastClockSecond = now.Second;
  ClockResync = false;
  SecondMs = 0;
  TicksThisSecond = 0;
}

void KernelInit(uint8_t mode, uint16_t hz) {
  if (Running) return;
  BindSwitchToThread();
  TMachine& m = Machine();
  m.Open();
  m.SetFaultLocator(&LocateStackFault);
  m.SetTimerDivisor(kStandardDivisor);
  SwitchMode = mode <= smForce ? mode : smPseudo;
  SpeedFigure = CalibrateSpeed();
  SyncSecond();
  StartTimeOfDay = MsOfDay(ReadClockTime());

  TInterruptsOff off;
  if (m.WindowsEnhanced()) {
    hz = kWindowsTimerHz;
    TimerDivisor = kWindowsDivisor;
  } else {
    if (hz == 0) hz = SpeedFigure;
    hz = std::clamp(hz, kMinTimerHz, kMaxTimerHz);
    TimerDivisor = DivisorFor(hz);
    m.SetTimerDivisor(TimerDivisor);
  }
  MainSwitchLock = 0;
  TimerHz = hz;
  ScanCount = 0;
  MainTicks = 0;
  TotalTicks = 0;
  SwitchDue = false;
  DueTickCounted = false;
  MessageCount = 0;
  SystemTable = new (std::nothrow) TSystemTable;
  NextIndex = 0;
  CurrentProcess = nullptr;
  const int32_t ring = SwitchMode == smReal ? int32_t(TimerHz) : kScanEntriesPerSpeed * int32_t(SpeedFigure);
  ScanTimesLen = std::clamp<int32_t>(ring, 1, kMaxScanTimesLen);
  ScanTimes = new (std::nothrow) int32_t[ScanTimesLen]();
  SliceTicks = uint16_t(MsToTicks(int16_t(5000 / TimerHz)));
  SliceCount = SliceTicks;
  LastTickByte = uint8_t(m.BiosTicks());

  for (int v = 0; v < kVectorCount; ++v) SavedVectors[v] = m.GetVector(TVector(v));
  SavedTimerHandler = SavedVectors[int(TVector::Timer)];
  m.SetVector(TVector::SoftTick, &TimerTick);
  m.SetVector(TVector::Yield, &YieldEntry);
  m.SetVector(TVector::Dispatch, &DispatchNextEntry);
  if (SwitchMode != smPseudo) {
    m.SetVector(TVector::Timer, &TimerTick);
    m.SetRetryHandler(&RetryTick);
  }
  Running = true;
}

void RestoreDosClock() {
  const TClockTime first = ReadClockTime();
  TClockTime now = first;
  while (now.Second == first.Second) {
    Sleep(1);
    now = ReadClockTime();
  }
  TClockDate date = ReadClockDate();
  int32_t ms = MsOfDay(ReadClockTime()) + 1000;
  // Past midnight the date moves on with the time.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    date = CivilFromDays(DaysFromCivil(date) + 1);
  }
  Machine().SetDosTime(TimeFromMs(ms), 0);
  Machine().SetDosDate(date);
}

void KernelDone() {
  if (!Running) return;
  if (CurrentProcess != nullptr) Panic("KernelDone called from a process: it would unmap the stack it runs on");
  RestoreDosClock();
  TMachine& m = Machine();
  TInterruptsOff off;
  m.SetTimerDivisor(kStandardDivisor);
  for (int v = 0; v < kVectorCount; ++v) m.SetVector(TVector(v), SavedVectors[v]);
  m.SetRetryHandler(nullptr);
  // No process runs from here on: a tone one of them left on would sound on.
  m.SpeakerOff();
  delete SystemTable;
  SystemTable = nullptr;
  delete[] ScanTimes;
  ScanTimes = nullptr;
  ReleaseDeferredStack();
  CurrentProcess = nullptr;
  Running = false;
}

}  // namespace quorin
