// Starting and stopping the kernel.
#include <algorithm>
#include <new>

#include "kernel/core/clock.h"
#include "kernel/core/dispatcher.h"
#include "kernel/core/load.h"
#include "kernel/core/message.h"
#include "kernel/core/system_table.h"
#include "kernel/core/trace_ring.h"
#include "kernel/fatal.h"
#include "kernel/load.h"
#include "kernel/machine/machine.h"
#include "kernel/machine/tick_decision.h"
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

namespace {

// How far into its second the real-time clock was at the start.
uint32_t StartMicrosecond = 0;

// The part of the real-time clock's second gone at the start, counted as
// the ticks it took at TimerHz: the kernel clock reads 0 at the start and
// passes its next second with the real-time clock's, and the time of day at
// the start is StartTimeOfDay to the millisecond.
void TakeClockPhase() {
  TicksThisSecond = int16_t(uint64_t(StartMicrosecond) * TimerHz / 1000000u);
  SecondMs = -(int32_t(TicksThisSecond) * 1000 / TimerHz);
  StartTimeOfDay -= SecondMs;
}

}  // namespace

void SyncSecond() {
  TClockTime now;
  uint32_t microsecond = 0;
  LastClockStamp = ReadClockStamp(now, microsecond);
  LastClockSecond = now.Second;
  StartTimeOfDay = MsOfDay(now);
  StartMicrosecond = microsecond;
  SecondMs = 0;
  TicksThisSecond = 0;
}

void KernelInit(uint8_t mode, uint16_t hz) {
  if (Running) return;
  BindSwitchToThread();
  TMachine& m = Machine();
  m.Open();
  m.SetFaultLocator(&LocateStackFault);
  SetMainFlowBase(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
  m.SetFlowBaseFinder(&RunningFlowBase);
  m.SetTimerDivisor(kStandardDivisor);
  SwitchMode = mode <= smForce ? mode : smPseudo;
  SpeedFigure = CalibrateSpeed();
  SyncSecond();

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
  TakeClockPhase();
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
  m.SetVector(TVector::Yield, TraceRecording ? &TracedYieldEntry : &YieldEntry);
  m.SetVector(TVector::Dispatch, &DispatchNextEntry);
  if (SwitchMode != smPseudo) {
    m.SetVector(TVector::Timer, &TimerTick);
    m.SetRetryHandler(&RetryTick);
  }
  m.SetFrameHook(&NoteTickFrame);
  Running = true;
}

void RestoreDosClock() {
  TClockTime time;
  uint32_t microsecond = 0;
  const int64_t stamp = ReadClockStamp(time, microsecond);
  // The date first: setting it keeps the DOS time's whole seconds only.
  Machine().SetDosDate(CivilFromDays(int32_t(stamp / 86400)));
  Machine().SetDosTime(time, uint8_t(microsecond / 10000));
}

void KernelDone() {
  if (!Running) return;
  if (CurrentProcess != nullptr) Panic("KernelDone called from a process: it would unmap the stack it runs on");
  TMachine& m = Machine();
  {
    TInterruptsOff off;
    m.SetTimerDivisor(kStandardDivisor);
    for (int v = 0; v < kVectorCount; ++v) m.SetVector(TVector(v), SavedVectors[v]);
    m.SetRetryHandler(nullptr);
    m.SetFrameHook(nullptr);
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
  // Last, with the timer at the standard rate again and a tick held meanwhile
  // taken: from here on every tick advances the DOS clock by its true length.
  RestoreDosClock();
}

}  // namespace quorin
