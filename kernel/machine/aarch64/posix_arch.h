#pragma once
// The POSIX machine on AArch64 (included by kernel/machine/posix_arch.h).
#include <sys/syscall.h>

#include <cstring>

namespace quorin::posix_arch {

// The unwind tables' register numbers, and where a routine's return address
// is at its entry: in the link register x30, the canonical frame address
// being the stack pointer itself.
constexpr unsigned kDwarfFp = 29;
constexpr unsigned kDwarfSp = 31;
constexpr unsigned kDwarfRa = 30;  // x30, the return address column
constexpr bool kLinkRegister = true;
constexpr int64_t kEntryCfaOffset = 0;

// The interrupted flow as the signal context shows it; the link register
// holds the return address of a routine that has not saved it yet.
[[gnu::always_inline]] inline TInterruptedState InterruptedState(const ucontext_t& uc) {
  TInterruptedState state;
  state.Pc = uintptr_t(uc.uc_mcontext.pc);
  state.Sp = uintptr_t(uc.uc_mcontext.sp);
  state.Fp = uintptr_t(uc.uc_mcontext.regs[29]);
  state.Lr = uintptr_t(uc.uc_mcontext.regs[30]);
  return state;
}
inline const void* InterruptedSp(const ucontext_t& uc) { return reinterpret_cast<const void*>(uc.uc_mcontext.sp); }

// Where an entry that only branches on (a landing pad, then a branch to the
// body) leads; nullptr for any other entry.
inline const uint8_t* LeadingJumpTarget(const uint8_t* code) {
  constexpr uint32_t kBtiC = 0xd503245f;
  constexpr uint32_t kBranchMask = 0xfc000000;
  constexpr uint32_t kBranch = 0x14000000;  // b imm26
  const uint8_t* at = code;
  uint32_t insn;
  std::memcpy(&insn, at, sizeof insn);
  if (insn == kBtiC) {
    at += 4;
    std::memcpy(&insn, at, sizeof insn);
  }
  if ((insn & kBranchMask) != kBranch) return nullptr;
  const int64_t words = int64_t(uint64_t(insn & 0x03ffffff) << 38) >> 38;  // sign-extended imm26
  return at + words * 4;
}

// rt_sigprocmask(SIG_UNBLOCK, set, nullptr) with a one-word set.
[[gnu::always_inline]] inline void UnblockSignals(const uint64_t* set) {
  register long number asm("x8") = SYS_rt_sigprocmask;
  register long how asm("x0") = SIG_UNBLOCK;
  register const uint64_t* in asm("x1") = set;
  register long out asm("x2") = 0;
  register long setSize asm("x3") = sizeof *set;
  asm volatile("svc #0" : "+r"(how) : "r"(number), "r"(in), "r"(out), "r"(setSize) : "memory");
}

// clock_gettime; 0 on success.
[[gnu::always_inline]] inline long ClockGettime(long clock, timespec* ts) {
  register long number asm("x8") = SYS_clock_gettime;
  register long result asm("x0") = clock;
  register timespec* out asm("x1") = ts;
  asm volatile("svc #0" : "+r"(result) : "r"(number), "r"(out) : "memory");
  return result;
}

}  // namespace quorin::posix_arch
