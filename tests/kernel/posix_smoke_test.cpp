// The kernel on the POSIX machine in a few seconds, for every architecture
// it is built for, with tolerances that hold under a user-mode emulator on a
// loaded 2-core machine: processes, a hog pre-empted and punished, a
// sleeper beside it, messages between two processes, the kernel clock
// against the monotonic clock, the tick's view of the runtime read from this
// architecture's unwind tables, and its signal frames told from a stack.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "kernel/core/dispatcher.h"
#include "kernel/kernel.h"
#include "kernel/machine/machine_posix.h"
#include "kernel/machine/posix_arch.h"
#include "kernel/stack.h"
#include "kernel/switch/context.h"

namespace quorin::test {
namespace {

int64_t MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

constexpr int kMessages = 40;

std::atomic<bool> Finish{false};
std::atomic<int> Wakes{0};
std::atomic<int64_t> LateSumMs{0};
std::atomic<int> HogRounds{0};
std::atomic<int> Received{0};
std::atomic<int> OutOfOrder{0};
std::atomic<int> SendFailures{0};

void Sleeper() {
  while (!Finish.load()) {
    const int64_t before = MonotonicMs();
    Sleep(50);
    LateSumMs += std::max<int64_t>(0, MonotonicMs() - before - 50);
    ++Wakes;
  }
  CurrentProcess->Delete();
}

// Never yields: own arithmetic and a runtime routine called through a
// pointer, so that ticks land in both.
volatile uint64_t Sink = 0;
char BlockA[4096];
char BlockB[4096];
void* (*volatile Copy)(void*, const void*, std::size_t) = &std::memcpy;
void Hog() {
  while (!Finish.load()) {
    uint64_t x = Sink;
    for (int i = 0; i < 10000; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
    Sink = x;
    Copy(BlockB, BlockA, sizeof BlockA);
    ++HogRounds;
  }
  CurrentProcess->Delete();
}

void Sender() {
  for (int i = 0; i < kMessages; ++i) {
    TMessage* m = NewTextMessage(std::to_string(i).c_str());
    if (SendMessage("Receiver", 2000, m) != krOk) {
      ++SendFailures;
      ReleaseMessage(m);
    }
    Sleep(10);
  }
  CurrentProcess->Delete();
}

void Receiver() {
  while (Received.load() < kMessages && !Finish.load()) {
    KernelResult result = krOk;
    TMessage* m = ReceiveMessage("Sender", 100, result);
    if (m == nullptr) continue;
    if (std::string(static_cast<TTextMessage*>(m)->Text()) != std::to_string(Received.load())) ++OutOfOrder;
    ++Received;
    ReleaseMessage(m);
  }
  CurrentProcess->Delete();
}

TEST(PosixSmoke, HogSleeperAndMessagesRunTogetherOnTheKernelClock) {
  UseMachine(PosixMachine());
  KernelInit(smReal, 100);
  Finish = false;
  const int32_t kernelStart = NowMs();
  const int64_t start = MonotonicMs();
  StartProcess(NewProcess<TProcess>("Sleeper", true, 100, 500, 0, BytesToParas(4096), &Sleeper, nullptr));
  StartProcess(NewProcess<TProcess>("Receiver", true, 110, 500, 8, BytesToParas(4096), &Receiver, nullptr));
  StartProcess(NewProcess<TProcess>("Sender", true, 120, 500, 0, BytesToParas(4096), &Sender, nullptr));
  TProcess* hog = NewProcess<TProcess>("Hog", true, 200, 200, 0, BytesToParas(4096), &Hog, nullptr);
  ASSERT_EQ(StartProcess(hog), krOk);
  bool punished = false;
  while (MonotonicMs() - start < 3000) {
    KernelIdle();
    KernelHalt(-1);
    LockSwitch();
    punished = punished || hog->Priority == kPunishedPriority;
    UnlockSwitch();
  }
  const int32_t kernelMs = NowMs() - kernelStart;
  const int64_t hostMs = MonotonicMs() - start;
  Finish = true;
  while (SystemTable->Count() > 0 && MonotonicMs() - start < 8000) {
    KernelIdle();
    KernelHalt(-1);
  }
  EXPECT_EQ(SystemTable->Count(), 0) << "every process ended";
  KernelDone();

  std::printf("sleeper wake-ups %d, mean late %lld ms; hog rounds %d; messages %d; kernel clock %d ms in %lld ms\n",
              Wakes.load(), static_cast<long long>(Wakes.load() > 0 ? LateSumMs.load() / Wakes.load() : 0),
              HogRounds.load(), Received.load(), kernelMs, static_cast<long long>(hostMs));
  // The hog never yields: the sleeper, the sender and the receiver ran only
  // because ticks pre-empted it, and it was punished after its time limit.
  EXPECT_TRUE(punished);
  EXPECT_GT(HogRounds.load(), 0);
  ASSERT_GE(Wakes.load(), 20) << "about 55 if every wake-up is on time";
  EXPECT_LE(LateSumMs.load() / Wakes.load(), 60) << "mean lateness of a wake-up, in ms";
  EXPECT_EQ(Received.load(), kMessages);
  EXPECT_EQ(OutOfOrder.load(), 0);
  EXPECT_EQ(SendFailures.load(), 0);
  // The clock follows the host's within a few ticks per second, however
  // late the emulator delivers single ticks.
  EXPECT_NEAR(double(kernelMs), double(hostMs), 150.0);
}

// A tick at the first instruction of a reentrant runtime routine: the
// return address is where a call leaves it on this architecture (pushed at
// the stack pointer, or in the link register), and the routine's rules,
// read from the runtime's own unwind tables, must lead to the caller.
TEST(PosixSmoke, TickAtTheEntryOfARuntimeRoutineFindsItsCaller) {
  TPosixMachine& m = ThePosixMachine();
  m.Open();
  const TCodeMap& map = m.CodeMap();
  void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(libc, nullptr);
  const auto own = reinterpret_cast<uintptr_t>(&MonotonicMs);
  const auto foreign = reinterpret_cast<uintptr_t>(dlsym(RTLD_DEFAULT, "malloc"));
  for (const char* name : {"memcpy", "memset", "strlen"}) {
    const auto entry = reinterpret_cast<uintptr_t>(dlsym(libc, name));
    ASSERT_NE(map.RuleFor(entry), nullptr) << name;
    for (const auto& [caller, want] : {std::pair{own, TFlowPlace::Safe}, std::pair{foreign, TFlowPlace::Foreign}}) {
      alignas(16) uintptr_t stack[8] = {};
      TInterruptedState s;
      s.Pc = entry;
      s.Sp = reinterpret_cast<uintptr_t>(&stack[0]);
#if defined(__aarch64__)
      s.Lr = caller;
#else
      stack[0] = caller;
#endif
      EXPECT_EQ(map.PlaceOf(s), want) << name;
    }
  }
  dlclose(libc);
}

// A signal frame as this architecture's system lays it, told from the words
// above a stack pointer: a handler raised on a stack of known extent looks
// for the frame above its own, which must be the one holding the context it
// was given; the flow's words before the signal hold none.
constexpr std::size_t kScanStackBytes = 64 * 1024;
uintptr_t Words[kScanStackBytes / sizeof(uintptr_t)];
const std::byte* ScanTop = nullptr;
uintptr_t Restorer = 0;
uintptr_t FrameFound = 0;
uintptr_t ContextGiven = 0;
bool FrameBeforeSignal = true;
void* MainSp = nullptr;
void* FlowSp = nullptr;

// The first frame found above sp, up to the stack's top; 0 when none is.
uintptr_t FindFrame(uintptr_t sp) {
  const std::size_t count = (reinterpret_cast<uintptr_t>(ScanTop) - sp) / sizeof(uintptr_t);
  std::memcpy(Words, reinterpret_cast<const void*>(sp), count * sizeof(uintptr_t));
  for (std::size_t k = 0; k < count; k += posix_arch::kFrameStepWords)
    if (posix_arch::SignalFrameAt(Words, k, count, sp, Restorer)) return sp + k * sizeof(uintptr_t);
  return 0;
}

void LooksForItsFrame(int, siginfo_t*, void* context) {
  ContextGiven = reinterpret_cast<uintptr_t>(context);
  FrameFound = FindFrame(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) & ~uintptr_t(15));
}

void RaisesOnItsStack(void*) {
  FrameBeforeSignal = FindFrame(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) & ~uintptr_t(15)) != 0;
  raise(SIGUSR2);
  QuorinSwitch(&FlowSp, MainSp);
}

TEST(PosixSmoke, SignalFrameAboveAHandlerIsToldFromTheStack) {
  struct sigaction look {}, previous{}, installed{};
  look.sa_sigaction = &LooksForItsFrame;
  look.sa_flags = SA_SIGINFO;
  sigemptyset(&look.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR2, &look, &previous), 0);
  sigaction(SIGUSR2, nullptr, &installed);
  Restorer = reinterpret_cast<uintptr_t>(installed.sa_restorer);
  TStack stack;
  ASSERT_TRUE(stack.Allocate(kScanStackBytes));
  ScanTop = stack.Top();
  FlowSp = LayStartFrame(stack.Top(), &RaisesOnItsStack, nullptr);
  QuorinSwitch(&MainSp, FlowSp);
  sigaction(SIGUSR2, &previous, nullptr);
  EXPECT_FALSE(FrameBeforeSignal);
  ASSERT_NE(FrameFound, 0u);
  EXPECT_LT(FrameFound, ContextGiven);
  EXPECT_LE(ContextGiven - FrameFound, 128u) << "the frame found starts the one holding the handler's context";
}

}  // namespace
}  // namespace quorin::test
