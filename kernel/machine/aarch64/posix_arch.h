#pragma once
// The POSIX machine on AArch64 (included by kernel/machine/posix_arch.h).
#include <sys/syscall.h>

#include <cstddef>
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
[[gnu::always_inline]] inline const void* InterruptedSp(const ucontext_t& uc) {
  return reinterpret_cast<const void*>(uc.uc_mcontext.sp);
}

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

// Whether the entry is a jump through memory (a procedure linkage stub of
// a program linked without position independence: adrp x16, then a load of
// x17 from x16's page and a branch to it).
inline bool JumpsThroughMemory(const uint8_t* at) {
  constexpr uint32_t kBtiC = 0xd503245f;
  uint32_t insn[2];
  std::memcpy(insn, at, sizeof insn);
  if (insn[0] == kBtiC) std::memcpy(insn, at + 4, sizeof insn);
  return (insn[0] & 0x9f00001f) == 0x90000010 && (insn[1] & 0xffc003ff) == 0xf9400211;
}

// A signal frame the system lays for a handler starts, 16-byte aligned,
// with the signal's information (128 bytes) and the context; the handler's
// return address is in its link register, not in the frame. Right below the
// interrupted stack pointer (rounded down to 16 bytes) the system leaves a
// frame record of the interrupted x29 and x30, the same two the context
// holds. Whether the copied words w (count of them, w[0] at sp) hold such a
// frame at word k: a saved stack pointer above it, and that record below it
// matching the context's registers.
constexpr bool kFrameHoldsRestorer = false;
constexpr std::size_t kFrameStepWords = 2;
[[gnu::always_inline]] inline bool SignalFrameAt(const uintptr_t* w, std::size_t k, std::size_t count, uintptr_t sp,
                                                 uintptr_t) {
  constexpr std::size_t kContext = 128 + offsetof(ucontext_t, uc_mcontext);
  constexpr std::size_t kSpWord = (kContext + offsetof(mcontext_t, sp)) / 8;
  constexpr std::size_t kFpWord = (kContext + offsetof(mcontext_t, regs) + 29 * 8) / 8;  // x30 follows
  if (k + kSpWord >= count) return false;
  const uintptr_t frame = sp + k * 8;
  const uintptr_t savedSp = w[k + kSpWord];
  if (savedSp <= frame + kSpWord * 8 || savedSp - frame >= 65536) return false;
  const std::size_t record = ((savedSp - 16) & ~uintptr_t(15)) / 8 - sp / 8;  // sp is 16-byte aligned
  return record + 1 < count && w[record] == w[k + kFpWord] && w[record + 1] == w[k + kFpWord + 1];
}

// The generic timer's virtual count (its rate is the caller's to measure).
[[gnu::always_inline]] inline uint64_t CounterStamp() {
  uint64_t count;
  asm volatile("mrs %0, cntvct_el0" : "=r"(count));
  return count;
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
