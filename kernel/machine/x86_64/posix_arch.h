#pragma once
// The POSIX machine on x86-64 (included by kernel/machine/posix_arch.h).
#include <sys/syscall.h>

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
inline const void* InterruptedSp(const ucontext_t& uc) {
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
