// The kernel on the POSIX machine: real ticks from the interval timer. The
// tolerances hold on a loaded 2-core machine: never early, generously late.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "kernel/core/clock.h"
#include "kernel/core/dispatcher.h"
#include "kernel/kernel.h"
#include "kernel/machine/machine_posix.h"
#include "kernel/machine/machine_sim.h"

namespace quorin::test {
namespace {

int64_t MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Work in the program's own code (a tick landing in a library never
// switches), long enough to span many ticks but checking the clock often.
void SpinOwnCodeFor(int64_t ms) {
  const int64_t end = MonotonicMs() + ms;
  volatile uint64_t sink = 0;
  while (MonotonicMs() < end)
    for (int i = 0; i < 20000; ++i) sink = sink + uint64_t(i);
}

class PosixKernel : public ::testing::Test {
 protected:
  void SetUp() override { UseMachine(PosixMachine()); }
  void TearDown() override { KernelDone(); }
  // Lets ticks come while the UI context has nothing to do.
  static void IdleUntil(const std::atomic<bool>& done, int64_t timeoutMs) {
    const int64_t end = MonotonicMs() + timeoutMs;
    while (!done.load() && MonotonicMs() < end) {
      KernelIdle();
      KernelHalt(-1);
    }
  }
};

std::atomic<int> PoliteRuns{0};
std::atomic<int> PoliteRunsDuringSpin{0};
std::atomic<bool> SpinDone{false};

void Polite() {
  for (;;) {
    ++PoliteRuns;
    Yield();
  }
}

// Spins 200 ms without yielding, counting how often the higher-priority
// polite process ran meanwhile.
void SpinsOnce() {
  const int before = PoliteRuns.load();
  SpinOwnCodeFor(200);
  PoliteRunsDuringSpin = PoliteRuns.load() - before;
  SpinDone = true;
  for (;;) Yield();
}

TEST_F(PosixKernel, NeverYieldingProcessIsPreemptedInRealAndForceModesOnly) {
  const struct {
    uint16_t Mode;
    bool WantPreempted;
  } cases[] = {{smPseudo, false}, {smReal, true}, {smForce, true}};
  for (const auto& c : cases) {
    KernelInit(uint8_t(c.Mode), 100);
    PoliteRuns = 0;
    PoliteRunsDuringSpin = 0;
    SpinDone = false;
    StartProcess(NewProcess<TProcess>("Polite", true, 100, 500, 0, BytesToParas(4096), &Polite, nullptr));
    StartProcess(NewProcess<TProcess>("Spinner", true, 200, 500, 0, BytesToParas(4096), &SpinsOnce, nullptr));
    while (!SpinDone.load()) Yield();
    if (c.WantPreempted)
      EXPECT_GT(PoliteRunsDuringSpin.load(), 3) << "mode " << c.Mode;  // about 20 ticks passed
    else
      EXPECT_EQ(PoliteRunsDuringSpin.load(), 0) << "mode " << c.Mode;
    KernelDone();
  }
}

std::atomic<int32_t> HogStartMs{0};

void Hog() {
  HogStartMs = NowMs();
  SpinOwnCodeFor(5000);
  for (;;) Yield();
}

TEST_F(PosixKernel, NeverYieldingProcessIsPunishedAfterAboutItsTimeLimit) {
  KernelInit(smReal, 100);
  TProcess* hog = NewProcess<TProcess>("Hog", true, 10, 100, 0, BytesToParas(4096), &Hog, nullptr);
  ASSERT_EQ(StartProcess(hog), krOk);
  const int64_t end = MonotonicMs() + 3000;
  bool punished = false;
  while (!punished && MonotonicMs() < end) {
    {
      TSwitchLocked locked;
      punished = hog->Priority == kPunishedPriority;
    }
    if (!punished) SpinOwnCodeFor(1);
  }
  ASSERT_TRUE(punished);
  const int32_t took = NowMs() - HogStartMs.load();
  EXPECT_GE(took, 100);  // 10 counted ticks at least
  EXPECT_LT(took, 1500);
  EXPECT_EQ(SystemTable->At(SystemTable->Count() - 1), hog);
}

std::atomic<int> StackBodiesDone{0};

// Spins in its own code with a shallow stack while ticks come.
void ShallowSpinner() {
  SpinOwnCodeFor(60);
  ++StackBodiesDone;
  for (;;) Yield();
}

// The same with interrupts off: the ticks are held, their signal frames
// laid on the stack all the same.
void HeldSpinner() {
  {
    TInterruptsOff off;
    SpinOwnCodeFor(60);
  }
  ++StackBodiesDone;
  for (;;) Yield();
}

// Spins with nearly all of the stack it asked for in use.
[[gnu::noinline]] void SpinDeep(uint32_t bytes) {
  volatile char* block = static_cast<volatile char*>(__builtin_alloca(bytes));
  for (uint32_t i = 0; i < bytes; i += 64) block[i] = char(i);
  SpinOwnCodeFor(60);
  block[0] = block[bytes - 1];
}

void DeepSpinner() {
  SpinDeep(uint32_t(GetCurrentProcess()->StackSize) * kStackScale - 256);
  ++StackBodiesDone;
  for (;;) Yield();
}

// The frames a tick lays below the stack pointer it interrupts are the
// kernel's, not the body's: a process spinning in shallow code keeps nearly
// all its stack free however many ticks land in it (held or taken), while
// one that uses all it asked for shows about nothing left, and an unstarted
// one all.
TEST_F(PosixKernel, StackFreeChargesTheBodyNotTheTicksThatLandInIt) {
  KernelInit(smReal, 1000);
  StackBodiesDone = 0;
  const uint16_t paras = BytesToParas(600);  // 608 bytes asked
  TProcess* fresh = NewProcess<TProcess>("Fresh", false, 100, 500, 0, paras, &ShallowSpinner, nullptr);
  TProcess* shallow = NewProcess<TProcess>("Shallow", true, 100, 500, 0, paras, &ShallowSpinner, nullptr);
  TProcess* held = NewProcess<TProcess>("Held", true, 100, 500, 0, paras, &HeldSpinner, nullptr);
  TProcess* deep = NewProcess<TProcess>("Deep", true, 100, 500, 0, paras, &DeepSpinner, nullptr);
  ASSERT_EQ(StartProcess(fresh), krOk);
  ASSERT_EQ(StartProcess(shallow), krOk);
  ASSERT_EQ(StartProcess(held), krOk);
  ASSERT_EQ(StartProcess(deep), krOk);
  const int64_t end = MonotonicMs() + 5000;
  while (StackBodiesDone.load() < 3 && MonotonicMs() < end) Yield();
  ASSERT_EQ(StackBodiesDone.load(), 3);
  TSwitchLocked locked;
  ASSERT_NE(shallow->Stack.TickSp(), nullptr) << "no tick landed in the shallow spinner";
  ASSERT_NE(held->Stack.TickSp(), nullptr) << "no tick landed in the spinner with interrupts off";
  ASSERT_NE(deep->Stack.TickSp(), nullptr) << "no tick landed in the deep spinner";
  // Charged with a tick's frames, either spinner would show 0. Spinning
  // they use a few hundred bytes; a tick that lands in the yield's runtime
  // calls (several times larger under the sanitizer) counts those too.
  EXPECT_EQ(StackFree(fresh), 608u);
  EXPECT_GT(StackFree(shallow), 608u / 4);
  EXPECT_LT(StackFree(shallow), 608u);
  EXPECT_GT(StackFree(held), 608u / 4);
  EXPECT_LE(StackFree(deep), 608u / 8);
}

// Nanoseconds this thread has waited for a processor while ready to run
// (the scheduler's own account), or 0 where the system does not tell.
int64_t WaitedForProcessorNs() {
  FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
  if (f == nullptr) return 0;
  unsigned long long ran = 0, waited = 0;
  const bool read = std::fscanf(f, "%llu %llu", &ran, &waited) == 2;
  std::fclose(f);
  return read ? int64_t(waited) : 0;
}

// Milliseconds since local midnight on the host's real-time clock.
int64_t LocalMsOfDay() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  tm local{};
  localtime_r(&t.tv_sec, &local);
  const int64_t ms = (int64_t(t.tv_sec) + local.tm_gmtoff) * 1000 + t.tv_nsec / 1000000;
  return (ms % 86400000 + 86400000) % 86400000;
}

// The kernel clock counts the milliseconds since the second of the
// real-time clock it started at, and stays within two ticks of it. The one
// allowance is for the host: a tick falls due while the program waits for a
// processor, and a reading taken after such a wait finds the clock behind
// by up to its length. The scheduler reports those waits; behind by more
// than they explain, or ahead at all, is the kernel's fault.
TEST_F(PosixKernel, KernelClockStaysWithinTwoTicksOfTheRealTimeClock) {
  constexpr int64_t kTickNs = 10'000'000;  // 100 Hz
  int64_t lastWaited = WaitedForProcessorNs();
  KernelInit(smReal, 100);
  const int64_t start = MonotonicMs();
  int64_t worstBehind = 0, worstAhead = 0, excusedMs = 0;
  while (MonotonicMs() - start < 5000) {
    KernelIdle();
    KernelHalt(-1);
    const int64_t sinceStart = ((LocalMsOfDay() - GetStartTime()) % 86400000 + 86400000) % 86400000;
    const int64_t drift = int64_t(NowMs()) - sinceStart;
    const int64_t waited = WaitedForProcessorNs();
    excusedMs += (waited - lastWaited) / kTickNs * (kTickNs / 1'000'000);
    lastWaited = waited;
    worstAhead = std::max(worstAhead, drift);
    worstBehind = std::max(worstBehind, -drift - excusedMs);
  }
  EXPECT_LE(worstAhead, 20) << "ms ahead at worst";
  EXPECT_LE(worstBehind, 20) << "ms behind at worst, beyond " << excusedMs
                             << " ms of ticks the host's scheduling can have lost";
}

// The kernel clock against the real-time clock in milliseconds, at its best
// over spanMs of idling: readings taken right after a tick show the clock's
// own error, later ones the host's lateness too.
int64_t BestClockOffsetMs(int64_t spanMs) {
  int64_t best = INT64_MIN;
  for (const int64_t end = MonotonicMs() + spanMs; MonotonicMs() < end;) {
    KernelIdle();
    KernelHalt(-1);
    const int64_t sinceStart = ((LocalMsOfDay() - GetStartTime()) % 86400000 + 86400000) % 86400000;
    best = std::max(best, int64_t(NowMs()) - sinceStart);
  }
  return best;
}

// The program does not run for 50 ms at 1000 Hz (the timer's signal held
// back, as while the host runs others): the timer reports the ticks it
// could not deliver, and the kernel clock is within two ticks of the
// real-time clock at once and at the next second.
TEST_F(PosixKernel, AfterTheProgramStoodStillTheClockIsWithinTwoTicksByTheNextSecond) {
  KernelInit(smReal, 1000);
  EXPECT_LE(std::abs(BestClockOffsetMs(1200)), 2) << "before the stand-still";
  sigset_t tick;
  sigemptyset(&tick);
  sigaddset(&tick, ThePosixMachine().TimerSignal());
  pthread_sigmask(SIG_BLOCK, &tick, nullptr);
  const timespec pause{0, 50'000'000};
  nanosleep(&pause, nullptr);
  pthread_sigmask(SIG_UNBLOCK, &tick, nullptr);
  EXPECT_LE(std::abs(BestClockOffsetMs(100)), 2) << "just after";
  for (const int64_t stamp = LastClockStamp; LastClockStamp == stamp;) {
    KernelIdle();
    KernelHalt(-1);
  }
  EXPECT_LE(std::abs(BestClockOffsetMs(200)), 2) << "after the next second";
}

TEST_F(PosixKernel, KernelDoneLeavesTheStandardRateAndTheOriginalVectors) {
  TMachine& m = Machine();
  m.Open();
  THandler before[kVectorCount];
  for (int v = 0; v < kVectorCount; ++v) before[v] = m.GetVector(TVector(v));
  KernelInit(smForce, 1000);
  EXPECT_EQ(m.TimerDivisor(), 1193);
  EXPECT_EQ(m.GetVector(TVector::Timer), &TimerTick);
  const uint32_t ticks = m.BiosTicks();
  const int64_t start = MonotonicMs();
  while (MonotonicMs() - start < 100) KernelHalt(-1);
  EXPECT_GT(m.BiosTicks() - ticks, 40u);  // the BIOS count follows the kernel's rate
  m.SpeakerOn(35);                        // a tone some process left on
  KernelDone();
  EXPECT_EQ(m.SpeakerTone(), 0);
  EXPECT_EQ(m.TimerDivisor(), kStandardDivisor);
  for (int v = 0; v < kVectorCount; ++v) EXPECT_EQ(m.GetVector(TVector(v)), before[v]) << v;
}

std::atomic<int> Ended{0};

void SleepsThenDeletesItself() {
  Sleep(int16_t(10 + (reinterpret_cast<uintptr_t>(GetParam()) % 50)));
  ++Ended;
  CurrentProcess->Delete();
}

// Starts count sleepers and waits until all have deleted themselves.
void RunSleepers(int count) {
  Ended = 0;
  for (uintptr_t i = 0; i < uintptr_t(count); ++i) {
    TSwitchLocked locked;
    const std::string name = "Sleeper # " + std::to_string(i + 1);
    TProcess* p = NewProcess<TProcess>(name.c_str(), true, int16_t(i % 7), 100, 0, BytesToParas(256),
                                       &SleepsThenDeletesItself, reinterpret_cast<void*>(i));
    ASSERT_NE(p, nullptr) << i;
    ASSERT_EQ(StartProcess(p), krOk);
  }
  const int64_t end = MonotonicMs() + 10000;
  while (MonotonicMs() < end && (Ended.load() < count || SystemTable->Count() > 0)) {
    KernelIdle();
    KernelHalt(-1);
  }
  EXPECT_EQ(Ended.load(), count);
  EXPECT_EQ(SystemTable->Count(), 0);
  KernelIdle();  // the last stack goes with the switch back here
}

TEST_F(PosixKernel, FullTableOfSleepersThatDeleteThemselvesAllEndAndTheHeapComesBack) {
  KernelInit(smReal, 1000);
  // A first full round fills the allocator's per-thread cache with the sizes
  // and the number at once that the records use: the figures count cached
  // blocks as in use, and a smaller round left the cache short by a block
  // when a loaded host let more sleepers overlap in the measured round.
  RunSleepers(kSystemTableLimit);
  const uint32_t heapBefore = Machine().HeapFree();
  const std::size_t stacksBefore = StackBytesInUse();
  RunSleepers(kSystemTableLimit);
  EXPECT_EQ(StackBytesInUse(), stacksBefore);
  EXPECT_EQ(Machine().HeapFree(), heapBefore);
}

std::atomic<int> Spins{0};

void Spinner() {
  for (;;) {
    ++Spins;
    SpinOwnCodeFor(1);
  }
}

TEST_F(PosixKernel, TickLandingInTheIdleHaltSwitchesToProcesses) {
  KernelInit(smReal, 100);
  StartProcess(NewProcess<TProcess>("Spinner", true, 10, 500, 0, BytesToParas(4096), &Spinner, nullptr));
  Spins = 0;
  const int64_t start = MonotonicMs();
  while (MonotonicMs() - start < 300) KernelHalt(-1);  // the UI context never yields
  EXPECT_GT(Spins.load(), 0);
}

TEST_F(PosixKernel, HaltReturnsWhenTheDescriptorIsReadable) {
  KernelInit(smReal, 20);  // 50 ms ticks
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  const int64_t start = MonotonicMs();
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(KernelHalt(fds[0]));
  EXPECT_LT(MonotonicMs() - start, 200);  // ten ticks would take 500 ms
  close(fds[0]);
  close(fds[1]);
}

// The halt's answer is what the idle loop goes by to leave the terminal
// unread: it must say true for everything a read would have to see (data,
// a hang-up) and false when only the tick ended it.
TEST_F(PosixKernel, HaltTellsWhetherTheDescriptorWokeIt) {
  KernelInit(smReal, 100);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(KernelHalt(fds[0]));  // nothing written: the tick ends it
  EXPECT_FALSE(KernelHalt(-1));
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_TRUE(KernelHalt(fds[0]));
  char c;
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  EXPECT_FALSE(KernelHalt(fds[0]));
  close(fds[1]);  // the writer gone: a hang-up
  EXPECT_TRUE(KernelHalt(fds[0]));
  close(fds[0]);
}

std::atomic<int> RuntimeRounds{0};
std::atomic<int> TemporariesEnded{0};
std::atomic<bool> Finish{false};

// Works through the C and C++ runtime (heap, formatting) without yielding:
// ticks land in it all the time and must never switch inside it. Ends
// itself when told (a body deleted from outside leaks what it holds).
void RuntimeUser() {
  while (!Finish.load()) {
    std::string text;
    for (int i = 0; i < 50; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "%s %d %f\n", GetCurrentName(), i, i * 0.5);
      text += line;
    }
    auto* block = new char[1 + text.size() % 4096];
    block[0] = text[0];
    delete[] block;
    ++RuntimeRounds;
  }
  CurrentProcess->Delete();
}

void Temporary() {
  Sleep(2);
  ++TemporariesEnded;
  CurrentProcess->Delete();
}

// Keeps making short-lived processes that delete themselves.
void Maker() {
  for (int n = 1; !Finish.load(); ++n) {
    const std::string name = "Temp # " + std::to_string(n);
    TProcess* p = nullptr;
    {
      TSwitchLocked locked;
      p = NewProcess<TProcess>(name.c_str(), true, 50, 100, 0, BytesToParas(1024), &Temporary, nullptr);
      if (p != nullptr && StartProcess(p) != krOk) {
        delete p;
        p = nullptr;
      }
    }
    Sleep(3);
  }
  CurrentProcess->Delete();
}

TEST_F(PosixKernel, ProcessesUsingTheRuntimeUnderFastTicksRunCleanly) {
  KernelInit(smForce, 1000);
  Finish = false;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "Runtime # " + std::to_string(i + 1);
    StartProcess(NewProcess<TProcess>(name.c_str(), true, int16_t(100 + i % 2), 500, 0, BytesToParas(4096),
                                      &RuntimeUser, nullptr));
  }
  StartProcess(NewProcess<TProcess>("Maker", true, 10, 500, 0, BytesToParas(4096), &Maker, nullptr));
  const int64_t start = MonotonicMs();
  while (MonotonicMs() - start < 1500) {
    KernelIdle();
    KernelHalt(-1);
  }
  Finish = true;
  while (SystemTable->Count() > 0 && MonotonicMs() - start < 5000) {
    KernelIdle();
    KernelHalt(-1);
  }
  EXPECT_EQ(SystemTable->Count(), 0);
  EXPECT_GT(RuntimeRounds.load(), 10);
  EXPECT_GT(TemporariesEnded.load(), 10);
}

TEST_F(PosixKernel, HandlerPathLiesInTheSwitchSectionAndTheCodeMapKnowsTheRuntime) {
  TPosixMachine& m = ThePosixMachine();
  m.Open();
  const void* code[32];
  const int n = TPosixMachine::HandlerPathCode(code, 32);
  ASSERT_GT(n, 10);
  for (int i = 0; i < n; ++i) EXPECT_TRUE(m.CodeMap().HandlerCode(uintptr_t(code[i]))) << "entry " << i;
  const TCodeMap& map = m.CodeMap();
  EXPECT_TRUE(map.OwnCode(uintptr_t(&MonotonicMs)));
  EXPECT_FALSE(map.HandlerCode(uintptr_t(&MonotonicMs)));
  // The runtime's bodies of the listed routines have frame rules; the
  // allocator and stdio have none and lie outside own code.
  void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
  void* libm = dlopen("libm.so.6", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(libc, nullptr);
  ASSERT_NE(libm, nullptr);
  for (const char* name : {"memset", "memcpy", "strlen", "memcmp"})
    EXPECT_NE(map.RuleFor(uintptr_t(dlsym(libc, name))), nullptr) << name;
  for (const char* name : {"sin", "exp", "pow", "sqrt"})
    EXPECT_NE(map.RuleFor(uintptr_t(dlsym(libm, name))), nullptr) << name;
  for (const char* name : {"malloc", "fprintf", "fwrite", "pthread_mutex_lock"}) {
    const auto a = uintptr_t(dlsym(RTLD_DEFAULT, name));
    EXPECT_EQ(map.RuleFor(a), nullptr) << name;
    EXPECT_FALSE(map.OwnCode(a)) << name;
  }
  dlclose(libc);
  dlclose(libm);
}

// Where a tick would find a loop that spends its time in one routine:
// sampled at 20 kHz by a timer of its own.
std::atomic<int> SafeSamples{0};
std::atomic<int> Samples{0};
void SamplePlace(int, siginfo_t*, void* context) {
  ++Samples;
  if (ThePosixMachine().PlaceOf(context) == TFlowPlace::Safe) ++SafeSamples;
}

volatile double MathsIn = 0.5;
volatile double MathsOut = 0;
volatile float MathsInF = 0.5f;
char MemoryBlock[1 << 16];
void* (*volatile FillRoutine)(void*, int, std::size_t) = &std::memset;
void LoopExp() { MathsOut = MathsOut + std::exp(MathsIn); }
void LoopPow() { MathsOut = MathsOut + std::pow(MathsIn + 1.0, 0.37); }
void LoopAtan2() { MathsOut = MathsOut + std::atan2(MathsIn, 1.7); }
void LoopLog10() { MathsOut = MathsOut + std::log10(MathsIn + 2.0); }
void LoopTanf() { MathsOut = MathsOut + double(tanf(MathsInF)); }
void LoopSincos() {
  double s = 0;
  double c = 0;
  sincos(MathsIn, &s, &c);
  MathsOut = MathsOut + s + c;
}
void LoopMemset() { FillRoutine(MemoryBlock, 1, sizeof MemoryBlock); }

TEST_F(PosixKernel, TickInAMathsOrMemoryRoutineCalledFromOwnCodeFindsItSafeMostOfTheTime) {
  ThePosixMachine().Open();
  struct sigaction sample {}, previous{};
  sample.sa_sigaction = &SamplePlace;
  sample.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sample.sa_mask);
  ASSERT_EQ(sigaction(SIGPROF, &sample, &previous), 0);
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGPROF;
  event._sigev_un._tid = gettid();
  timer_t timer{};
  ASSERT_EQ(timer_create(CLOCK_MONOTONIC, &event, &timer), 0);
  const struct {
    const char* Name;
    void (*Step)();
  } cases[] = {{"exp", &LoopExp},     {"pow", &LoopPow},       {"atan2", &LoopAtan2}, {"log10", &LoopLog10},
               {"tanf", &LoopTanf},   {"sincos", &LoopSincos}, {"memset", &LoopMemset}};
  for (const auto& c : cases) {
    Samples = 0;
    SafeSamples = 0;
    const itimerspec every{{0, 50000}, {0, 50000}};
    timer_settime(timer, 0, &every, nullptr);
    const int64_t end = MonotonicMs() + 150;
    while (MonotonicMs() < end)
      for (int i = 0; i < 1000; ++i) c.Step();
    const itimerspec stop{};
    timer_settime(timer, 0, &stop, nullptr);
    const double safe = double(SafeSamples.load()) / std::max(1, Samples.load());
    std::printf("%-8s safe in %.0f %% of %d samples\n", c.Name, safe * 100, Samples.load());
    ASSERT_GT(Samples.load(), 100) << c.Name;
    EXPECT_GT(safe, 0.8) << c.Name;
  }
  timer_delete(timer);
  sigaction(SIGPROF, &previous, nullptr);
}

std::atomic<int> QuickRuns{0};
std::atomic<int> QuickRunsInHandler{-1};
std::atomic<bool> HandlerDone{false};

void Quick() {
  for (;;) {
    ++QuickRuns;
    Sleep(10);
  }
}

void SpinningHandler(int) {
  const int before = QuickRuns.load();
  SpinOwnCodeFor(100);
  QuickRunsInHandler = QuickRuns.load() - before;
}

void RaisesASignal() {
  raise(SIGUSR1);
  HandlerDone = true;
  for (;;) Yield();
}

TEST_F(PosixKernel, FlowInsideAnotherSignalHandlerIsNeverSwitchedAway) {
  struct sigaction spin {}, previous{};
  spin.sa_handler = &SpinningHandler;
  sigemptyset(&spin.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &spin, &previous), 0);
  KernelInit(smReal, 100);
  QuickRunsInHandler = -1;
  HandlerDone = false;
  StartProcess(NewProcess<TProcess>("Quick", true, 5, 500, 0, BytesToParas(4096), &Quick, nullptr));
  StartProcess(NewProcess<TProcess>("Raiser", true, 10, 500, 0, BytesToParas(4096), &RaisesASignal, nullptr));
  const int64_t end = MonotonicMs() + 3000;
  while (!HandlerDone.load() && MonotonicMs() < end) {
    KernelIdle();
    KernelHalt(-1);
  }
  ASSERT_TRUE(HandlerDone.load());
  // Ten ticks woke Quick while the handler spun: none may switch to it.
  EXPECT_EQ(QuickRunsInHandler.load(), 0);
  EXPECT_GT(QuickRuns.load(), 0);
  KernelDone();
  sigaction(SIGUSR1, &previous, nullptr);
}

std::atomic<int> MaskSleeperWakes{0};

void MaskSleeper() {
  for (;;) {
    Sleep(100);
    ++MaskSleeperWakes;
  }
}

// Blocks SIGUSR1 for itself, then never gives up the processor.
void BlocksASignalAndSpins() {
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, nullptr);
  SpinOwnCodeFor(5000);
  for (;;) Yield();
}

TEST_F(PosixKernel, FlowThatBlocksASignalItselfIsStillPreemptedAndPunished) {
  KernelInit(smForce, 1000);
  MaskSleeperWakes = 0;
  StartProcess(NewProcess<TProcess>("Sleeper", true, 10, 500, 0, BytesToParas(4096), &MaskSleeper, nullptr));
  TProcess* hog = NewProcess<TProcess>("Masked", true, 200, 100, 0, BytesToParas(4096), &BlocksASignalAndSpins, nullptr);
  StartProcess(hog);
  int uiTurns = 0;
  const int64_t end = MonotonicMs() + 1000;
  while (MonotonicMs() < end) {
    KernelIdle();
    KernelHalt(-1);
    ++uiTurns;
  }
  EXPECT_GE(MaskSleeperWakes.load(), 5) << "about 9 on time";
  EXPECT_GT(uiTurns, 20) << "the UI context gets its turns";
  EXPECT_EQ(hog->Priority, kPunishedPriority) << "punished after 100 counted ticks";
  KernelDone();
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_UNBLOCK, &usr1, nullptr);  // the mask is the thread's
}

// An object that takes 50 ms to build, in own code, reached for the first
// time by two processes: through a local static and through std::call_once.
std::atomic<int> Builds{0};
struct TSlowToBuild {
  TSlowToBuild() {
    SpinOwnCodeFor(50);
    ++Builds;
  }
};
const void* ThroughALocalStatic() {
  static TSlowToBuild object;
  return &object;
}
std::once_flag* OnceFlag = nullptr;
TSlowToBuild* OnceObject = nullptr;
const void* ThroughCallOnce() {
  std::call_once(*OnceFlag, [] { OnceObject = new TSlowToBuild; });
  return OnceObject;
}

const void* (*volatile FirstUse)() = nullptr;
const void* Seen[2] = {};
std::atomic<int> UsersDone{0};

// The second (higher priority) comes 10 ms after the first began to build.
void RacesToTheObject() {
  const auto i = reinterpret_cast<intptr_t>(GetParam());
  if (i == 1) Sleep(10);
  Seen[i] = FirstUse();
  ++UsersDone;
  for (;;) Yield();
}

TEST_F(PosixKernel, TwoProcessesRacingToAnInitialisationBothGetTheOneObject) {
  const struct {
    const char* Name;
    const void* (*Use)();
  } cases[] = {{"local static", &ThroughALocalStatic}, {"std::call_once", &ThroughCallOnce}};
  alarm(30);  // a flow waiting on its own thread would hang the test
  for (const auto& c : cases) {
    std::once_flag flag;
    OnceFlag = &flag;
    FirstUse = c.Use;
    Builds = 0;
    UsersDone = 0;
    Seen[0] = Seen[1] = nullptr;
    KernelInit(smForce, 1000);
    StartProcess(NewProcess<TProcess>("Second", true, 100, 500, 0, BytesToParas(4096), &RacesToTheObject,
                                      reinterpret_cast<void*>(intptr_t(1))));
    StartProcess(NewProcess<TProcess>("First", true, 200, 500, 0, BytesToParas(4096), &RacesToTheObject,
                                      reinterpret_cast<void*>(intptr_t(0))));
    const int64_t end = MonotonicMs() + 3000;
    while (UsersDone.load() < 2 && MonotonicMs() < end) {
      KernelIdle();
      KernelHalt(-1);
    }
    EXPECT_EQ(UsersDone.load(), 2) << c.Name;
    EXPECT_EQ(Builds.load(), 1) << c.Name;
    EXPECT_NE(Seen[0], nullptr) << c.Name;
    EXPECT_EQ(Seen[0], Seen[1]) << c.Name;
    KernelDone();
    delete OnceObject;
    OnceObject = nullptr;
  }
  alarm(0);
}

// A hog looping in a plugin's code, 200 ms a call, beside a sleeper that
// wakes every 100 ms and records how late.
void (*volatile PluginLoop)(int) = nullptr;
std::atomic<int> PluginSleeperWakes{0};
std::atomic<int64_t> PluginWorstLateMs{0};

void PluginHog() {
  for (;;) PluginLoop(200);
}

void PluginSleeper() {
  for (;;) {
    const int64_t before = MonotonicMs();
    Sleep(100);
    PluginWorstLateMs = std::max(PluginWorstLateMs.load(), MonotonicMs() - before - 100);
    ++PluginSleeperWakes;
  }
}

TEST_F(PosixKernel, LoopInAPluginDeclaredOwnCodeIsPreemptedLikeTheExecutables) {
  void* plugin = dlopen(QUORIN_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(plugin, nullptr) << dlerror();
  PluginLoop = reinterpret_cast<void (*)(int)>(dlsym(plugin, "PluginSpin"));
  ASSERT_NE(PluginLoop, nullptr);
  EXPECT_FALSE(DeclareOwnModule(reinterpret_cast<const void*>(uintptr_t(0x10))));
  ASSERT_TRUE(DeclareOwnModule(reinterpret_cast<const void*>(PluginLoop)));
  KernelInit(smForce, 1000);
  PluginSleeperWakes = 0;
  PluginWorstLateMs = 0;
  StartProcess(NewProcess<TProcess>("Sleeper", true, 10, 500, 0, BytesToParas(4096), &PluginSleeper, nullptr));
  StartProcess(NewProcess<TProcess>("Plugin", true, 200, 500, 0, BytesToParas(4096), &PluginHog, nullptr));
  const int64_t end = MonotonicMs() + 1500;
  while (MonotonicMs() < end) {
    KernelIdle();
    KernelHalt(-1);
  }
  KernelDone();
  std::printf("wake-ups %d, worst %lld ms late\n", PluginSleeperWakes.load(),
              static_cast<long long>(PluginWorstLateMs.load()));
  EXPECT_GE(PluginSleeperWakes.load(), 10);  // 14 on time
  // Undeclared, the loop is foreign and the sleeper waits for its 200 ms call.
  EXPECT_LE(PluginWorstLateMs.load(), 40);
}

TEST(StaticRuntime, ProgramWithTheCxxRuntimeLinkedInIsRefusedAtStart) {
  FILE* child = popen(QUORIN_STATIC_RUNTIME_PROGRAM " 2>&1", "r");
  ASSERT_NE(child, nullptr);
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, child) != nullptr) out += buffer;
  const int status = pclose(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(out.find("link the C and C++ runtimes as shared libraries"), std::string::npos) << out;
}

// Waits ms of real time; the timer's signals cut the sleep short.
void WaitRealTime(int64_t ms) {
  const int64_t end = MonotonicMs() + ms;
  while (MonotonicMs() < end) {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

TEST_F(PosixKernel, EachMachineCountsOnlyTheTicksOfItsOwnTimer) {
  KernelInit(smReal, 100);
  WaitRealTime(50);
  KernelDone();
  TSimMachine sim;
  UseMachine(sim);
  const uint32_t simTicks = sim.BiosTicks();
  const uint32_t posixTicks = PosixMachine().BiosTicks();
  WaitRealTime(300);  // the POSIX timer runs on at the standard rate
  EXPECT_EQ(sim.BiosTicks(), simTicks);
  EXPECT_GT(PosixMachine().BiosTicks(), posixTicks);
  UseMachine(PosixMachine());
}

TEST_F(PosixKernel, TimerSignalsFromAnyoneButTheMachinesTimersAreIgnored) {
  KernelInit(smReal, 100);
  const int signal = ThePosixMachine().TimerSignal();
  const uint32_t bios = Machine().BiosTicks();
  const int64_t start = MonotonicMs();
  const int32_t startNow = NowMs();
  const pid_t parent = getpid();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Paced, so that they come while the processes run (a burst queued at
    // once has its own test).
    for (int i = 0; i < 2500; ++i) {
      sigqueue(parent, signal, sigval{});
      kill(parent, signal);
      usleep(100);
    }
    _exit(0);
  }
  // A signal that claims to come from a timer, with a value that is not the
  // machine's.
  for (int i = 0; i < 1000; ++i) {
    siginfo_t forged{};
    forged.si_signo = signal;
    forged.si_code = SI_TIMER;
    forged.si_value.sival_ptr = &forged;
    syscall(SYS_rt_tgsigqueueinfo, parent, gettid(), signal, &forged);
  }
  int status = 0;
  waitpid(child, &status, 0);
  while (MonotonicMs() - start < 1000) {
    KernelIdle();
    KernelHalt(-1);
  }
  const int64_t elapsed = MonotonicMs() - start;
  EXPECT_LE(int64_t(Machine().BiosTicks() - bios), elapsed / 10 + 10);
  EXPECT_LE(int64_t(NowMs() - startNow) - elapsed, 30) << "the kernel clock ran ahead";
}

// A flood of the timer's signal number queued by another process.
std::atomic<bool> FloodQueued{false};
std::atomic<bool> FloodTaken{false};
std::atomic<int> SleeperWakes{0};
std::atomic<int> WakesWithTheTimerBlocked{0};
std::atomic<uint64_t> HogSteps{0};

bool TimerSignalBlocked() {
  sigset_t now;
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, ThePosixMachine().TimerSignal()) == 1;
}

// Opens the signal the UI context held while the flood was queued: every
// queued signal is taken here, on this process's small stack. Then sleeps
// for good.
void TakesTheFlood() {
  while (!FloodQueued.load()) Yield();
  sigset_t timer;
  sigemptyset(&timer);
  sigaddset(&timer, ThePosixMachine().TimerSignal());
  pthread_sigmask(SIG_UNBLOCK, &timer, nullptr);
  FloodTaken = true;
  for (;;) Sleep(0);
}

// Woken by ticks while the hog below holds the processor: each wake is a
// switch from the tick's handler into a flow outside any handler.
void SleepsAndChecksTheMask() {
  for (;;) {
    Sleep(10);
    ++SleeperWakes;
    if (TimerSignalBlocked()) ++WakesWithTheTimerBlocked;
  }
}

void HogsOwnCode() {
  for (;;) {
    SpinOwnCodeFor(1);
    ++HogSteps;
  }
}

// Thousands queued at once and more sent while the processes run: each
// signal is taken after the one before has returned (before, they nested a
// frame each and overflowed the stack), forged ticks count for nothing, and
// pre-emption works on, every switched-to flow running with the signal open.
TEST_F(PosixKernel, AFloodOfQueuedTimerSignalsFromAnotherProcessIsTakenOneByOne) {
  KernelInit(smReal, 100);
  const int signal = ThePosixMachine().TimerSignal();
  FloodQueued = false;
  FloodTaken = false;
  SleeperWakes = 0;
  WakesWithTheTimerBlocked = 0;
  HogSteps = 0;
  StartProcess(NewProcess<TProcess>("Taker", true, 1, 500, 0, BytesToParas(4096), &TakesTheFlood, nullptr));
  StartProcess(NewProcess<TProcess>("Sleeper", true, 2, 500, 0, BytesToParas(4096), &SleepsAndChecksTheMask, nullptr));
  StartProcess(NewProcess<TProcess>("Hog", true, 10, 500, 0, BytesToParas(4096), &HogsOwnCode, nullptr));
  Yield();
  sigset_t timer, previous;
  sigemptyset(&timer);
  sigaddset(&timer, signal);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &timer, &previous), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  constexpr int kBurst = 3000;
  constexpr int kLaterRounds = 200;
  constexpr int kLaterRound = 20;
  const pid_t parent = getpid();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int queued = 0;
    for (int i = 0; i < kBurst; ++i) queued += sigqueue(parent, signal, sigval{}) == 0;
    const char count = queued == kBurst ? 'y' : 'n';
    [[maybe_unused]] const ssize_t n = write(ready[1], &count, 1);
    for (int round = 0; round < kLaterRounds; ++round) {
      for (int i = 0; i < kLaterRound; ++i) sigqueue(parent, signal, sigval{});
      usleep(1000);
    }
    _exit(0);
  }
  char all = 0;
  ASSERT_EQ(read(ready[0], &all, 1), 1);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(all, 'y') << "the burst did not fit the queue";
  const uint32_t bios = Machine().BiosTicks();
  const int64_t start = MonotonicMs();
  FloodQueued = true;
  while (!FloodTaken.load()) Yield();
  // The UI context's own mask, which the flood was queued against.
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &previous, nullptr), 0);
  const int wakesBefore = SleeperWakes.load();
  const uint64_t hogBefore = HogSteps.load();
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    KernelIdle();
    KernelHalt(-1);
  }
  while (MonotonicMs() - start < 1000) {
    KernelIdle();
    KernelHalt(-1);
  }
  const int64_t elapsed = MonotonicMs() - start;
  EXPECT_LE(int64_t(Machine().BiosTicks() - bios), elapsed / 10 + 10);
  // At 10 ms a sleep, about 80 in the time; a loaded machine wakes it late.
  EXPECT_GE(SleeperWakes.load() - wakesBefore, 20);
  EXPECT_EQ(WakesWithTheTimerBlocked.load(), 0);
  EXPECT_GT(HogSteps.load(), hogBefore);
}

void Recurse(int depth) {
  volatile char frame[512];
  frame[0] = char(depth);
  if (depth < 1000000) Recurse(depth + 1);
  frame[1] = frame[0];
}

void Deep() { Recurse(0); }

void SayHook() {
  const char text[] = "hook ran\n";
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, text, sizeof text - 1);
}

TEST(PosixKernelDeathTest, StackOverflowStopsTheProgramNamingTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        UseMachine(PosixMachine());
        SetFatalHook(&SayHook);
        KernelInit(smReal, 100);
        StartProcess(NewProcess<TProcess>("Deep # 1", true, 1, 500, 0, BytesToParas(1024), &Deep, nullptr));
        for (;;) Yield();
      },
      ::testing::ExitedWithCode(1), "hook ran\nStack overflow in process Deep # 1");
}

}  // namespace
}  // namespace quorin::test
