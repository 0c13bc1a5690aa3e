#include "kernel/machine/tick_decision.h"

namespace quorin {

// Memory, string and maths routines of the C runtime. Each keeps nothing
// between calls, takes no lock, allocates nothing and calls no other routine
// that would. A routine's helpers that own code does not call by name (a
// maths routine's body behind its wrapper, its slow paths) are not listed:
// a tick in one stays foreign unless the machine gave it rules of its own.
const char* const kReentrantRoutines[] = {
    "memcpy", "memmove", "memset", "memcmp", "memchr", "memrchr", "mempcpy", "bcmp",
    "strlen", "strnlen", "strcmp", "strncmp", "strchr", "strrchr", "strchrnul", "strcpy",
    "strncpy", "stpcpy", "strcat", "strncat", "strspn", "strcspn", "strpbrk", "strstr",
    "wmemset", "wmemcpy", "wmemmove", "wcslen", "wcscmp", "wcschr",
    "sin", "cos", "tan", "asin", "acos", "atan", "atan2", "sinh", "cosh", "tanh",
    "exp", "exp2", "expm1", "log", "log2", "log10", "log1p", "pow", "sqrt", "cbrt",
    "hypot", "fmod", "floor", "ceil", "round", "trunc", "lround", "modf", "frexp", "ldexp",
    "sinf", "cosf", "tanf", "atan2f", "expf", "exp2f", "logf", "log2f", "powf", "sqrtf",
    "sincos", "sincosf", "asinf", "acosf", "atanf", "sinhf", "coshf", "tanhf", "expm1f", "log10f",
    "log1pf", "cbrtf", "hypotf", "fmodf", "exp10", "exp10f",
};
const std::size_t kReentrantRoutineCount = sizeof kReentrantRoutines / sizeof kReentrantRoutines[0];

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

QUORIN_SWITCH_SECTION TTickAnswer MayTickSwitch(TFlowPlace place, bool busyHeld, bool switchLocked) {
  if (place == TFlowPlace::Handler) return TTickAnswer::Hold;
  if (switchLocked) return TTickAnswer::Refuse;
  if (busyHeld || place == TFlowPlace::Foreign) return TTickAnswer::Defer;
  return TTickAnswer::Switch;
}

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
