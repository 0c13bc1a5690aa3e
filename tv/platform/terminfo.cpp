#include "tv/platform/terminfo.h"

#include <curses.h>
#include <term.h>

#include <cstdint>
#include <string_view>

namespace tv {
namespace {

bool TerminfoLoaded = false;

bool Present(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1); }

// A string without terminfo padding ("$<5>").
std::string WithoutPadding(const char* s) {
  std::string out;
  for (std::string_view v(s); !v.empty();) {
    if (v.size() > 1 && v[0] == '$' && v[1] == '<') {
      const size_t end = v.find('>');
      if (end != std::string_view::npos) { v.remove_prefix(end + 1); continue; }
    }
    out += v[0];
    v.remove_prefix(1);
  }
  return out;
}

const char* RawCap(const char* name) {
  if (!TerminfoLoaded) return nullptr;
  const char* s = tigetstr(name);
  return Present(s) ? s : nullptr;
}

// The capability's string without padding; empty when the terminal has none.
std::string StringCap(const char* name) {
  const char* s = RawCap(name);
  return s != nullptr ? WithoutPadding(s) : std::string();
}

// A parameterised capability with its arguments filled in; empty when the
// terminal has none.
std::string FilledCap(const char* name, int a) {
  const char* s = RawCap(name);
  return s != nullptr ? WithoutPadding(tiparm(s, a)) : std::string();
}

// The loaded description's cup, for cursor moves that are not the ANSI form.
std::string CursorMove;

void MoveByTerminfo(int x, int y, std::string& out) {
  const char* s = tiparm(CursorMove.c_str(), y, x);
  if (Present(s)) out += s;
}

// sgr0 as the ANSI reset, apart from what it does to the character set
// (ESC ( B, SI), which the encoder keeps track of itself.
bool IsAnsiReset(std::string s) {
  for (const std::string_view set : {std::string_view("\x1b(B"), std::string_view("\x0f")})
    for (size_t at; (at = s.find(set)) != std::string::npos;) s.erase(at, set.size());
  return s == "\x1b[m" || s == "\x1b[0m";
}

// Fills the output strings; where they are the ANSI forms the encoder's
// compact ones stay, which say the same in fewer bytes.
void LoadOutputStrings(TTerminfo& info) {
  TOutputStrings& out = info.Output;
  CursorMove = WithoutPadding(RawCap("cup") != nullptr ? RawCap("cup") : "");
  info.PlacesCursor = !CursorMove.empty();
  if (info.PlacesCursor) {
    std::string sample;
    MoveByTerminfo(9, 4, sample);
    std::string corner;
    MoveByTerminfo(131, 59, corner);
    if (sample != "\x1b[5;10H" || corner != "\x1b[60;132H") out.Move = &MoveByTerminfo;
  }
  const int colours = info.Colours >= 16 ? 16 : info.Colours >= 8 ? 8 : 0;
  out.Reset = StringCap("sgr0");
  out.Bold = StringCap("bold");
  out.Reverse = StringCap("rev");
  bool ansi = (out.Reset.empty() || IsAnsiReset(out.Reset)) && (out.Bold.empty() || out.Bold == "\x1b[1m") &&
              (out.Reverse.empty() || out.Reverse == "\x1b[7m");
  for (int n = 0; n < colours; ++n) {
    out.Foreground[n] = FilledCap("setaf", n);
    out.Background[n] = FilledCap("setab", n);
    const std::string digit = std::to_string(n % 8);
    const std::string fg = "\x1b[" + std::string(n < 8 ? "3" : "9") + digit + "m";
    const std::string bg = "\x1b[" + std::string(n < 8 ? "4" : "10") + digit + "m";
    ansi = ansi && (out.Foreground[n].empty() || out.Foreground[n] == fg) &&
           (out.Background[n].empty() || out.Background[n] == bg);
  }
  out.Ansi = ansi;
}

struct TKeyCap {
  const char* Name;
  uint16_t Code;
  uint8_t Shift;
};

constexpr TKeyCap kKeyCaps[] = {
    {"kcuu1", kbUp, 0},       {"kcud1", kbDown, 0},     {"kcuf1", kbRight, 0},
    {"kcub1", kbLeft, 0},     {"khome", kbHome, 0},     {"kend", kbEnd, 0},
    {"kpp", kbPgUp, 0},       {"knp", kbPgDn, 0},       {"kich1", kbIns, 0},
    {"kdch1", kbDel, 0},      {"kcbt", kbShiftTab, kbShiftState},
    {"kent", kbEnter, 0},
    {"kHOM", kbHome, kbShiftState}, {"kEND", kbEnd, kbShiftState},
    {"kLFT", kbLeft, kbShiftState}, {"kRIT", kbRight, kbShiftState},
    {"kPRV", kbPgUp, kbShiftState}, {"kNXT", kbPgDn, kbShiftState},
    {"kIC", kbShiftIns, kbShiftState}, {"kDC", kbShiftDel, kbShiftState},
};

// Function key kf<n>: 1-12 plain, 13-24 Shift, 25-36 Ctrl, 49-60 Alt, as
// xterm and the Linux console number them.
uint16_t FunctionKeyCode(int n, uint8_t& shift) {
  const int group = (n - 1) / 12, key = (n - 1) % 12;
  static constexpr uint8_t kBase[5] = {0x3B, 0x54, 0x5E, 0, 0x68};
  static constexpr uint8_t kBase11[5] = {0x85, 0x87, 0x89, 0, 0x8B};
  static constexpr uint8_t kShift[5] = {0, kbShiftState, kbCtrlShift, 0, kbAltShift};
  if (group > 4 || kBase[group] == 0) return 0;
  shift = kShift[group];
  return uint16_t((key < 10 ? kBase[group] + key : kBase11[group] + key - 10) << 8);
}

}  // namespace

TTerminfo LoadTerminfo(int fd) {
  TTerminfo info;
  int error = 0;
  if (cur_term != nullptr) del_curterm(cur_term);  // from an earlier open
  TerminfoLoaded = setupterm(nullptr, fd, &error) == OK;
  if (!TerminfoLoaded) return info;
  info.Loaded = true;
  info.KeypadOn = StringCap("smkx");
  info.KeypadOff = StringCap("rmkx");
  info.Colours = tigetnum("colors");
  info.Mouse = !StringCap("kmous").empty();
  info.LineChars = StringCap("acsc");
  info.LineOn = StringCap("smacs");
  info.LineOff = StringCap("rmacs");
  info.LineEnable = StringCap("enacs");
  info.AltScreenOn = StringCap("smcup");
  info.AltScreenOff = StringCap("rmcup");
  info.Output.CursorShow = StringCap("cnorm");
  info.Output.CursorHide = StringCap("civis");
  info.Clear = StringCap("clear");
  LoadOutputStrings(info);
  return info;
}

void AddTerminfoKeys(TInputParser& parser) {
  if (!TerminfoLoaded) return;
  auto add = [&](const std::string& seq, uint16_t code, uint8_t shift) {
    // Single bytes (kbs is ^? or ^H) are plain characters already.
    if (seq.size() > 1 && seq[0] == '\x1b') parser.AddSequence(seq, code, shift);
  };
  for (int n = 1; n <= 60; ++n) {
    uint8_t shift = 0;
    const uint16_t code = FunctionKeyCode(n, shift);
    if (code == 0) continue;
    const std::string name = "kf" + std::to_string(n);
    add(StringCap(name.c_str()), code, shift);
  }
  for (const TKeyCap& k : kKeyCaps) add(StringCap(k.Name), k.Code, k.Shift);
}

}  // namespace tv
