#include "kernel/machine_posix.h"

#include <link.h>
#include <linux/kd.h>
#include <malloc.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>

#include "kernel/fatal.h"
#include "kernel/stack.h"

#if defined(QUORIN_ASAN)
// The sanitizer's allocator keeps its own figures (gcc ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bounds of the section that holds the timer handler and the switch
// routines, set by the linker.
extern "C" const char __start_quorin_switch[];
extern "C" const char __stop_quorin_switch[];

namespace quorin {

namespace {

// The machine is never destroyed: a tick may come at any moment until the
// program ends, and the handler needs it.
alignas(TPosixMachine) std::byte InstanceStorage[sizeof(TPosixMachine)];
TPosixMachine* Instance = nullptr;

TPosixMachine& TheMachine() {
  if (Instance == nullptr) Instance = new (InstanceStorage) TPosixMachine;
  return *Instance;
}

constexpr int kTimerSignalOffset = 2;  // the timer signal is SIGRTMIN + 2
constexpr std::size_t kAltStackBytes = 64 * 1024;
// How far below the halting frame the halted flow's stack pointer may lie.
constexpr std::ptrdiff_t kHaltZone = 64 * 1024;
constexpr int64_t kNsPerSecond = 1000000000;

alignas(16) std::byte AltStack[kAltStackBytes];
struct sigaction PreviousSegv {};
struct sigaction PreviousBus {};

QUORIN_SWITCH_SECTION void TimerSignalHandler(int, siginfo_t*, void* context) {
  const int savedErrno = errno;
  const auto* uc = static_cast<const ucontext_t*>(context);
  Instance->OnTimerSignal(reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]),
                         reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RSP]));
  errno = savedErrno;
}

void FaultHandler(int signal, siginfo_t* info, void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  Instance->OnFault(info->si_addr, reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RSP]));
  // Not a stack overflow: the previous handler (or the default action) takes
  // the fault when the instruction runs again.
  sigaction(signal, signal == SIGSEGV ? &PreviousSegv : &PreviousBus, nullptr);
}

struct TTextRange {
  uintptr_t Low = UINTPTR_MAX;
  uintptr_t High = 0;
};

// The first object dl_iterate_phdr reports is the main executable.
int FindMainText(dl_phdr_info* info, std::size_t, void* data) {
  auto* range = static_cast<TTextRange*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_X) == 0) continue;
    const uintptr_t low = info->dlpi_addr + ph.p_vaddr;
    range->Low = std::min(range->Low, low);
    range->High = std::max(range->High, uintptr_t(low + ph.p_memsz));
  }
  return 1;
}

timespec PeriodOf(uint16_t divisor) {
  const int64_t counts = divisor == 0 ? 65536 : divisor;
  const int64_t ns = counts * kNsPerSecond / kTimerInputHz;
  return timespec{time_t(ns / kNsPerSecond), long(ns % kNsPerSecond)};
}

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * kNsPerSecond + t.tv_nsec; }

}  // namespace

TMachine& DefaultMachine() {
  UseMachine(TheMachine());
  return TheMachine();
}

TPosixMachine& PosixMachine() { return TheMachine(); }

namespace {

// At exit the timer stops: no tick may switch flows while the program's
// objects are being destroyed.
void StopTimerAtExit() { Instance->Shutdown(); }

}  // namespace

void TPosixMachine::Shutdown() {
  DisableInterrupts();
  if (TimerCreated) timer_delete(Timer);
  TimerCreated = false;
}

void TPosixMachine::Open() {
  if (Opened) return;
  Opened = true;
  TTextRange text;
  dl_iterate_phdr(&FindMainText, &text);
  TextLow = text.Low;
  TextHigh = text.High;

  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  UtcOffsetSeconds = local.tm_gmtoff;

  SignalNumber = SIGRTMIN + kTimerSignalOffset;
  struct sigaction tick {};
  tick.sa_sigaction = &TimerSignalHandler;
  tick.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
  sigemptyset(&tick.sa_mask);
  sigaction(SignalNumber, &tick, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SignalNumber);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);

  stack_t alt{};
  alt.ss_sp = AltStack;
  alt.ss_size = kAltStackBytes;
  sigaltstack(&alt, nullptr);
  struct sigaction fault {};
  fault.sa_sigaction = &FaultHandler;
  fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&fault.sa_mask);
  sigaction(SIGSEGV, &fault, &PreviousSegv);
  sigaction(SIGBUS, &fault, &PreviousBus);

  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SignalNumber;
  event._sigev_un._tid = gettid();  // the field glibc leaves unnamed
  TimerCreated = timer_create(CLOCK_MONOTONIC, &event, &Timer) == 0;
  timespec resolution{};
  FastTimer = TimerCreated && clock_getres(CLOCK_MONOTONIC, &resolution) == 0 &&
              Nanoseconds(resolution) <= kNsPerSecond / 1000;

  SetDosDate(ReadRtcDate().Date);
  SetDosTime(ReadRtcTime().Time, 0);
  SetTimerDivisor(kStandardDivisor);
  atexit(&StopTimerAtExit);
}

bool TPosixMachine::OwnCode(const void* pc) const {
  const auto a = reinterpret_cast<uintptr_t>(pc);
  return a >= TextLow && a < TextHigh;
}

QUORIN_SWITCH_SECTION void TPosixMachine::OnTimerSignal(const void* pc, const void* sp) {
  const char* at = static_cast<const char*>(pc);
  bool busy;
  if (at >= __start_quorin_switch && at < __stop_quorin_switch) {
    busy = true;
  } else if (OwnCode(pc)) {
    busy = false;
  } else {
    const std::byte* halted = HaltFrame;
    const auto* s = static_cast<const std::byte*>(sp);
    busy = !(halted != nullptr && s < halted && halted - s < kHaltZone);
  }
  TimerInterrupt(busy);
}

void TPosixMachine::OnFault(const void* address, const void* sp) {
  const char* name = Locator != nullptr ? Locator(address, sp) : nullptr;
  if (name != nullptr) FatalStop("Stack overflow in process ", name);
}

void TPosixMachine::ProgramTimer(uint16_t divisor) {
  if (!TimerCreated) return;
  itimerspec next{};
  next.it_interval = PeriodOf(divisor);
  next.it_value = next.it_interval;
  // Keep the phase: the tick in flight comes on time unless the new period
  // is shorter.
  itimerspec current{};
  if (timer_gettime(Timer, &current) == 0) {
    const int64_t left = Nanoseconds(current.it_value);
    if (left > 0 && left < Nanoseconds(next.it_interval)) next.it_value = current.it_value;
  }
  timer_settime(Timer, 0, &next, nullptr);
}

TRtcTime TPosixMachine::ReadRtcTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t local = int64_t(now.tv_sec) + UtcOffsetSeconds;
  const int64_t secondOfDay = (local % 86400 + 86400) % 86400;
  return TRtcTime{TimeFromMs(int32_t(secondOfDay * 1000)), false};
}

TRtcDate TPosixMachine::ReadRtcDate() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t local = int64_t(now.tv_sec) + UtcOffsetSeconds;
  const int64_t day = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  return TRtcDate{CivilFromDays(int32_t(day)), false};
}

uint32_t TPosixMachine::HeapFree() {
#if defined(QUORIN_ASAN)
  std::size_t used = __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  std::size_t used = info.uordblks + info.hblkhd;
#endif
  used += StackBytesInUse();
  return used >= kHeapBudget ? 0 : uint32_t(kHeapBudget - used);
}

uint32_t TPosixMachine::CountTickLoop() {
  // Needs the timer running and interrupts enabled: the BIOS tick count must
  // advance. Without a timer there is nothing to count.
  if (!TimerCreated || !InterruptsEnabled()) return 0;
  const uint32_t first = BiosTicks();
  while (BiosTicks() == first) {
  }
  const uint32_t start = BiosTicks();
  uint32_t iterations = 0;
  while (BiosTicks() == start) ++iterations;
  return iterations;
}

uint64_t TPosixMachine::ProcessorNs() {
  timespec ts{};
  long result;
  // The system call itself, not the C runtime's wrapper: the address a tick
  // interrupts is then the program's own, and errno is left alone.
  asm volatile("syscall"
               : "=a"(result)
               : "0"(long(SYS_clock_gettime)), "D"(long(CLOCK_THREAD_CPUTIME_ID)), "S"(&ts)
               : "rcx", "r11", "memory");
  if (result != 0) return TMachine::ProcessorNs();
  return uint64_t(ts.tv_sec) * 1'000'000'000u + uint64_t(ts.tv_nsec);
}

void TPosixMachine::Halt(int wakeFd) {
  HaltFrame = static_cast<const std::byte*>(__builtin_frame_address(0));
  pollfd fd{wakeFd, POLLIN, 0};
  const timespec tick = PeriodOf(TimerDivisor());
  const int savedErrno = errno;
  ppoll(wakeFd >= 0 ? &fd : nullptr, wakeFd >= 0 ? 1 : 0, &tick, nullptr);
  errno = savedErrno;
  HaltFrame = nullptr;
}

void TPosixMachine::SoundSpeaker(uint16_t hz) {
  // Works on a virtual console; anywhere else the speaker stays silent.
  const int savedErrno = errno;
  ioctl(STDOUT_FILENO, KIOCSOUND, hz == 0 ? 0 : int(kTimerInputHz / hz));
  errno = savedErrno;
}

}  // namespace quorin
