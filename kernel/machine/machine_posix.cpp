#include "kernel/machine/machine_posix.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <linux/kd.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <new>

#include "kernel/fatal.h"
#include "kernel/machine/posix_arch.h"
#include "kernel/stack.h"
#include "kernel/machine/tick_signal.h"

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
uint64_t TimerSignalSet = 0;  // the timer signal alone, as the system's mask word

// The return address the system gives every signal handler (the C
// library's restorer), and how far above a flow's stack pointer the tick
// looks for a signal frame: a handler's own frames are shallower.
uintptr_t SignalReturn = 0;
constexpr std::size_t kSignalScanBytes = 32 * 1024;
// The words above the interrupted stack pointer, copied by the system (the
// copy stops at the first unmapped page, so no read can fault). Only the
// tick's handler uses it, and that handler never nests.
uintptr_t ScanWords[kSignalScanBytes / sizeof(uintptr_t)];

// Whether a signal frame the system laid for a handler stands within
// kSignalScanBytes above sp (how a frame is told: posix_arch::SignalFrameAt).
QUORIN_SWITCH_SECTION bool SignalFrameAbove(uintptr_t sp) {
  if (posix_arch::kFrameHoldsRestorer && SignalReturn == 0) return false;
  iovec local{ScanWords, sizeof ScanWords};
  iovec remote{reinterpret_cast<void*>(sp), sizeof ScanWords};
  const long copied = syscall(SYS_process_vm_readv, long(getpid()), &local, 1L, &remote, 1L, 0L);
  // A stack that cannot be read (the system lacks the call, as user-mode
  // emulators do) is taken as a handler's: a switch never comes inside one.
  if (copied <= 0) return true;
  const std::size_t words = std::size_t(copied) / sizeof(uintptr_t);
  for (std::size_t k = 0; k < words; k += posix_arch::kFrameStepWords)
    if (posix_arch::SignalFrameAt(ScanWords, k, words, sp, SignalReturn)) return true;
  return false;
}

}  // namespace

volatile std::sig_atomic_t TickSignalClosed = 0;

namespace {
struct sigaction PreviousSegv {};
struct sigaction PreviousBus {};

QUORIN_SWITCH_SECTION void TimerSignalHandler(int, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  Instance->OnTimerSignal(info, context);
  errno = savedErrno;
}

void FaultHandler(int signal, siginfo_t* info, void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  Instance->OnFault(info->si_addr, posix_arch::InterruptedSp(*uc));
  // Not a stack overflow: the previous handler (or the default action) takes
  // the fault when the instruction runs again.
  sigaction(signal, signal == SIGSEGV ? &PreviousSegv : &PreviousBus, nullptr);
}

// The executable segments of the main executable (the first object
// dl_iterate_phdr reports) and of the module that holds Anchor.
struct TOwnQuery {
  uintptr_t Anchor = 0;
  TCodeMap* Map = nullptr;
  bool First = true;
};

int FindOwnText(dl_phdr_info* info, std::size_t, void* data) {
  auto* q = static_cast<TOwnQuery*>(data);
  TCodeRange text{UINTPTR_MAX, 0};
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_X) == 0) continue;
    const uintptr_t low = info->dlpi_addr + ph.p_vaddr;
    text.Low = std::min(text.Low, low);
    text.High = std::max(text.High, uintptr_t(low + ph.p_memsz));
  }
  if ((q->First || text.Holds(q->Anchor)) && text.Low < text.High && !q->Map->OwnCode(text.Low))
    q->Map->AddOwn(text, UnwindTablesOf(reinterpret_cast<const void*>(text.Low)));
  q->First = false;
  return 0;
}

// Every module's code and unwind tables, for the walk to the first return
// into own code.
int AddModuleText(dl_phdr_info* info, std::size_t, void* data) {
  auto* map = static_cast<TCodeMap*>(data);
  TCodeRange text{UINTPTR_MAX, 0};
  const uint8_t* tables = nullptr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    const uintptr_t low = info->dlpi_addr + ph.p_vaddr;
    if (ph.p_type == PT_GNU_EH_FRAME) tables = reinterpret_cast<const uint8_t*>(low);
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_X) == 0) continue;
    text.Low = std::min(text.Low, low);
    text.High = std::max(text.High, uintptr_t(low + ph.p_memsz));
  }
  if (text.Low < text.High) map->AddModule(text, tables);
  return 0;
}

// Routines a tick must never switch inside: if one lies in own code the
// program was linked so that the decision cannot tell it apart. Each is
// named for the dynamic symbol table and taken by the address this code
// links to, which is the program's own copy when the runtime was linked in
// statically (the dynamic table then has no entry for it).
using TAnyRoutine = void (*)();
template <typename F>
TAnyRoutine Routine(F* f) {
  return reinterpret_cast<TAnyRoutine>(f);
}
extern "C" void _Unwind_RaiseException();
const struct {
  const char* Name;
  TAnyRoutine Linked;
} kNonReentrantRoutines[] = {
    {"malloc", Routine(&malloc)},
    {"free", Routine(&free)},
    {"calloc", Routine(&calloc)},
    {"realloc", Routine(&realloc)},
    {"_Znwm", Routine(static_cast<void* (*)(std::size_t)>(&::operator new))},
    {"_ZdlPv", Routine(static_cast<void (*)(void*)>(&::operator delete))},
    {"_ZdlPvm", Routine(static_cast<void (*)(void*, std::size_t)>(&::operator delete))},
    {"fprintf", Routine(&fprintf)},
    {"fwrite", Routine(&fwrite)},
    {"fputs", Routine(&fputs)},
    {"fflush", Routine(&fflush)},
    {"printf", Routine(&printf)},
    {"pthread_mutex_lock", Routine(&pthread_mutex_lock)},
    {"pthread_mutex_unlock", Routine(&pthread_mutex_unlock)},
    {"__cxa_allocate_exception", Routine(&abi::__cxa_allocate_exception)},
    {"__cxa_throw", Routine(&abi::__cxa_throw)},
    {"_Unwind_RaiseException", Routine(&_Unwind_RaiseException)},
};

// The address of a routine's body: 0 for a jump through memory (a
// procedure linkage stub of a program linked without position
// independence, whose routine lies elsewhere).
uintptr_t BodyAt(TAnyRoutine f) {
  const auto at = reinterpret_cast<uintptr_t>(f);
  if (at == 0) return 0;
  return posix_arch::StubEnd(at) != 0 ? 0 : at;
}

// The executable segments of the module that holds an address.
struct TModuleText {
  uintptr_t Address = 0;
  TCodeRange Text;
};

int FindModuleText(dl_phdr_info* info, std::size_t, void* data) {
  auto* q = static_cast<TModuleText*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    const uintptr_t low = info->dlpi_addr + ph.p_vaddr;
    if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X) != 0 && q->Address >= low && q->Address < low + ph.p_memsz) {
      q->Text = TCodeRange{low, low + ph.p_memsz};
      return 1;
    }
  }
  return 0;
}

TCodeRange ModuleTextOf(const void* address) {
  TModuleText q;
  q.Address = reinterpret_cast<uintptr_t>(address);
  dl_iterate_phdr(&FindModuleText, &q);
  return q.Text;
}

// Adds the rules of the routine at code when its unwind table starts a
// routine exactly there; returns them through rules/count.
bool AddRoutineAt(TCodeMap& map, const uint8_t* code, TFrameRule* rules, int room, int& count) {
  count = FrameRulesOf(code, rules, room);
  if (count <= 0 || rules[0].Low != reinterpret_cast<uintptr_t>(code)) return false;
  map.AddRules(rules, count);
  return true;
}

// The routines a reentrant routine reaches by a direct call or jump (a
// maths wrapper's body, its kernels, a part split off into a cold section,
// a sanitizer interceptor's checks) within its own module, depth levels
// deep: each target must be where its module's unwind table starts a
// routine, so a byte that only looks like a call adds nothing.
void AddReachedRoutines(TCodeMap& map, const TFrameRule* rules, int count, TCodeRange text, int depth) {
  if (depth == 0 || count <= 0) return;
  const uintptr_t low = rules[0].Low;
  const uintptr_t high = rules[count - 1].High;
  TFrameRule reached[256];
  for (uintptr_t at = low; at < high; at += posix_arch::kInstructionStep) {
    const uintptr_t target = posix_arch::DirectBranchTarget(at, high);
    if (target == 0 || !text.Holds(target) || (target >= low && target < high) || map.RuleFor(target) != nullptr)
      continue;
    int n = 0;
    if (const uintptr_t stubEnd = posix_arch::StubEnd(target); stubEnd != 0) {
      // A linkage stub: the stub itself keeps the caller's frame as it
      // found it, and the routine it jumps to is followed.
      const TFrameRule stub = posix_arch::StubRule(target, stubEnd);
      map.AddRules(&stub, 1);
      const uint8_t* body = posix_arch::StubTarget(target);
      if (body != nullptr && text.Holds(reinterpret_cast<uintptr_t>(body)) &&
          map.RuleFor(reinterpret_cast<uintptr_t>(body)) == nullptr && AddRoutineAt(map, body, reached, 256, n))
        AddReachedRoutines(map, reached, n, text, depth - 1);
      continue;
    }
    if (AddRoutineAt(map, reinterpret_cast<const uint8_t*>(target), reached, 256, n))
      AddReachedRoutines(map, reached, n, text, depth - 1);
  }
}

// Adds the frame rules of each reentrant routine: the definition own code
// calls (which may be a sanitizer's wrapper) and the C or maths library's
// own, each followed through a leading jump to the body behind it, and the
// routines those reach in their module.
void AddReentrantRoutines(TCodeMap& map) {
  void* libraries[] = {RTLD_DEFAULT, dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD),
                       dlopen("libm.so.6", RTLD_LAZY | RTLD_NOLOAD)};
  TFrameRule rules[256];
  for (std::size_t i = 0; i < kReentrantRoutineCount; ++i) {
    for (std::size_t k = 0; k < sizeof libraries / sizeof libraries[0]; ++k) {
      // The first is RTLD_DEFAULT, a null handle; the others are null when
      // their library is not loaded.
      if (k > 0 && libraries[k] == nullptr) continue;
      const auto* code = static_cast<const uint8_t*>(dlsym(libraries[k], kReentrantRoutines[i]));
      for (int hop = 0; code != nullptr && hop < 3; ++hop) {
        if (map.OwnCode(reinterpret_cast<uintptr_t>(code))) break;
        const int n = FrameRulesOf(code, rules, int(sizeof rules / sizeof rules[0]));
        if (n > 0) {
          map.AddRules(rules, n);
          AddReachedRoutines(map, rules, n, ModuleTextOf(code), 3);
        }
        // An entry that only jumps to the body: follow it.
        code = posix_arch::LeadingJumpTarget(code);
      }
    }
  }
  for (std::size_t k = 1; k < sizeof libraries / sizeof libraries[0]; ++k)
    if (libraries[k] != nullptr) dlclose(libraries[k]);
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

TPosixMachine& ThePosixMachine() { return TheMachine(); }
TMachine& PosixMachine() { return TheMachine(); }
void SetMouseProbe(bool (*probe)()) { TheMachine().SetMouseProbe(probe); }

bool DeclareOwnModule(const void* address) { return TheMachine().AddOwnModule(address); }

bool TPosixMachine::AddOwnModule(const void* address) {
  Open();
  const auto at = reinterpret_cast<uintptr_t>(address);
  if (Code_.OwnCode(at)) return true;
  // The tick reads the map: no tick while it grows.
  const bool was = DisableInterrupts();
  TOwnQuery q;
  q.Anchor = at;
  q.Map = &Code_;
  q.First = false;
  dl_iterate_phdr(&FindOwnText, &q);
  const bool added = Code_.OwnCode(at);
  RestoreInterrupts(was);
  return added;
}

namespace {

// At exit the timer stops: no tick may switch flows while the program's
// objects are being destroyed.
void StopTimerAtExit() { Instance->Shutdown(); }

}  // namespace

void TPosixMachine::Shutdown() {
  DisableInterrupts();
  if (BreakpointFd_ >= 0) close(BreakpointFd_);
  BreakpointFd_ = -1;
  if (TimerCreated_) timer_delete(Timer_);
  if (RetryCreated_) timer_delete(RetryTimer_);
  TimerCreated_ = false;
  RetryCreated_ = false;
}

void TPosixMachine::MapCode() {
  Code_.Clear();
  TOwnQuery own;
  own.Anchor = reinterpret_cast<uintptr_t>(&UseMachine);
  own.Map = &Code_;
  dl_iterate_phdr(&FindOwnText, &own);
  dl_iterate_phdr(&AddModuleText, &Code_);
  Code_.SetHandlerPath(TCodeRange{reinterpret_cast<uintptr_t>(__start_quorin_switch),
                                 reinterpret_cast<uintptr_t>(__stop_quorin_switch)});
  constexpr int kRoutines = int(sizeof kNonReentrantRoutines / sizeof kNonReentrantRoutines[0]);
  TNamedCode routines[2 * kRoutines];
  int count = 0;
  for (const auto& r : kNonReentrantRoutines) {
    routines[count++] = TNamedCode{r.Name, reinterpret_cast<uintptr_t>(dlsym(RTLD_DEFAULT, r.Name))};
    routines[count++] = TNamedCode{r.Name, BodyAt(r.Linked)};
  }
  if (const char* inside = FirstOwnRoutine(Code_, routines, count); inside != nullptr)
    FatalStop("Quorin kernel: the program's own code holds the runtime routine the tick must never switch "
              "inside (link the C and C++ runtimes as shared libraries): ",
              inside);
  AddReentrantRoutines(Code_);
}

void TPosixMachine::Open() {
  if (Opened_) return;
  Opened_ = true;
  MapCode();

  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  UtcOffsetSeconds_ = local.tm_gmtoff;

  SignalNumber_ = SIGRTMIN + kTimerSignalOffset;
  struct sigaction tick {};
  tick.sa_sigaction = &TimerSignalHandler;
  tick.sa_flags = SA_SIGINFO | SA_RESTART;  // blocked while its handler runs (OnTimerSignal)
  sigemptyset(&tick.sa_mask);
  sigaction(SignalNumber_, &tick, nullptr);
  struct sigaction installed {};
  sigaction(SignalNumber_, nullptr, &installed);
  SignalReturn = reinterpret_cast<uintptr_t>(installed.sa_restorer);
  Code_.SetSignalReturn(SignalReturn);
  TimerSignalSet = uint64_t(1) << (SignalNumber_ - 1);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SignalNumber_);
  sigset_t normal;
  sigprocmask(SIG_UNBLOCK, &unblock, &normal);
  sigdelset(&normal, SignalNumber_);
  std::memcpy(&NormalMask_, &normal, sizeof NormalMask_);

  stack_t alt{};
  alt.ss_sp = AltStack;
  alt.ss_size = kAltStackBytes;
  sigaltstack(&alt, nullptr);
  struct sigaction fault {};
  fault.sa_sigaction = &FaultHandler;
  fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&fault.sa_mask);
  sigaddset(&fault.sa_mask, SignalNumber_);  // no tick inside the fault handler
  sigaction(SIGSEGV, &fault, &PreviousSegv);
  sigaction(SIGBUS, &fault, &PreviousBus);

  // Each timer's value tells its signals from any other sender's.
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SignalNumber_;
  event._sigev_un._tid = gettid();  // the field glibc leaves unnamed
  event.sigev_value.sival_ptr = &Timer_;
  TimerCreated_ = timer_create(CLOCK_MONOTONIC, &event, &Timer_) == 0;
  event.sigev_value.sival_ptr = &RetryTimer_;
  RetryCreated_ = timer_create(CLOCK_MONOTONIC, &event, &RetryTimer_) == 0;
  OpenBreakpoint();
  timespec resolution{};
  FastTimer_ = TimerCreated_ && clock_getres(CLOCK_MONOTONIC, &resolution) == 0 &&
              Nanoseconds(resolution) <= kNsPerSecond / 1000;

  SetDosDate(ReadRtcDate().Date);
  SetDosTime(ReadRtcTime().Time, 0);
  SetTimerDivisor(kStandardDivisor);
  atexit(&StopTimerAtExit);
}

QUORIN_SWITCH_SECTION TFlowPlace TPosixMachine::PlaceOf(const void* context) const {
  const auto* uc = static_cast<const ucontext_t*>(context);
  const TInterruptedState state = posix_arch::InterruptedState(*uc);
  // Inside another signal handler the blocked signals and the stack belong
  // to that handler's moment: another flow must not inherit them. A flow on
  // an alternate signal stack is in a handler; a flow whose mask differs
  // from the normal one may be in a handler (which blocks its own signal),
  // and is when a signal frame stands above it. A mask the flow set itself
  // (sigprocmask) is its own state: it runs and is pre-empted as any other.
  if ((uc->uc_stack.ss_flags & SS_ONSTACK) != 0) return TFlowPlace::Handler;
  uint64_t mask;
  __builtin_memcpy(&mask, &uc->uc_sigmask, sizeof mask);
  if (mask != NormalMask_ && SignalFrameAbove(state.Sp)) return TFlowPlace::Handler;
  const TFlowPlace place = Code_.PlaceOf(state);
  if (place != TFlowPlace::Foreign) return place;
  // The idle halt waits in the runtime yet holds no lock.
  const auto halted = reinterpret_cast<uintptr_t>(HaltFrame_);
  return halted != 0 && state.Sp < halted && halted - state.Sp < uintptr_t(kHaltZone) ? TFlowPlace::Safe
                                                                                     : TFlowPlace::Foreign;
}

// The handler runs with the timer signal blocked (tick_signal.h): a tick of
// the machine's own timers marks it so, and a switch it makes into a
// context outside any handler opens it there. Its return gives the
// interrupted code its own mask back, in which the signal is open (it could
// not have come otherwise).
QUORIN_SWITCH_SECTION void TPosixMachine::OnTimerSignal(const siginfo_t* info, const void* context) {
  bool tick = false;
  if (info->si_code == SI_TIMER) {
    tick = info->si_value.sival_ptr == &Timer_;
    if (!tick && info->si_value.sival_ptr != &RetryTimer_) return;
  } else if (info->si_code > 0 && BreakpointFd_ >= 0 && info->si_fd == BreakpointFd_) {
    DisarmBreakpoint();  // the breakpoint's hit: a retry, once
  } else {
    return;  // sent by someone, not by the machine's timers
  }
  TickSignalClosed = 1;
  const uintptr_t base =
      FrameHook_ != nullptr
          ? FrameHook_(uintptr_t(posix_arch::InterruptedSp(*static_cast<const ucontext_t*>(context))),
                       __builtin_frame_address(0))
          : (FlowBase_ != nullptr ? FlowBase_() : 0);
  // The timer's overrun: the expirations it could not signal while its last
  // signal was still pending (the program did not run meanwhile).
  const uint32_t missed = info->si_overrun > 0 ? uint32_t(info->si_overrun) : 0u;
  const void* outer = Interrupted_;
  const bool outerCalledBack = InterruptedCalledBack_;
  Interrupted_ = context;
  const TFlowPlace place = PlaceOf(context);
  // Asked of every tick in safe code, though the decision needs it only for
  // one that would switch: the answer stays the same while this handler is
  // in progress (the frames it walks lie above the context), and a flow left
  // from inside its handler only when it was no.
  InterruptedCalledBack_ = place == TFlowPlace::Safe && WalkFindsForeignCaller(base);
  if (tick)
    TimerInterrupt(place, missed);
  else
    RetryInterrupt(place);
  Interrupted_ = outer;
  InterruptedCalledBack_ = outerCalledBack;
  TickSignalClosed = 0;
}

// The walk starts at the interrupted instruction when the signal context
// in progress lies on this stack above the caller (the tick that runs is
// this flow's). Anywhere else the flow called the kernel itself: inside a
// callback it holds its caller's locks across whatever it asked for, which
// no tick can mend, so the answer is no.
QUORIN_SWITCH_SECTION __attribute__((no_sanitize("address"))) bool TPosixMachine::WalkFindsForeignCaller(uintptr_t base) const {
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  // The halted UI context waits in the runtime at its own top level.
  const auto halted = reinterpret_cast<uintptr_t>(HaltFrame_);
  if (halted != 0 && here < halted && halted - here < uintptr_t(kHaltZone)) return false;
  const auto* uc = static_cast<const ucontext_t*>(Interrupted_);
  const auto at = reinterpret_cast<uintptr_t>(uc);
  if (uc == nullptr || at < here || at >= base) return false;
  const TInterruptedState state = posix_arch::InterruptedState(*uc);
  TInterruptedState own;
  bool exact = true;
  if (Code_.PlaceOf(state, &own, &exact) != TFlowPlace::Safe) return false;  // decided already
  return Code_.CallersOf(own, exact, base) == TFlowPlace::Foreign;
}

// The system call itself, not the C library's wrapper, so that a tick that
// comes at its return lands in this section.
QUORIN_SWITCH_SECTION void OpenTickSignal() {
  TickSignalClosed = 0;
  posix_arch::UnblockSignals(&TimerSignalSet);
}

namespace {

// An execution breakpoint at an address, disabled, that counts every hit
// of user code.
QUORIN_SWITCH_SECTION perf_event_attr BreakpointAt(uintptr_t at) {
  perf_event_attr attr{};
  attr.type = PERF_TYPE_BREAKPOINT;
  attr.size = sizeof attr;
  attr.bp_type = HW_BREAKPOINT_X;
  attr.bp_addr = at;
  attr.bp_len = posix_arch::kBreakpointLength;
  attr.sample_period = 1;
  attr.wakeup_events = 1;
  attr.disabled = 1;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  return attr;
}

}  // namespace

// An execution breakpoint of the processor's debug registers on this
// thread, disabled until armed, whose hits come as the timer signal (with
// the event's descriptor in si_fd). Where the system gives none (no
// permission, no debug registers) the retries are the timer's alone.
void TPosixMachine::OpenBreakpoint() {
  perf_event_attr attr = BreakpointAt(reinterpret_cast<uintptr_t>(&UseMachine));
  const int fd = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
  if (fd < 0) return;
  f_owner_ex owner{F_OWNER_TID, gettid()};
  if (fcntl(fd, F_SETFL, O_ASYNC) != 0 || fcntl(fd, F_SETSIG, SignalNumber_) != 0 ||
      fcntl(fd, F_SETOWN_EX, &owner) != 0) {
    close(fd);
    return;
  }
  BreakpointFd_ = fd;
}

QUORIN_SWITCH_SECTION bool TPosixMachine::ArmBreakpoint(uintptr_t at) {
  if (BreakpointAt_ == at) return true;
  perf_event_attr attr = BreakpointAt(at);
  if (BreakpointAt_ != 0) ioctl(BreakpointFd_, PERF_EVENT_IOC_DISABLE, 0);
  BreakpointAt_ = 0;
  if (ioctl(BreakpointFd_, PERF_EVENT_IOC_MODIFY_ATTRIBUTES, &attr) != 0) return false;
  if (ioctl(BreakpointFd_, PERF_EVENT_IOC_ENABLE, 0) != 0) return false;
  BreakpointAt_ = at;
  return true;
}

QUORIN_SWITCH_SECTION void TPosixMachine::DisarmBreakpoint() {
  if (BreakpointAt_ == 0) return;
  ioctl(BreakpointFd_, PERF_EVENT_IOC_DISABLE, 0);
  BreakpointAt_ = 0;
}

// A flow stopped in foreign code is looked at again exactly when it first
// returns into own code: a breakpoint on that return address (found from
// the unwind tables), hit in whichever flow reaches it first. The ticks go
// on meanwhile and each re-aims it. Without one (a busy count raised, a
// frame the tables do not describe, no breakpoint to be had) the retry
// timer looks again: soon while the flow moves on, later and later while
// it stands at the same instruction (waiting in a system call).
QUORIN_SWITCH_SECTION void TPosixMachine::ArmRetry() {
  const auto* uc = static_cast<const ucontext_t*>(Interrupted_);
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const uintptr_t base = FlowBase_ != nullptr ? FlowBase_() : 0;
  const auto at = reinterpret_cast<uintptr_t>(uc);
  const bool ours = uc != nullptr && at > here && at < base;  // this flow's interrupt
  const TInterruptedState state = ours ? posix_arch::InterruptedState(*uc) : TInterruptedState{};
  if (BreakpointFd_ >= 0 && ours && InterruptedPlace() == TFlowPlace::Foreign && !BusyHeld()) {
    const uintptr_t target = Code_.ReturnIntoOwn(state, base);
    if (target != 0 && ArmBreakpoint(target)) return;
  }
  if (!RetryCreated_) return;
  const int64_t cap = std::max<int64_t>(kRetryPeriodNs, Nanoseconds(PeriodOf(TimerDivisor())) / 4);
  RetryPeriodNs_ = ours && state.Pc == LastRetryPc_ ? std::min<int64_t>(2 * RetryPeriodNs_, cap)
                                                   : int64_t(kRetryPeriodNs);
  LastRetryPc_ = state.Pc;
  itimerspec once{};
  once.it_value.tv_nsec = long(RetryPeriodNs_);
  timer_settime(RetryTimer_, 0, &once, nullptr);
}

int TPosixMachine::HandlerPathCode(const void** out, int room) {
  TPosixMachine& m = TheMachine();
  const TCodeMap& map = m.Code_;
  const void* code[16];
  int n = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  // Member functions by address (a GCC extension, here only to check them).
  code[n++] = reinterpret_cast<const void*>(&TimerSignalHandler);
  code[n++] = reinterpret_cast<const void*>(m.*(&TPosixMachine::OnTimerSignal));
  code[n++] = reinterpret_cast<const void*>(m.*(&TPosixMachine::PlaceOf));
  code[n++] = reinterpret_cast<const void*>(m.*(&TPosixMachine::WalkFindsForeignCaller));
  code[n++] = reinterpret_cast<const void*>(map.*(&TCodeMap::CallersOf));
  code[n++] = reinterpret_cast<const void*>(map.*(&TCodeMap::PlaceOf));
  code[n++] = reinterpret_cast<const void*>(map.*(&TCodeMap::OwnCode));
  code[n++] = reinterpret_cast<const void*>(map.*(&TCodeMap::RuleFor));
#pragma GCC diagnostic pop
  n += InterruptPathCode(code + n, int(sizeof code / sizeof code[0]) - n);
  const int count = std::min(n, room);
  for (int i = 0; i < count; ++i) out[i] = code[i];
  return count;
}

void TPosixMachine::OnFault(const void* address, const void* sp) {
  const char* name = Locator_ != nullptr ? Locator_(address, sp) : nullptr;
  if (name != nullptr) FatalStop("Stack overflow in process ", name);
}

void TPosixMachine::ProgramTimer(uint16_t divisor) {
  if (!TimerCreated_) return;
  itimerspec next{};
  next.it_interval = PeriodOf(divisor);
  next.it_value = next.it_interval;
  // Keep the phase: the tick in flight comes on time unless the new period
  // is shorter.
  itimerspec current{};
  if (timer_gettime(Timer_, &current) == 0) {
    const int64_t left = Nanoseconds(current.it_value);
    if (left > 0 && left < Nanoseconds(next.it_interval)) next.it_value = current.it_value;
  }
  timer_settime(Timer_, 0, &next, nullptr);
}

TRtcTime TPosixMachine::ReadRtcTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t local = int64_t(now.tv_sec) + UtcOffsetSeconds_;
  const int64_t secondOfDay = (local % 86400 + 86400) % 86400;
  return TRtcTime{TimeFromMs(int32_t(secondOfDay * 1000)), false, uint32_t(now.tv_nsec / 1000)};
}

TRtcDate TPosixMachine::ReadRtcDate() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t local = int64_t(now.tv_sec) + UtcOffsetSeconds_;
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
  // The loop that re-reads the tick count runs a fixed number of rounds and
  // is timed; its count is scaled to one standard tick. Waiting for the
  // ticks instead would hold the start for up to two of them (110 ms).
  constexpr uint32_t kRounds = 1u << 16;
  const uint32_t start = BiosTicks();
  timespec before{}, after{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  uint32_t rounds = 0;
  // The comparison the loop makes as it would with the ticks (it never
  // holds here).
  while (rounds < kRounds && BiosTicks() != start - 1u) ++rounds;
  clock_gettime(CLOCK_MONOTONIC, &after);
  const int64_t spent = std::max<int64_t>(Nanoseconds(after) - Nanoseconds(before), 1);
  const int64_t tickNs = Nanoseconds(PeriodOf(kStandardDivisor));
  return uint32_t(std::min<int64_t>(int64_t(rounds) * tickNs / spent, UINT32_MAX));
}

uint64_t TPosixMachine::ProcessorNs() {
  timespec ts{};
  // The system call itself, not the C runtime's wrapper: the address a tick
  // interrupts is then the program's own, and errno is left alone.
  if (posix_arch::ClockGettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return TMachine::ProcessorNs();
  return uint64_t(ts.tv_sec) * 1'000'000'000u + uint64_t(ts.tv_nsec);
}

bool TPosixMachine::Halt(int wakeFd) {
  HaltFrame_ = static_cast<const std::byte*>(__builtin_frame_address(0));
  pollfd fd{wakeFd, POLLIN, 0};
  const timespec tick = PeriodOf(TimerDivisor());
  const int savedErrno = errno;
  const int ready = ppoll(wakeFd >= 0 ? &fd : nullptr, wakeFd >= 0 ? 1 : 0, &tick, nullptr);
  errno = savedErrno;
  HaltFrame_ = nullptr;
  return ready > 0 && fd.revents != 0;
}

void TPosixMachine::SoundSpeaker(uint16_t hz) {
  // Works on a virtual console; anywhere else the speaker stays silent.
  const int savedErrno = errno;
  ioctl(STDOUT_FILENO, KIOCSOUND, hz == 0 ? 0 : int(kTimerInputHz / hz));
  errno = savedErrno;
}

// --- The code map: the tick's place, the callers of own code, the return
// into own code. Here with the handler that reads it, so that a tick enters
// no other file to learn where it stands. ---

namespace {

enum class TStep : uint8_t { Stepped, Bottom, Lost };

// One frame up: from the routine at (pc, sp, fp) under rule to its caller,
// whose return address becomes pc. first: the routine is the one the walk
// started in (only its return address may still be in the link register,
// lr; 0 where calls push it). Reads only aligned slots within [low, high);
// Bottom when the frame reaches high (the flow's own bottom), Lost when a
// slot lies outside or the return address is in no place left to read.
[[gnu::always_inline]] inline TStep StepToCaller(const TFrameRule& rule, bool first, uintptr_t lr, uintptr_t low,
                                                 uintptr_t high, uintptr_t& pc, uintptr_t& sp, uintptr_t& fp) {
  const uintptr_t cfa = (rule.CfaFromFp ? fp : sp) + uintptr_t(intptr_t(rule.CfaOffset));
  if (cfa >= high) return TStep::Bottom;
  if (rule.RaInLink && (!first || lr == 0)) return TStep::Lost;
  const uintptr_t slot = cfa + uintptr_t(intptr_t(rule.RaSlot));
  if (!rule.RaInLink && ((slot & 7) != 0 || slot < low || slot >= high)) return TStep::Lost;
  if (rule.FpSlot != 0) {
    const uintptr_t fpSlot = cfa + uintptr_t(intptr_t(rule.FpSlot));
    if ((fpSlot & 7) != 0 || fpSlot < low || fpSlot >= high) return TStep::Lost;
    fp = *reinterpret_cast<const uintptr_t*>(fpSlot);
  }
  pc = rule.RaInLink ? lr : *reinterpret_cast<const uintptr_t*>(slot);
  sp = cfa;
  return TStep::Stepped;
}

}  // namespace

bool TCodeMap::AddModule(TCodeRange r, const uint8_t* tables) {
  if (ModuleCount == kMaxModules || tables == nullptr) return false;
  ModuleTables[ModuleCount] = tables;
  Module[ModuleCount++] = r;
  return true;
}

QUORIN_SWITCH_SECTION int TCodeMap::ModuleIndex(uintptr_t pc) const {
  for (int i = 0; i < ModuleCount; ++i)
    if (pc >= Module[i].Low && pc < Module[i].High) return i;
  return -1;
}

QUORIN_SWITCH_SECTION __attribute__((no_sanitize("address"))) uintptr_t TCodeMap::ReturnIntoOwn(
    const TInterruptedState& state, uintptr_t base) const {
  uintptr_t pc = state.Pc;
  uintptr_t sp = state.Sp;
  uintptr_t fp = state.Fp;
  bool exact = true;
  for (int frames = 0; frames < kMaxWalk; ++frames) {
    if (!exact && OwnCode(pc)) return pc;
    const uintptr_t at = exact ? pc : pc - 1;
    TFrameRule found;
    const TFrameRule* rule = RuleFor(at);
    if (rule == nullptr) {
      const int module = ModuleIndex(at);
      if (module < 0 || !TablesRuleAt(ModuleTables[module], at, found)) return 0;
      rule = &found;
    }
    if (StepToCaller(*rule, frames == 0, state.Lr, state.Sp, base, pc, sp, fp) != TStep::Stepped) return 0;
    exact = false;
  }
  return 0;
}

void TCodeMap::Clear() {
  for (TMemo& m : Memo) m = TMemo{};
  ModuleCount = 0;
  OwnCount = 0;
  Rules = 0;
  HandlerPath = {};
}

bool TCodeMap::AddOwn(TCodeRange r, const uint8_t* tables) {
  if (OwnCount == kMaxOwn) return false;
  OwnTables[OwnCount] = tables;
  Own[OwnCount++] = r;
  return true;
}

bool TCodeMap::AddRules(const TFrameRule* rules, int count) {
  if (Rules + count > kMaxRules) return false;
  for (int k = 0; k < count; ++k) {
    // Kept sorted by address and apart; a stretch already known (two names
    // for one body) is not added twice.
    int at = Rules;
    while (at > 0 && Rule[at - 1].Low > rules[k].Low) --at;
    if ((at > 0 && Rule[at - 1].High > rules[k].Low) || (at < Rules && Rule[at].Low < rules[k].High)) continue;
    for (int j = Rules; j > at; --j) Rule[j] = Rule[j - 1];
    Rule[at] = rules[k];
    ++Rules;
  }
  return true;
}

QUORIN_SWITCH_SECTION int TCodeMap::OwnIndex(uintptr_t pc) const {
  for (int i = 0; i < OwnCount; ++i)
    if (pc >= Own[i].Low && pc < Own[i].High) return i;
  return -1;
}

QUORIN_SWITCH_SECTION bool TCodeMap::OwnCode(uintptr_t pc) const { return OwnIndex(pc) >= 0; }

QUORIN_SWITCH_SECTION const TFrameRule* TCodeMap::RuleFor(uintptr_t pc) const {
  int low = 0;
  int high = Rules;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (Rule[mid].High <= pc)
      low = mid + 1;
    else
      high = mid;
  }
  return low < Rules && Rule[low].Low <= pc ? &Rule[low] : nullptr;
}

// The slots read belong to runtime frames, never to an instrumented one.
QUORIN_SWITCH_SECTION __attribute__((no_sanitize("address"))) TFlowPlace TCodeMap::PlaceOf(
    const TInterruptedState& state, TInterruptedState* ownFrame, bool* exact) const {
  if (state.Pc >= HandlerPath.Low && state.Pc < HandlerPath.High) return TFlowPlace::Handler;
  if (exact != nullptr) *exact = true;
  if (ownFrame != nullptr) *ownFrame = state;
  if (OwnCode(state.Pc)) return TFlowPlace::Safe;
  if (exact != nullptr) *exact = false;
  uintptr_t pc = state.Pc;
  uintptr_t sp = state.Sp;
  uintptr_t fp = state.Fp;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    // A return address may follow a call that ends its routine: look the
    // caller up by the call's last byte.
    const TFrameRule* rule = RuleFor(depth == 0 ? pc : pc - 1);
    if (rule == nullptr) return TFlowPlace::Foreign;
    // Only the interrupted routine's own return address can still be in the
    // link register: a caller's was overwritten by its call.
    if (StepToCaller(*rule, depth == 0, state.Lr, state.Sp, state.Sp + kMaxStackRead, pc, sp, fp) != TStep::Stepped)
      return TFlowPlace::Foreign;
    if (pc >= HandlerPath.Low && pc < HandlerPath.High) return TFlowPlace::Handler;
    if (OwnCode(pc)) {
      if (ownFrame != nullptr) *ownFrame = TInterruptedState{pc, sp, fp};
      return TFlowPlace::Safe;
    }
  }
  return TFlowPlace::Foreign;
}

QUORIN_SWITCH_SECTION __attribute__((no_sanitize("address"))) bool TCodeMap::TablesRuleAt(
    const uint8_t* tables, uintptr_t pc, TFrameRule& out) const {
  TMemo& m = Memo[(pc ^ (pc >> 9)) % kMemoSize];
  if (m.Pc != pc) {
    m.Pc = pc;
    m.Known = FrameRuleAt(tables, pc, m.Rule);
  }
  out = m.Rule;
  return m.Known;
}

// Own frames and the reentrant routines they called read alike; the walk
// only ever reads the slots the rules give, each between own.Sp and base.
QUORIN_SWITCH_SECTION __attribute__((no_sanitize("address"))) TFlowPlace TCodeMap::CallersOf(
    const TInterruptedState& own, bool exact, uintptr_t base) const {
  uintptr_t pc = own.Pc;
  uintptr_t sp = own.Sp;
  uintptr_t fp = own.Fp;
  for (int frames = 0; frames < kMaxWalk; ++frames) {
    // A return address may follow a call that ends its routine.
    const uintptr_t at = exact ? pc : pc - 1;
    TFrameRule found;
    const TFrameRule* rule = RuleFor(at);
    if (rule == nullptr) {
      const int module = OwnIndex(at);
      if (module < 0) return TFlowPlace::Foreign;  // called by foreign code
      if (!TablesRuleAt(OwnTables[module], at, found)) return TFlowPlace::Safe;
      rule = &found;
    }
    // Reaching the flow's own bottom, or a frame that cannot be followed
    // (no more than before the walk knew), leaves the place Safe.
    if (StepToCaller(*rule, frames == 0, own.Lr, own.Sp, base, pc, sp, fp) != TStep::Stepped) return TFlowPlace::Safe;
    exact = false;
#if defined(__x86_64__)
    if (pc == SignalReturn && SignalReturn != 0) {
      // A signal frame: the context the handler interrupted lies above the
      // return slot, and the walk goes on from its exact instruction.
      const auto* regs = reinterpret_cast<const uintptr_t*>(sp + kSignalRegsOffset);
      if (sp + kSignalRegsOffset + 8 * 17 > base) return TFlowPlace::Safe;
      pc = regs[16];
      sp = regs[15];
      fp = regs[10];
      if (sp < own.Sp) return TFlowPlace::Safe;
      exact = true;  // the interrupted instruction is looked up as it stands
    }
#endif
  }
  return TFlowPlace::Safe;
}

const char* FirstOwnRoutine(const TCodeMap& map, const TNamedCode* routines, int count) {
  for (int i = 0; i < count; ++i)
    if (routines[i].Address != 0 && map.OwnCode(routines[i].Address)) return routines[i].Name;
  return nullptr;
}

}  // namespace quorin
