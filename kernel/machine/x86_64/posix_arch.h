#pragma once
// The POSIX machine on x86-64 (included by kernel/machine/posix_arch.h).
#include <sys/syscall.h>

#include <cstddef>
#include <cstring>

namespace quorin::posix_arch {

// The unwind tables' register numbers, and where a routine's return address
// is at its entry: pushed by the call, just below the canonical frame
// address (the stack pointer before the call).
constexpr unsigned kDwarfFp = 6;  // rbp
constexpr unsigned kDwarfSp = 7;
constexpr unsigned kDwarfRa = 16;  // the return address column
constexpr bool kLinkRegister = false;
constexpr int64_t kEntryCfaOffset = 8;

// The interrupted flow as the signal context shows it.
[[gnu::always_inline]] inline TInterruptedState InterruptedState(const ucontext_t& uc) {
  TInterruptedState state;
  state.Pc = uintptr_t(uc.uc_mcontext.gregs[REG_RIP]);
  state.Sp = uintptr_t(uc.uc_mcontext.gregs[REG_RSP]);
  state.Fp = uintptr_t(uc.uc_mcontext.gregs[REG_RBP]);
  return state;
}
[[gnu::always_inline]] inline const void* InterruptedSp(const ucontext_t& uc) {
  return reinterpret_cast<const void*>(uc.uc_mcontext.gregs[REG_RSP]);
}

// Where an entry that only jumps on (an endbr64, then a jump to the body)
// leads; nullptr for any other entry.
inline const uint8_t* LeadingJumpTarget(const uint8_t* code) {
  const uint8_t* at = code;
  if (at[0] == 0xf3 && at[1] == 0x0f && at[2] == 0x1e && at[3] == 0xfa) at += 4;
  if (at[0] != 0xe9) return nullptr;
  int32_t rel;
  std::memcpy(&rel, at + 1, sizeof rel);
  return at + 5 + rel;
}

// Whether the entry is a jump through memory (a procedure linkage stub of
// a program linked without position independence).
inline bool JumpsThroughMemory(const uint8_t* at) {
  if (at[0] == 0xf3 && at[1] == 0x0f && at[2] == 0x1e && at[3] == 0xfa) at += 4;  // endbr64
  if (at[0] == 0xf2) ++at;                                                         // bnd
  return at[0] == 0xff && at[1] == 0x25;
}

// A signal frame the system lays for a handler starts with the restorer's
// address (the handler's return address), followed by the context. Whether
// the copied words w (count of them, w[0] at sp) hold one at word k: the
// restorer's address, then a context whose saved stack pointer lies above
// it and whose floating-point state (if any) lies between the two.
constexpr bool kFrameHoldsRestorer = true;
constexpr std::size_t kFrameStepWords = 1;
[[gnu::always_inline]] inline bool SignalFrameAt(const uintptr_t* w, std::size_t k, std::size_t count, uintptr_t sp,
                                                 uintptr_t restorer) {
  constexpr std::size_t kSpWord = (offsetof(ucontext_t, uc_mcontext) + REG_RSP * sizeof(greg_t)) / 8 + 1;
  constexpr std::size_t kFpWord = (offsetof(ucontext_t, uc_mcontext) + offsetof(mcontext_t, fpregs)) / 8 + 1;
  if (k + kFpWord >= count || w[k] != restorer) return false;
  const uintptr_t frame = sp + k * 8;
  const uintptr_t savedSp = w[k + kSpWord];
  const uintptr_t fpState = w[k + kFpWord];
  return savedSp > frame && savedSp - frame < 65536 && (fpState == 0 || (fpState > frame && fpState < savedSp));
}

// The processor's time-stamp counter (its rate is the caller's to measure).
[[gnu::always_inline]] inline uint64_t CounterStamp() { return __builtin_ia32_rdtsc(); }

// rt_sigprocmask(SIG_UNBLOCK, set, nullptr) with a one-word set.
[[gnu::always_inline]] inline void UnblockSignals(const uint64_t* set) {
  long result = SYS_rt_sigprocmask;
  register long setSize asm("r10") = sizeof *set;
  asm volatile("syscall"
               : "+a"(result)
               : "D"(long(SIG_UNBLOCK)), "S"(set), "d"(0L), "r"(setSize)
               : "rcx", "r11", "memory");
}

// clock_gettime; 0 on success.
[[gnu::always_inline]] inline long ClockGettime(long clock, timespec* ts) {
  long result;
  asm volatile("syscall"
               : "=a"(result)
               : "0"(long(SYS_clock_gettime)), "D"(clock), "S"(ts)
               : "rcx", "r11", "memory");
  return result;
}

}  // namespace quorin::posix_arch
