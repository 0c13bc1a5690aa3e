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

inline uint32_t InstructionAt(uintptr_t at) {
  uint32_t insn;
  std::memcpy(&insn, reinterpret_cast<const void*>(at), sizeof insn);
  return insn;
}
// The field of `bits` bits at `shift`, sign-extended.
inline int64_t SignedField(uint32_t insn, int shift, int bits) {
  return int64_t(uint64_t(insn >> shift) << (64 - bits)) >> (64 - bits);
}

// A linkage stub (a jump through memory: [bti c] adrp x16, page; ldr x17,
// [x16, slot]; add x16, x16, slot; br x17): its end, 0 when code is none;
// StubTarget: where its slot sends it; StubRule: the stub keeps the
// caller's frame as it found it, the return address in the link register.
inline uintptr_t StubStart(uintptr_t code) {
  constexpr uint32_t kBtiC = 0xd503245f;
  const uintptr_t at = InstructionAt(code) == kBtiC ? code + 4 : code;
  const bool stub = (InstructionAt(at) & 0x9f00001f) == 0x90000010 &&  // adrp x16
                    (InstructionAt(at + 4) & 0xffc003ff) == 0xf9400211 &&  // ldr x17, [x16, #imm]
                    InstructionAt(at + 12) == 0xd61f0220;                  // br x17
  return stub ? at : 0;
}
inline uintptr_t StubEnd(uintptr_t code) {
  const uintptr_t at = StubStart(code);
  return at != 0 ? at + 16 : 0;
}
inline const uint8_t* StubTarget(uintptr_t code) {
  const uintptr_t at = StubStart(code);
  const uint32_t adrp = InstructionAt(at);
  const int64_t pages = (SignedField(adrp, 5, 19) << 2) | ((adrp >> 29) & 3);
  const uintptr_t page = (at & ~uintptr_t(0xfff)) + uintptr_t(pages << 12);
  const uintptr_t slot = page + ((InstructionAt(at + 4) >> 10) & 0xfff) * 8;
  return *reinterpret_cast<const uint8_t* const*>(slot);
}
inline TFrameRule StubRule(uintptr_t low, uintptr_t high) {
  TFrameRule rule{low, high, false, 0, 0};
  rule.RaInLink = true;
  return rule;
}

// Instructions are words. The target of a direct branch (b, bl, b.cond,
// cbz, cbnz, tbz, tbnz) encoded at `at` (below high); 0 when there is none.
constexpr uintptr_t kInstructionStep = 4;
inline uintptr_t DirectBranchTarget(uintptr_t at, uintptr_t high) {
  if (at + 4 > high) return 0;
  const uint32_t insn = InstructionAt(at);
  int64_t words = 0;
  if ((insn & 0x7c000000) == 0x14000000)
    words = SignedField(insn, 0, 26);  // b, bl
  else if ((insn & 0xff000010) == 0x54000000 || (insn & 0x7e000000) == 0x34000000)
    words = SignedField(insn, 5, 19);  // b.cond; cbz, cbnz
  else if ((insn & 0x7e000000) == 0x36000000)
    words = SignedField(insn, 5, 14);  // tbz, tbnz
  else
    return 0;
  return at + uintptr_t(words * 4);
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

// The length an execution breakpoint is given: one instruction.
constexpr uint64_t kBreakpointLength = 4;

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
