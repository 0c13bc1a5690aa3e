// Frame rules of a runtime routine, read from its module's unwind tables
// (.eh_frame_hdr and .eh_frame). Only what the tick needs is followed: where
// the canonical frame address is (the stack or frame pointer plus an
// offset), where the return address is (just below it where calls push it;
// in the link register or a stack slot where they do not), and where the
// frame pointer was saved. A routine whose tables say anything else is left
// out, so a tick in it stays foreign.
#include <link.h>

#include <cstring>

#include "kernel/machine/posix_arch.h"
#include "kernel/machine/tick_decision.h"

// The readers a tick runs (FrameRuleAt) read only the unwind tables, and
// run on the interrupted flow's stack under the handler's frames: built
// without the address sanitizer's checks and red zones, so that they stay
// as shallow as the rest of the tick.
#define QUORIN_TICK_READER __attribute__((no_sanitize("address")))

namespace quorin {

namespace {

constexpr uint8_t kPeAbsPtr = 0x00;
constexpr uint8_t kPeUdata4 = 0x03;
constexpr uint8_t kPeSdata4 = 0x0b;
constexpr uint8_t kPeUdata8 = 0x04;
constexpr uint8_t kPeSdata8 = 0x0c;
constexpr uint8_t kPePcRel = 0x10;
constexpr uint8_t kPeDataRel = 0x30;
constexpr uint8_t kPeOmit = 0xff;

constexpr unsigned kRegFp = posix_arch::kDwarfFp;
constexpr unsigned kRegSp = posix_arch::kDwarfSp;
constexpr unsigned kRegRa = posix_arch::kDwarfRa;

class TReader {
 public:
  TReader(const uint8_t* at, const uint8_t* end) : At(at), End(end) {}
  bool Ok() const { return Good && At <= End; }
  bool AtEnd() const { return At >= End; }
  const uint8_t* Where() const { return At; }
  void Skip(uintptr_t n) {
    if (uintptr_t(End - At) < n) Good = false;
    At += n;
  }
  uint8_t U8() {
    if (At >= End) {
      Good = false;
      return 0;
    }
    return *At++;
  }
  template <typename T>
  T Fixed() {
    T v{};
    if (uintptr_t(End - At) < sizeof v) {
      Good = false;
      return v;
    }
    std::memcpy(&v, At, sizeof v);
    At += sizeof v;
    return v;
  }
  uint64_t Uleb() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t b = U8();
      v |= uint64_t(b & 0x7f) << shift;
      if ((b & 0x80) == 0) return v;
    }
    Good = false;
    return v;
  }
  int64_t Sleb() {
    int64_t v = 0;
    int shift = 0;
    uint8_t b = 0;
    do {
      b = U8();
      v |= int64_t(b & 0x7f) << shift;
      shift += 7;
    } while ((b & 0x80) != 0 && shift < 64);
    if (shift < 64 && (b & 0x40) != 0) v |= -(int64_t(1) << shift);
    return v;
  }
  // A pointer in one of the encodings the toolchain emits; dataBase for
  // data-relative ones.
  uintptr_t Pointer(uint8_t enc, uintptr_t dataBase = 0) {
    const auto here = reinterpret_cast<uintptr_t>(At);
    uintptr_t v = 0;
    switch (enc & 0x0f) {
      case kPeAbsPtr: v = Fixed<uintptr_t>(); break;
      case kPeUdata4: v = Fixed<uint32_t>(); break;
      case kPeSdata4: v = uintptr_t(intptr_t(Fixed<int32_t>())); break;
      case kPeUdata8: v = uintptr_t(Fixed<uint64_t>()); break;
      case kPeSdata8: v = uintptr_t(Fixed<int64_t>()); break;
      default: Good = false; return 0;
    }
    switch (enc & 0x70) {
      case 0: break;
      case kPePcRel: v += here; break;
      case kPeDataRel: v += dataBase; break;
      default: Good = false;
    }
    return v;
  }

 private:
  const uint8_t* At;
  const uint8_t* End;
  bool Good = true;
};

struct TModuleQuery {
  uintptr_t Address = 0;
  const uint8_t* EhFrameHdr = nullptr;
};

int FindModule(dl_phdr_info* info, std::size_t, void* data) {
  auto* q = static_cast<TModuleQuery*>(data);
  bool holds = false;
  const uint8_t* hdr = nullptr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    const uintptr_t low = info->dlpi_addr + ph.p_vaddr;
    if (ph.p_type == PT_LOAD && q->Address >= low && q->Address < low + ph.p_memsz) holds = true;
    if (ph.p_type == PT_GNU_EH_FRAME) hdr = reinterpret_cast<const uint8_t*>(low);
  }
  if (!holds) return 0;
  q->EhFrameHdr = hdr;
  return 1;
}

// The frame description entry covering address, through the sorted table of
// .eh_frame_hdr; nullptr when there is none.
QUORIN_TICK_READER const uint8_t* FindFde(const uint8_t* hdr, uintptr_t address) {
  TReader r(hdr, hdr + 16);
  const uint8_t version = r.U8();
  const uint8_t frameEnc = r.U8();
  const uint8_t countEnc = r.U8();
  const uint8_t tableEnc = r.U8();
  if (!r.Ok() || version != 1 || tableEnc != (kPeDataRel | kPeSdata4) || countEnc == kPeOmit) return nullptr;
  TReader body(hdr + 4, hdr + 64);
  body.Pointer(frameEnc, reinterpret_cast<uintptr_t>(hdr));
  const uintptr_t count = body.Pointer(countEnc, reinterpret_cast<uintptr_t>(hdr));
  if (!body.Ok()) return nullptr;
  const auto* table = reinterpret_cast<const int32_t*>(body.Where());
  const auto base = reinterpret_cast<uintptr_t>(hdr);
  uintptr_t low = 0;
  uintptr_t high = count;
  while (low < high) {  // the last entry starting at or below address
    const uintptr_t mid = (low + high) / 2;
    if (base + uintptr_t(intptr_t(table[2 * mid])) <= address)
      low = mid + 1;
    else
      high = mid;
  }
  if (low == 0) return nullptr;
  return reinterpret_cast<const uint8_t*>(base + uintptr_t(intptr_t(table[2 * (low - 1) + 1])));
}

struct TCfaState {
  unsigned Reg = kRegSp;
  int64_t Offset = posix_arch::kEntryCfaOffset;
  int64_t FpSlot = 0;
  int64_t RaSlot = -8;
  bool RaInLink = posix_arch::kLinkRegister;
  bool RaSigned = false;  // a pointer-authentication code is in the return address
  bool Valid = true;
};

struct TCie {
  uint64_t CodeAlign = 1;
  int64_t DataAlign = -8;
  uint8_t FdeEnc = kPeAbsPtr;
  bool Augmented = false;
  const uint8_t* Program = nullptr;
  const uint8_t* End = nullptr;
};

QUORIN_TICK_READER bool ReadCie(const uint8_t* cie, TCie& out) {
  const uint32_t length = *reinterpret_cast<const uint32_t*>(cie);
  if (length == 0 || length == 0xffffffffu) return false;
  TReader r(cie + 4, cie + 4 + length);
  if (r.Fixed<uint32_t>() != 0) return false;  // not a CIE
  const uint8_t version = r.U8();
  if (version != 1 && version != 3) return false;
  const char* aug = reinterpret_cast<const char*>(r.Where());
  const std::size_t augLen = strnlen(aug, 16);
  r.Skip(augLen + 1);
  out.CodeAlign = r.Uleb();
  out.DataAlign = r.Sleb();
  const uint64_t ra = version == 1 ? r.U8() : r.Uleb();
  if (ra != kRegRa) return false;
  if (aug[0] == 'z') {
    out.Augmented = true;
    const uint64_t dataLen = r.Uleb();
    TReader data(r.Where(), r.Where() + dataLen);
    for (std::size_t i = 1; i < augLen; ++i) {
      switch (aug[i]) {
        case 'R': out.FdeEnc = data.U8(); break;
        case 'L': data.U8(); break;
        case 'P': data.Pointer(data.U8()); break;
        case 'S':
        case 'B': break;
        default: return false;
      }
    }
    r.Skip(dataLen);
  } else if (aug[0] != '\0') {
    return false;
  }
  out.Program = r.Where();
  out.End = cie + 4 + length;
  return r.Ok();
}

class TRuleWriter {
 public:
  TRuleWriter(TFrameRule* out, int room) : Out(out), Room(room) {}
  // Keeps only the rule in force at pc (written to out[0]).
  TRuleWriter(TFrameRule* out, uintptr_t pc) : Out(out), Room(1), Want(pc), OneOnly(true) {}
  // The state s holds from low to high.
  void Emit(uintptr_t low, uintptr_t high, const TCfaState& s) {
    if (low >= high || !s.Valid || s.RaSigned) return;
    const TFrameRule rule{low, high, s.Reg == kRegFp, int32_t(s.Offset), int32_t(s.FpSlot), int32_t(s.RaSlot),
                          s.RaInLink};
    if (OneOnly) {
      if (Want >= low && Want < high) {
        Out[0] = rule;
        Count = 1;
      }
      return;
    }
    if (Count > 0) {
      TFrameRule& last = Out[Count - 1];
      if (last.High == low && last.CfaFromFp == rule.CfaFromFp && last.CfaOffset == rule.CfaOffset &&
          last.FpSlot == rule.FpSlot && last.RaSlot == rule.RaSlot && last.RaInLink == rule.RaInLink) {
        last.High = high;
        return;
      }
    }
    if (Count == Room) {
      Full = true;
      return;
    }
    Out[Count++] = rule;
  }
  int Count = 0;
  bool Full = false;

 private:
  TFrameRule* Out;
  int Room;
  uintptr_t Want = 0;
  bool OneOnly = false;
};

// Runs one call-frame program. loc advances through the routine; rules go to
// w for the code from pcBegin on (the CIE's initial program has no
// locations). False on an instruction the tick does not follow.
QUORIN_TICK_READER bool RunProgram(TReader r, const TCie& cie, TCfaState& s, const TCfaState& initial, uintptr_t& loc, uintptr_t pcEnd,
                TRuleWriter* w) {
  constexpr int kStackDepth = 4;
  TCfaState saved[kStackDepth];
  int depth = 0;
  auto advance = [&](uint64_t delta) {
    const uintptr_t next = loc + uintptr_t(delta * cie.CodeAlign);
    if (w != nullptr) w->Emit(loc, next < pcEnd ? next : pcEnd, s);
    loc = next;
  };
  auto setOffset = [&](uint64_t reg, int64_t offset) {
    if (reg == kRegFp) s.FpSlot = offset;
    if (reg == kRegRa) {
      // Where calls push it, the return address has one place only.
      if (!posix_arch::kLinkRegister && offset != -8) s.Valid = false;
      s.RaSlot = offset;
      s.RaInLink = false;
    }
  };
  auto restore = [&](uint64_t reg) {
    if (reg == kRegFp) s.FpSlot = initial.FpSlot;
    if (reg == kRegRa) {
      s.RaSlot = initial.RaSlot;
      s.RaInLink = initial.RaInLink;
    }
  };
  auto other = [&](uint64_t reg) {  // a rule the tick cannot follow
    if (reg == kRegFp || reg == kRegRa || reg == kRegSp) s.Valid = false;
  };
  while (!r.AtEnd()) {
    const uint8_t op = r.U8();
    const uint8_t low6 = op & 0x3f;
    switch (op & 0xc0) {
      case 0x40: advance(low6); continue;
      case 0x80: setOffset(low6, int64_t(r.Uleb()) * cie.DataAlign); continue;
      case 0xc0: restore(low6); continue;
      default: break;
    }
    switch (op) {
      case 0x00: break;                                      // nop
      case 0x02: advance(r.U8()); break;                     // advance_loc1
      case 0x03: advance(r.Fixed<uint16_t>()); break;        // advance_loc2
      case 0x04: advance(r.Fixed<uint32_t>()); break;        // advance_loc4
      case 0x05: {                                           // offset_extended
        const uint64_t reg = r.Uleb();
        setOffset(reg, int64_t(r.Uleb()) * cie.DataAlign);
        break;
      }
      case 0x06: restore(r.Uleb()); break;  // restore_extended
      case 0x07: {  // undefined
        const uint64_t reg = r.Uleb();
        if (reg == kRegRa) s.Valid = false;
        if (reg == kRegFp) s.FpSlot = 0;
        break;
      }
      case 0x08: {  // same_value: back in the register, which only a link register can hold
        const uint64_t reg = r.Uleb();
        if (reg == kRegRa && !posix_arch::kLinkRegister) s.Valid = false;
        if (reg == kRegRa) s.RaInLink = true;
        if (reg == kRegFp) s.FpSlot = 0;
        break;
      }
      case 0x09: {  // register
        other(r.Uleb());
        other(r.Uleb());
        break;
      }
      case 0x0a:  // remember_state
        if (depth == kStackDepth) return false;
        saved[depth++] = s;
        break;
      case 0x0b:  // restore_state
        if (depth == 0) return false;
        s = saved[--depth];
        break;
      case 0x0c:  // def_cfa
        s.Reg = unsigned(r.Uleb());
        s.Offset = int64_t(r.Uleb());
        break;
      case 0x0d: s.Reg = unsigned(r.Uleb()); break;     // def_cfa_register
      case 0x0e: s.Offset = int64_t(r.Uleb()); break;   // def_cfa_offset
      case 0x0f: s.Valid = false; r.Skip(r.Uleb()); break;  // def_cfa_expression
      case 0x10:                                         // expression
      case 0x16: {                                       // val_expression
        other(r.Uleb());
        r.Skip(r.Uleb());
        break;
      }
      case 0x11: {  // offset_extended_sf
        const uint64_t reg = r.Uleb();
        setOffset(reg, r.Sleb() * cie.DataAlign);
        break;
      }
      case 0x12:  // def_cfa_sf
        s.Reg = unsigned(r.Uleb());
        s.Offset = r.Sleb() * cie.DataAlign;
        break;
      case 0x13: s.Offset = r.Sleb() * cie.DataAlign; break;  // def_cfa_offset_sf
      case 0x14:                                              // val_offset
        other(r.Uleb());
        r.Uleb();
        break;
      case 0x15:  // val_offset_sf
        other(r.Uleb());
        r.Sleb();
        break;
      case 0x2d:  // AArch64: negate_ra_state, the return address signed or no longer
        if (!posix_arch::kLinkRegister) return false;
        s.RaSigned = !s.RaSigned;
        break;
      case 0x2e: r.Uleb(); break;  // GNU_args_size
      case 0x2f: {                 // GNU_negative_offset_extended
        const uint64_t reg = r.Uleb();
        setOffset(reg, -int64_t(r.Uleb()) * cie.DataAlign);
        break;
      }
      default: return false;
    }
    if (s.Reg != kRegSp && s.Reg != kRegFp) s.Valid = false;
    if (!r.Ok()) return false;
  }
  return r.Ok();
}

}  // namespace

namespace {

// Runs the frame description entry for the routine at address of the
// module whose header is hdr into w; false when it has none or one the tick
// cannot follow.
QUORIN_TICK_READER bool RunFdeFor(const uint8_t* hdr, uintptr_t address, TRuleWriter& w) {
  const uint8_t* fde = FindFde(hdr, address);
  if (fde == nullptr) return false;
  const uint32_t length = *reinterpret_cast<const uint32_t*>(fde);
  if (length == 0 || length == 0xffffffffu) return false;
  TReader r(fde + 4, fde + 4 + length);
  const uint8_t* idField = r.Where();
  const uint32_t cieOffset = r.Fixed<uint32_t>();
  if (cieOffset == 0) return false;  // a CIE, not an FDE
  TCie cie;
  if (!ReadCie(idField - cieOffset, cie)) return false;
  const uintptr_t pcBegin = r.Pointer(cie.FdeEnc);
  const uintptr_t pcRange = r.Pointer(cie.FdeEnc & 0x0f);
  if (cie.Augmented) r.Skip(r.Uleb());
  if (!r.Ok() || address < pcBegin || address >= pcBegin + pcRange) return false;

  TCfaState s;
  uintptr_t loc = pcBegin;
  const TCfaState blank;
  if (!RunProgram(TReader(cie.Program, cie.End), cie, s, blank, loc, pcBegin, nullptr)) return false;
  const TCfaState initial = s;
  loc = pcBegin;
  if (!RunProgram(r, cie, s, initial, loc, pcBegin + pcRange, &w)) return false;
  w.Emit(loc, pcBegin + pcRange, s);
  return true;
}

}  // namespace

int FrameRulesOf(const void* address, TFrameRule* out, int room) {
  TModuleQuery q;
  q.Address = reinterpret_cast<uintptr_t>(address);
  dl_iterate_phdr(&FindModule, &q);
  if (q.EhFrameHdr == nullptr) return 0;
  TRuleWriter w(out, room);
  if (!RunFdeFor(q.EhFrameHdr, q.Address, w)) return 0;
  return w.Full ? 0 : w.Count;
}

const uint8_t* UnwindTablesOf(const void* address) {
  TModuleQuery q;
  q.Address = reinterpret_cast<uintptr_t>(address);
  dl_iterate_phdr(&FindModule, &q);
  return q.EhFrameHdr;
}

// Reads only the module's tables: safe inside a tick.
QUORIN_SWITCH_SECTION QUORIN_TICK_READER bool FrameRuleAt(const uint8_t* tables, uintptr_t pc, TFrameRule& out) {
  if (tables == nullptr) return false;
  TRuleWriter w(&out, pc);
  return RunFdeFor(tables, pc, w) && w.Count == 1;
}

}  // namespace quorin
