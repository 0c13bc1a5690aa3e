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

// A linkage stub (a jump through memory: [endbr64] [bnd] jmp *slot(%rip)):
// its end, 0 when code is none; StubTarget: where its slot sends it;
// StubRule: the stub keeps the caller's frame as it found it.
inline const uint8_t* StubJump(uintptr_t code) {
  const auto* at = reinterpret_cast<const uint8_t*>(code);
  if (at[0] == 0xf3 && at[1] == 0x0f && at[2] == 0x1e && at[3] == 0xfa) at += 4;
  if (at[0] == 0xf2) ++at;
  return at[0] == 0xff && at[1] == 0x25 ? at : nullptr;
}
inline uintptr_t StubEnd(uintptr_t code) {
  const uint8_t* jump = StubJump(code);
  return jump != nullptr ? reinterpret_cast<uintptr_t>(jump) + 6 : 0;
}
inline const uint8_t* StubTarget(uintptr_t code) {
  const uint8_t* jump = StubJump(code);
  int32_t rel;
  std::memcpy(&rel, jump + 2, sizeof rel);
  const auto* slot = reinterpret_cast<const uint8_t* const*>(jump + 6 + rel);
  return *slot;
}
inline TFrameRule StubRule(uintptr_t low, uintptr_t high) { return TFrameRule{low, high, false, 8, 0}; }

// Instructions may start at any byte. The target of a direct call or jump
// (call, jmp or jcc with a 32-bit displacement) encoded at `at` and ending
// by high; 0 when there is none.
constexpr uintptr_t kInstructionStep = 1;
inline uintptr_t DirectBranchTarget(uintptr_t at, uintptr_t high) {
  const auto* b = reinterpret_cast<const uint8_t*>(at);
  int length = 0;
  if (at + 5 <= high && (b[0] == 0xe8 || b[0] == 0xe9))
    length = 5;  // call, jmp rel32
  else if (at + 6 <= high && b[0] == 0x0f && (b[1] & 0xf0) == 0x80)
    length = 6;  // jcc rel32
  if (length == 0) return 0;
  int32_t rel;
  std::memcpy(&rel, b + length - 4, sizeof rel);
  return at + uintptr_t(length) + uintptr_t(intptr_t(rel));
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

// The length an execution breakpoint is given (the system asks a word's).
constexpr uint64_t kBreakpointLength = sizeof(long);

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
