#pragma once
// Where did the tick find the flow? The map of the program's code that tells
// own code, foreign code and the handler path apart (the map's code is the
// POSIX machine's, in machine_posix.cpp beside the handler that reads it).
//
// A tick may switch away from the running flow only where a switch cannot
// re-enter state that is not reentrant: the allocator, stdio streams, the
// locale, the dynamic linker, the terminal library, the C++ runtime's
// allocation and exception paths. The machine tells where the interrupted
// flow stood (TFlowPlace); the dispatcher's MayTickSwitch (core/dispatcher.h)
// turns that, the machine's busy count and the running flow's switch lock
// into what the tick does. The dispatcher asks it at every tick, at every
// retry and when a switch lock is given up; nothing else decides.
//
// How a flow in foreign code is still pre-empted: the memory, string and
// maths routines of the runtime hold no state, so a tick in one that own
// code called (its caller found exactly from the routine's unwind table) is
// as safe as own code. Elsewhere the tick counts and leaves its switch due,
// and the machine retries shortly, again and again, until a retry finds the
// flow back in safe code. No return address is rewritten and no code page
// is protected: exception unwinding, the sanitizers and the loader see the
// program exactly as it is.
#include <cstddef>
#include <cstdint>

#include "kernel/machine/machine.h"

// Code of the timer interrupt path, the decision and the switch routines: a
// tick that lands in this section never switches and counts nothing.
#define QUORIN_SWITCH_SECTION __attribute__((section("quorin_switch")))

namespace quorin {


// What the signal context shows of the interrupted flow.
struct TInterruptedState {
  uintptr_t Pc = 0;
  uintptr_t Sp = 0;
  uintptr_t Fp = 0;  // rbp, x29
  uintptr_t Lr = 0;  // the link register (x30); 0 where a call pushes its return address
};

// How to find the caller of a reentrant routine at one stretch of its code:
// the canonical frame address is Sp (or Fp) + CfaOffset, the return address
// lies at CFA + RaSlot (just below the CFA where a call pushes it) or, with
// RaInLink, still in the link register, and a saved frame pointer (if FpSlot
// is not 0) at CFA + FpSlot.
struct TFrameRule {
  uintptr_t Low = 0;
  uintptr_t High = 0;
  bool CfaFromFp = false;
  int32_t CfaOffset = 8;
  int32_t FpSlot = 0;
  int32_t RaSlot = -8;
  bool RaInLink = false;
};

struct TCodeRange {
  uintptr_t Low = 0;
  uintptr_t High = 0;
  bool Holds(uintptr_t a) const { return a >= Low && a < High; }
};

// The map of the program's code the POSIX machine classifies a tick by.
// Built once before the timer starts; read only by the tick.
class TCodeMap {
 public:
  static constexpr int kMaxOwn = 16;
  static constexpr int kMaxRules = 4096;

  // Own code (the main executable's text, the kernel's module when that is
  // a shared library of its own, and modules a program declared its own),
  // with its module's unwind tables (nullptr: none).
  bool AddOwn(TCodeRange r, const uint8_t* tables = nullptr);
  void SetHandlerPath(TCodeRange r) { HandlerPath = r; }
  // Rules for one reentrant routine, sorted by address within it.
  bool AddRules(const TFrameRule* rules, int count);
  void Clear();

  bool OwnCode(uintptr_t pc) const;
  bool HandlerCode(uintptr_t pc) const { return HandlerPath.Holds(pc); }
  int RuleCount() const { return Rules; }

  // Where a flow stopped at state stands (the idle halt and the signal mask
  // are the machine's to add). Inside a reentrant routine it follows the
  // rules up the callers, through other reentrant routines, to the first
  // caller that is not one: own code makes the place Safe. It reads the
  // interrupted stack only at the slots the rules give, each checked to lie
  // above the stack pointer and within kMaxStackRead bytes of it.
  // When the place is Safe and ownFrame is given, it receives the state of
  // the own frame reached (exact: the interrupted one itself).
  TFlowPlace PlaceOf(const TInterruptedState& state, TInterruptedState* ownFrame = nullptr,
                     bool* exact = nullptr) const;
  static constexpr uintptr_t kMaxStackRead = 16384;
  static constexpr int kMaxDepth = 4;

  // Whether own code standing at own (exact: the interrupted instruction
  // itself, else a return address) was called, through any number of own
  // frames, by foreign code that is not a reentrant routine: Foreign then
  // (a callback, whose caller may hold a lock or be halfway through a
  // change), Safe otherwise. The walk follows each own frame by its
  // module's unwind tables (or a rule given to AddRules) and each reentrant
  // routine by its rules, reading the stack only between own.Sp and base;
  // it ends Safe at a frame whose canonical frame address reaches base (the
  // flow's own bottom), at an own frame the tables do not describe, and
  // after kMaxWalk frames.
  TFlowPlace CallersOf(const TInterruptedState& own, bool exact, uintptr_t base) const;
  static constexpr int kMaxWalk = 64;
  // Every loaded module's code with its unwind tables, for the walk behind
  // ReturnIntoOwn (modules loaded later are unknown to it).
  static constexpr int kMaxModules = 64;
  bool AddModule(TCodeRange r, const uint8_t* tables);
  // The first address at which a flow stopped in foreign code at state goes
  // back into own code: the return address of the outermost foreign frame,
  // found by each frame's unwind tables, reading the stack only between
  // state.Sp and base. 0 when a frame cannot be followed.
  uintptr_t ReturnIntoOwn(const TInterruptedState& state, uintptr_t base) const;
  // The return address the system gives signal handlers: the walk goes on
  // through a signal frame into the code the signal interrupted.
  void SetSignalReturn(uintptr_t address) { SignalReturn = address; }
  // Where a signal frame's saved general registers start, from its return
  // slot's end (the context's flags, link and stack come first); the
  // registers follow in the system's order (rbp the 11th, rsp the 16th,
  // rip the 17th).
  static constexpr uintptr_t kSignalRegsOffset = 40;
  // The rule for the code at pc; nullptr outside every reentrant routine.
  const TFrameRule* RuleFor(uintptr_t pc) const;

 private:
  int OwnIndex(uintptr_t pc) const;
  // The rule of own code at pc from its module's tables, remembered: the
  // same few return addresses come back tick after tick. Only the tick
  // reads and writes the memo, and it never runs twice at once.
  bool TablesRuleAt(const uint8_t* tables, uintptr_t pc, TFrameRule& out) const;
  int ModuleIndex(uintptr_t pc) const;
  struct TMemo {
    uintptr_t Pc = 0;
    bool Known = false;
    TFrameRule Rule;
  };
  static constexpr int kMemoSize = 256;
  mutable TMemo Memo[kMemoSize];

  TCodeRange Module[kMaxModules];
  const uint8_t* ModuleTables[kMaxModules] = {};
  int ModuleCount = 0;
  TCodeRange Own[kMaxOwn];
  const uint8_t* OwnTables[kMaxOwn] = {};
  int OwnCount = 0;
  TCodeRange HandlerPath;
  uintptr_t SignalReturn = 0;
  TFrameRule Rule[kMaxRules];
  int Rules = 0;
};

// Frame rules of the routine whose code holds address (found through its
// module's unwind tables). Returns the number of rules written (at most
// room), 0 when the routine's unwind information is missing or uses a form
// the tick cannot follow. Not for signal handlers.
int FrameRulesOf(const void* address, TFrameRule* out, int room);

// The unwind tables (.eh_frame_hdr) of the module that holds address;
// nullptr when it has none.
const uint8_t* UnwindTablesOf(const void* address);
// The frame rule in force at pc, read from a module's unwind tables: true
// when the tables describe pc in a form the tick can follow. Reads memory
// only, so a tick may call it.
bool FrameRuleAt(const uint8_t* tables, uintptr_t pc, TFrameRule& out);

struct TNamedCode {
  const char* Name;
  uintptr_t Address;
};
// The first of count routines that lies in own code; nullptr when none does.
const char* FirstOwnRoutine(const TCodeMap& map, const TNamedCode* routines, int count);

// The runtime routines a tick may switch inside, when they were called
// straight from own code (or from another of them): they hold no lock,
// allocate nothing and keep no state between calls.
extern const char* const kReentrantRoutines[];
extern const std::size_t kReentrantRoutineCount;

}  // namespace quorin
