#include "tv/platform/input_parser.h"

#include <algorithm>
#include <cstring>

#include "tv/platform/cp437.h"

namespace tv {
namespace {

constexpr uint8_t kEscByte = 0x1B;
constexpr uint8_t kShiftBits = kbShiftState;  // either shift key
constexpr size_t kMaxCsiLength = 32;          // longer is garbage, dropped
constexpr uint16_t kCtrlEnter = 0x1C0A;       // what LF (Ctrl-J) arrives as
constexpr uint16_t kAltEsc = 0x0100, kAltBack = 0x0E00, kAltEnter = 0x1C00,
                   kAltTab = 0xA500, kAltMinus = 0x8200, kAltEqual = 0x8300;

// Scan codes of the US keyboard's keys for printable ASCII, index ch - 0x20.
constexpr uint8_t kScanOfPrintable[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

// Keys that come as escape sequences, before modifiers are applied.
enum class TKey { None, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
                 Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del, BackTab };

struct TNavCodes { uint8_t Plain, Ctrl, Alt; };
// Scan codes of Home..Del plain, with Ctrl and with Alt. Ctrl-Ins and
// Ctrl-Del, which the BIOS does not report, take the framework's codes.
constexpr TNavCodes kNav[] = {
    {0x47, 0x77, 0x97}, {0x48, 0x8D, 0x98}, {0x49, 0x84, 0x99}, {0x4B, 0x73, 0x9B},
    {0x4D, 0x74, 0x9D}, {0x4F, 0x75, 0x9F}, {0x50, 0x91, 0xA0}, {0x51, 0x76, 0xA1},
    {0x52, 0x04, 0xA2}, {0x53, 0x06, 0xA3},
};

// The key code of `key` with the xterm modifier bits (1 Shift, 2 Alt,
// 4 Ctrl, 8 Meta) `mods`; Alt wins over Ctrl, Ctrl over Shift.
uint16_t ModifiedKey(TKey key, int mods) {
  const bool shift = mods & 1, alt = mods & (2 | 8), ctrl = mods & 4;
  if (key >= TKey::F1 && key <= TKey::F10) {
    const int n = int(key) - int(TKey::F1);
    const int base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
    return uint16_t((base + n) << 8);
  }
  if (key == TKey::F11 || key == TKey::F12) {
    const int n = key == TKey::F12;
    const int base = alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85;
    return uint16_t((base + n) << 8);
  }
  if (key == TKey::BackTab) return kbShiftTab;
  if (key >= TKey::Home && key <= TKey::Del) {
    const TNavCodes& c = kNav[int(key) - int(TKey::Home)];
    if (alt) return uint16_t(c.Alt << 8);
    if (ctrl) return uint16_t(c.Ctrl << 8);
    if (shift && key == TKey::Ins) return kbShiftIns;
    if (shift && key == TKey::Del) return kbShiftDel;
    return uint16_t(c.Plain << 8);
  }
  return kbNoKey;
}

uint8_t ShiftBitsOf(int mods) {
  return uint8_t(((mods & 1) ? kShiftBits : 0) | ((mods & 4) ? kbCtrlShift : 0) |
                 ((mods & (2 | 8)) ? kbAltShift : 0));
}

// The key of "ESC [ number ~" (and the rxvt finals ^ $ @).
TKey TildeKey(int number) {
  switch (number) {
    case 1: case 7: return TKey::Home;
    case 2: return TKey::Ins;
    case 3: return TKey::Del;
    case 4: case 8: return TKey::End;
    case 5: return TKey::PgUp;
    case 6: return TKey::PgDn;
    case 11: return TKey::F1;
    case 12: return TKey::F2;
    case 13: return TKey::F3;
    case 14: return TKey::F4;
    case 15: return TKey::F5;
    case 17: return TKey::F6;
    case 18: return TKey::F7;
    case 19: return TKey::F8;
    case 20: return TKey::F9;
    case 21: return TKey::F10;
    case 23: return TKey::F11;
    case 24: return TKey::F12;
    default: return TKey::None;
  }
}

// The Linux console reports Shift-F1..Shift-F8 as F13..F20: ESC[25~ .. ESC[34~.
TKey ConsoleShiftedF(int number) {
  switch (number) {
    case 25: return TKey::F1;
    case 26: return TKey::F2;
    case 28: return TKey::F3;
    case 29: return TKey::F4;
    case 31: return TKey::F5;
    case 32: return TKey::F6;
    case 33: return TKey::F7;
    case 34: return TKey::F8;
    default: return TKey::None;
  }
}

// The key of a letter final (CSI or SS3): arrows, Home, End, F1-F4, BackTab.
TKey LetterKey(char finalByte) {
  switch (finalByte) {
    case 'A': return TKey::Up;
    case 'B': return TKey::Down;
    case 'C': return TKey::Right;
    case 'D': return TKey::Left;
    case 'H': return TKey::Home;
    case 'F': return TKey::End;
    case 'P': return TKey::F1;
    case 'Q': return TKey::F2;
    case 'R': return TKey::F3;
    case 'S': return TKey::F4;
    case 'Z': return TKey::BackTab;
    default: return TKey::None;
  }
}

// The key code of an application-keypad key (ESC O letter), or 0.
uint16_t KeypadKey(char finalByte) {
  switch (finalByte) {
    case 'm': return kbGrayMinus;
    case 'k': case 'l': return kbGrayPlus;  // 'l': the Linux console's plus
    case 'j': return 0x372A;                // gray *
    case 'o': return 0xE02F;                // gray /
    case 'M': return kbEnter;
    case 'n': return 0x532E;                // keypad .
    default:
      if (finalByte >= 'p' && finalByte <= 'y') return KeyCodeOfChar(uint8_t('0' + finalByte - 'p'));
      return 0;
  }
}

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

}  // namespace

uint16_t KeyCodeOfChar(uint8_t ch) {
  switch (ch) {
    case 0x00: return 0x0300;  // Ctrl-@
    case 0x08: case 0x7F: return kbBack;
    case 0x09: return kbTab;
    case 0x0A: return kCtrlEnter;
    case 0x0D: return kbEnter;
    case 0x1B: return kbEsc;
    case 0x1C: return 0x2B1C;
    case 0x1D: return 0x1B1D;
    case 0x1E: return 0x071E;
    case 0x1F: return 0x0C1F;
    default: break;
  }
  if (ch < 0x20) return uint16_t(kScanOfPrintable[ch + 0x60 - 0x20] << 8 | ch);
  if (ch < 0x7F) return uint16_t(kScanOfPrintable[ch - 0x20] << 8 | ch);
  return ch;
}

uint16_t AltKeyCodeOfChar(uint8_t ch) {
  if (ch >= '1' && ch <= '9') return uint16_t(kbAlt1 + ((ch - '1') << 8));
  switch (ch) {
    case '0': return kbAlt0;
    case '-': return kAltMinus;
    case '=': return kAltEqual;
    case ' ': return kbAltSpace;
    case 0x08: case 0x7F: return kAltBack;
    case 0x09: return kAltTab;
    case 0x0D: return kAltEnter;
    case 0x1B: return kAltEsc;
    default: break;
  }
  if (ch > 0x20 && ch < 0x7F) return uint16_t(kScanOfPrintable[ch - 0x20] << 8);
  return 0;
}

void TInputParser::AddSequence(std::string_view sequence, uint16_t keyCode, uint8_t shift) {
  if (sequence.empty()) return;
  for (TSequence& s : Table_)
    if (s.Bytes == sequence) { s.Code = keyCode; s.Shift = shift; return; }
  Table_.push_back({std::string(sequence), keyCode, shift});
}

void TInputParser::Feed(std::string_view bytes, TTimeNs now) {
  if (bytes.empty()) return;
  Expire(now);  // a sequence whose wait ran out before these bytes came ends first
  Held_.append(bytes);
  LastByteAt_ = now;
  Parse();
}

void TInputParser::Expire(TTimeNs now) {
  if (Held_.empty() || now - LastByteAt_ < kHoldNs) return;
  if (uint8_t(Held_[0]) == kEscByte) {
    if (Held_.size() == 1) {
      PushKey(kbEsc, 0);
    } else if (Held_.size() == 2) {
      // "ESC [" or "ESC O" that went no further: Alt plus the character.
      PushKey(AltKeyCodeOfChar(uint8_t(Held_[1])), kbAltShift);
    }
  }
  Held_.clear();  // anything longer is a broken sequence
}

bool TInputParser::NextKey(TEvent& event) {
  if (Keys_.empty()) return false;
  event = Keys_.front();
  Keys_.pop_front();
  return true;
}

bool TInputParser::NextMouse(TEvent& event) {
  if (Mice_.empty()) return false;
  event = Mice_.front();
  Mice_.pop_front();
  return true;
}

void TInputParser::Parse() {
  size_t pos = 0;
  while (pos < Held_.size()) {
    // Parse functions look at Held_ from its front; keep the rest only.
    if (pos > 0) { Held_.erase(0, pos); pos = 0; }
    size_t used = 0;
    if (ParseOne(used) == TMatch::Incomplete) return;
    pos = std::max<size_t>(used, 1);
  }
  Held_.clear();
}

TInputParser::TMatch TInputParser::ParseOne(size_t& used) {
  const uint8_t b = uint8_t(Held_[0]);
  if (b == kEscByte) return ParseEscape(used);
  if (b >= 0x80) return Utf8Text() ? ParseUtf8(used) : PushByte(used);
  PushKey(KeyCodeOfChar(b), b < 0x20 && b != 0x09 && b != 0x0D && b != 0x08 ? kbCtrlShift : 0);
  used = 1;
  return TMatch::Complete;
}

TInputParser::TMatch TInputParser::ParseEscape(size_t& used) {
  const TMatch table = ParseTableSequence(used);
  if (table == TMatch::Complete) return table;
  if (Held_.size() == 1) return TMatch::Incomplete;
  const uint8_t second = uint8_t(Held_[1]);
  TMatch found = TMatch::None;
  if (second == '[') found = ParseCsi(used);
  else if (second == 'O') found = ParseSs3(used);
  if (found == TMatch::Complete || found == TMatch::Incomplete) return found;
  if (table == TMatch::Incomplete) return table;
  if (second == '[' || second == 'O') return found;  // garbage of `used` bytes
  if (second == kEscByte || second >= 0x80) {
    // Esc, then the next thing on its own.
    PushKey(kbEsc, 0);
    used = 1;
    return TMatch::Complete;
  }
  const uint16_t alt = AltKeyCodeOfChar(second);
  PushKey(alt ? alt : KeyCodeOfChar(second), kbAltShift);
  used = 2;
  return TMatch::Complete;
}

TInputParser::TMatch TInputParser::ParseTableSequence(size_t& used) {
  const TSequence* best = nullptr;
  bool prefix = false;
  for (const TSequence& s : Table_) {
    if (Held_.size() >= s.Bytes.size()) {
      if (Held_.compare(0, s.Bytes.size(), s.Bytes) == 0 &&
          (!best || s.Bytes.size() > best->Bytes.size()))
        best = &s;
    } else if (s.Bytes.compare(0, Held_.size(), Held_) == 0) {
      prefix = true;
    }
  }
  if (best) {
    PushKey(best->Code, best->Shift);
    used = best->Bytes.size();
    return TMatch::Complete;
  }
  return prefix ? TMatch::Incomplete : TMatch::None;
}

TInputParser::TMatch TInputParser::ParseSs3(size_t& used) {
  if (Held_.size() < 3) return TMatch::Incomplete;
  size_t i = 2;
  int mods = 0;
  if (IsDigit(uint8_t(Held_[2]))) {  // older xterm: ESC O 2 P is Shift-F1
    if (Held_.size() < 4) return TMatch::Incomplete;
    mods = std::max(0, Held_[2] - '1');
    i = 3;
  }
  const char finalByte = Held_[i];
  used = i + 1;
  if (const TKey key = LetterKey(finalByte); key != TKey::None && key != TKey::BackTab) {
    PushKey(ModifiedKey(key, mods), ShiftBitsOf(mods));
    return TMatch::Complete;
  }
  if (const uint16_t code = KeypadKey(finalByte)) {
    PushKey(code, 0);
    return TMatch::Complete;
  }
  // Not a sequence we know: it was Alt-O, and the rest is parsed on its own.
  PushKey(kbAltO, kbAltShift);
  used = 2;
  return TMatch::Complete;
}

TInputParser::TMatch TInputParser::ParseCsi(size_t& used) {
  if (Held_.size() < 3) return TMatch::Incomplete;
  const uint8_t third = uint8_t(Held_[2]);
  if (third == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (Held_.size() < 4) return TMatch::Incomplete;
    used = 4;
    const char f = Held_[3];
    if (f >= 'A' && f <= 'E') PushKey(ModifiedKey(TKey(int(TKey::F1) + f - 'A'), 0), 0);
    return TMatch::Complete;
  }
  if (third == 'M') return ParseX10Mouse(used);

  // ESC [ params intermediates final, params being digits and ';' (a
  // private marker like '<' or '?' first).
  std::vector<int> params;
  int current = -1;
  size_t i = 2;
  const bool sgrMouse = third == '<';
  const bool privateMarker = third >= 0x3C && third <= 0x3F;
  if (privateMarker) ++i;
  for (; i < Held_.size(); ++i) {
    const uint8_t b = uint8_t(Held_[i]);
    if (IsDigit(b)) {
      current = std::max(current, 0);
      if (current < 100000) current = current * 10 + (b - '0');
    } else if (b == ';' || b == ':') {
      params.push_back(current);
      current = -1;
    } else if (b == '$' && !sgrMouse) {
      break;  // rxvt's Shift final, inside the intermediate range
    } else if (b >= 0x40 && b <= 0x7E) {
      break;
    } else if (b < 0x20 || b > 0x7E || b == '<' || b == '=' || b == '>' || b == '?') {
      used = i;  // broken off: drop what was read
      return TMatch::None;
    }
    if (i + 1 >= kMaxCsiLength) { used = i + 1; return TMatch::None; }
  }
  if (i >= Held_.size()) return TMatch::Incomplete;
  params.push_back(current);
  used = i + 1;
  const char finalByte = Held_[i];
  auto param = [&](size_t n, int fallback) {
    return n < params.size() && params[n] >= 0 ? params[n] : fallback;
  };
  if (sgrMouse) {
    if (finalByte == 'M' || finalByte == 'm')
      PushSgrMouse(param(0, 0), param(1, 1), param(2, 1), finalByte == 'm');
    return TMatch::Complete;
  }
  if (privateMarker) return TMatch::Complete;  // nothing we asked for
  PushCsiKey(param(0, 1), finalByte, std::max(0, param(1, 1) - 1));
  return TMatch::Complete;
}

void TInputParser::PushCsiKey(int number, char finalByte, int mods) {
  TKey key = TKey::None;
  switch (finalByte) {
    case '~': key = TildeKey(number);
      if (key == TKey::None && (key = ConsoleShiftedF(number)) != TKey::None) mods |= 1;
      break;
    case '^': key = TildeKey(number); mods = 4; break;   // rxvt Ctrl
    case '$': key = TildeKey(number); mods = 1; break;   // rxvt Shift
    case '@': key = TildeKey(number); mods = 5; break;   // rxvt Ctrl-Shift
    case 'a': case 'b': case 'c': case 'd':            // rxvt Shift-arrows
      key = LetterKey(char(finalByte - 'a' + 'A')); mods = 1; break;
    default: key = LetterKey(finalByte); break;
  }
  if (key == TKey::None) return;  // a report or key we do not use
  PushKey(ModifiedKey(key, mods), ShiftBitsOf(mods));
}

TInputParser::TMatch TInputParser::ParseX10Mouse(size_t& used) {
  if (Held_.size() < 6) return TMatch::Incomplete;
  used = 6;
  const int code = uint8_t(Held_[3]) - 32;
  const int x = uint8_t(Held_[4]) - 32, y = uint8_t(Held_[5]) - 32;
  if ((code & 3) == 3 && !(code & (32 | 64))) {
    // X10 release names no button: all are up.
    Buttons_ = 0;
    PushMouse(evMouseUp, 0, 0, x, y);
    return TMatch::Complete;
  }
  PushSgrMouse(code, x, y, false);
  return TMatch::Complete;
}

TInputParser::TMatch TInputParser::ParseUtf8(size_t& used) {
  const uint8_t lead = uint8_t(Held_[0]);
  const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
  if (length == 0) return PushByte(used);  // not a lead byte: a byte of its own
  for (size_t i = 1; i < length; ++i) {
    if (i >= Held_.size()) return TMatch::Incomplete;
    if ((uint8_t(Held_[i]) & 0xC0) != 0x80) return PushByte(used);
  }
  // Overlong and other invalid forms are bytes of their own too.
  if (CharSize(Held_, 0) != length) return PushByte(used);
  used = length;
  PushText(std::string_view(Held_).substr(0, length));
  return TMatch::Complete;
}

TInputParser::TMatch TInputParser::PushByte(size_t& used) {
  used = 1;
  PushText(std::string_view(Held_).substr(0, 1));
  return TMatch::Complete;
}

void TInputParser::PushText(std::string_view text) {
  TEvent e;
  e.What = evKeyDown;
  e.KeyDown = TKeyDownEvent{CellOfChar(text, 0), 0};
  std::memcpy(e.KeyDown.TextBytes, text.data(), std::min<size_t>(text.size(), sizeof e.KeyDown.TextBytes));
  Keys_.push_back(e);
}

void TInputParser::PushSgrMouse(int code, int x, int y, bool release) {
  const int button = code & 3;
  const uint8_t bit = button == 0 ? mbLeftButton : button == 1 ? kMiddleButton
                      : button == 2 ? mbRightButton : 0;
  if (code & 64) {  // wheel: 64 up, 65 down; sideways ignored
    if (button < 2) PushMouse(evMouseMove, Buttons_, button == 0 ? meWheelUp : meWheelDown, x, y);
    return;
  }
  if (code & 32) {  // motion, with the button held if one is named
    if (bit) Buttons_ |= bit;
    else Buttons_ = 0;
    PushMouse(evMouseMove, Buttons_, meMouseMoved, x, y);
    return;
  }
  if (release) {
    Buttons_ &= uint8_t(~bit);
    PushMouse(evMouseUp, Buttons_, 0, x, y);
  } else {
    Buttons_ |= bit;
    PushMouse(evMouseDown, Buttons_, 0, x, y);
  }
}

void TInputParser::PushMouse(uint16_t what, uint8_t buttons, uint8_t flags, int x, int y) {
  TEvent e;
  e.What = what;
  e.Mouse.Buttons = buttons;
  e.Mouse.Flags = flags;
  // Reports count from 1; the framework from 0.
  e.Mouse.Where = TPoint{short(std::clamp(x - 1, 0, 0x7FFF)), short(std::clamp(y - 1, 0, 0x7FFF))};
  // Moves that nobody has read yet are merged: only the latest place counts.
  if (what == evMouseMove && flags == meMouseMoved && !Mice_.empty()) {
    TEvent& last = Mice_.back();
    if (last.What == evMouseMove && last.Mouse.Flags == meMouseMoved && last.Mouse.Buttons == buttons) {
      last.Mouse.Where = e.Mouse.Where;
      return;
    }
  }
  if (Mice_.size() >= kMaxMouseEvents) Mice_.pop_front();
  Mice_.push_back(e);
}

void TInputParser::PushKey(uint16_t code, uint8_t shift) {
  if (code == kbNoKey) return;
  TEvent e;
  e.What = evKeyDown;
  e.KeyDown = TKeyDownEvent{code, shift};
  Keys_.push_back(e);
}

}  // namespace tv
