#pragma once
// The event record and its classes, the classic 8-byte style: a class word
// and one of three payloads (mouse, key, message). Key codes carry the PC
// scan code in the high byte and the character in the low byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tv/platform/point.h"

namespace tv {

// Event classes (TEvent::What). The message mask leaves room for an
// application's own classes ($0800 and $2000 are taken by the demo program).
inline constexpr uint16_t evNothing   = 0x0000;
inline constexpr uint16_t evMouseDown = 0x0001;
inline constexpr uint16_t evMouseUp   = 0x0002;
inline constexpr uint16_t evMouseMove = 0x0004;
inline constexpr uint16_t evMouseAuto = 0x0008;
inline constexpr uint16_t evKeyDown   = 0x0010;
inline constexpr uint16_t evCommand   = 0x0100;
inline constexpr uint16_t evBroadcast = 0x0200;
inline constexpr uint16_t evMouse     = 0x000F;
inline constexpr uint16_t evKeyboard  = 0x0010;
inline constexpr uint16_t evMessage   = 0xFF00;

// Mouse buttons (TMouseEvent::Buttons) and event flags (TMouseEvent::Flags).
inline constexpr uint8_t mbLeftButton  = 0x01;
inline constexpr uint8_t mbRightButton = 0x02;
inline constexpr uint8_t meMouseMoved  = 0x01;
inline constexpr uint8_t meDoubleClick = 0x02;
inline constexpr uint8_t meWheelUp     = 0x04;
inline constexpr uint8_t meWheelDown   = 0x08;

// Shift state bits (TKeyDownEvent::Shift).
inline constexpr uint8_t kbShiftState = 0x03;
inline constexpr uint8_t kbCtrlShift  = 0x04;
inline constexpr uint8_t kbAltShift   = 0x08;

struct TMouseEvent {
  uint8_t Buttons;  // mb* bits held at the moment of the event
  uint8_t Flags;    // me* bits
  TPoint Where;     // screen position, column and row from 0
};

struct TKeyDownEvent {
  uint16_t KeyCode;  // scan code << 8 | character
  uint8_t Shift;     // kb*Shift bits, when the terminal reports them
  uint8_t CharCode() const { return KeyCode & 0xFF; }
  uint8_t ScanCode() const { return KeyCode >> 8; }
  // A character beyond ASCII as the locale's bytes, as the terminal sent it
  // (zero bytes after it; all zero for other keys). Its CharCode is its code
  // page 437 form, or kStandInCell when it has none. It lies where a
  // message's InfoPtr does, which a new event holds as zero.
  std::string_view Text() const { return std::string_view(TextBytes, TextBytes[3] != 0 ? 4 : std::strlen(TextBytes)); }
  uint8_t Padding[5] = {};
  char TextBytes[4] = {};
};

struct TMessageEvent {
  uint16_t Command;  // cm* number, for commands, broadcasts and own classes
  void* InfoPtr;     // what the sender passes along (often itself)
};

// An event: its class (ev*, evNothing for none) and the part that goes with
// it (Mouse for mouse classes, KeyDown for evKeyDown, Message for the rest).
struct TEvent {
  uint16_t What = evNothing;
  union {
    TMouseEvent Mouse;
    TKeyDownEvent KeyDown;
    TMessageEvent Message;
  };
  TEvent() : Message{0, nullptr} {}
};
static_assert(offsetof(TKeyDownEvent, TextBytes) >= offsetof(TMessageEvent, InfoPtr) &&
              offsetof(TKeyDownEvent, TextBytes) + 4 <= sizeof(TMessageEvent));

// Key codes in the PC keyboard BIOS convention.
inline constexpr uint16_t kbNoKey     = 0x0000;
inline constexpr uint16_t kbEsc       = 0x011B;
inline constexpr uint16_t kbBack      = 0x0E08;
inline constexpr uint16_t kbTab       = 0x0F09;
inline constexpr uint16_t kbShiftTab  = 0x0F00;
inline constexpr uint16_t kbEnter     = 0x1C0D;
inline constexpr uint16_t kbSpace     = 0x3920;
inline constexpr uint16_t kbF1  = 0x3B00, kbF2 = 0x3C00, kbF3 = 0x3D00, kbF4 = 0x3E00,
                          kbF5  = 0x3F00, kbF6 = 0x4000, kbF7 = 0x4100, kbF8 = 0x4200,
                          kbF9  = 0x4300, kbF10 = 0x4400;
inline constexpr uint16_t kbShiftF1 = 0x5400, kbShiftF2 = 0x5500, kbShiftF3 = 0x5600,
                          kbShiftF4 = 0x5700, kbShiftF5 = 0x5800, kbShiftF6 = 0x5900,
                          kbShiftF7 = 0x5A00, kbShiftF8 = 0x5B00, kbShiftF9 = 0x5C00,
                          kbShiftF10 = 0x5D00;
inline constexpr uint16_t kbCtrlF1 = 0x5E00, kbCtrlF5 = 0x6200;
inline constexpr uint16_t kbAltF1 = 0x6800, kbAltF3 = 0x6A00;
inline constexpr uint16_t kbHome  = 0x4700, kbUp    = 0x4800, kbPgUp  = 0x4900,
                          kbLeft  = 0x4B00, kbRight = 0x4D00, kbEnd   = 0x4F00,
                          kbDown  = 0x5000, kbPgDn  = 0x5100, kbIns   = 0x5200,
                          kbDel   = 0x5300;
inline constexpr uint16_t kbCtrlLeft = 0x7300, kbCtrlRight = 0x7400,
                          kbCtrlHome = 0x7700, kbCtrlEnd = 0x7500,
                          kbCtrlPgUp = 0x8400, kbCtrlPgDn = 0x7600;
inline constexpr uint16_t kbCtrlIns = 0x0400, kbCtrlDel = 0x0600;
inline constexpr uint16_t kbShiftIns = 0x0500, kbShiftDel = 0x0700;
inline constexpr uint16_t kbGrayMinus = 0x4A2D, kbGrayPlus = 0x4E2B;
inline constexpr uint16_t kbAltSpace = 0x0200;
// Alt-letters (scan codes of the letter keys, no character).
inline constexpr uint16_t kbAltQ = 0x1000, kbAltW = 0x1100, kbAltE = 0x1200, kbAltR = 0x1300,
                          kbAltT = 0x1400, kbAltY = 0x1500, kbAltU = 0x1600, kbAltI = 0x1700,
                          kbAltO = 0x1800, kbAltP = 0x1900, kbAltA = 0x1E00, kbAltS = 0x1F00,
                          kbAltD = 0x2000, kbAltF = 0x2100, kbAltG = 0x2200, kbAltH = 0x2300,
                          kbAltJ = 0x2400, kbAltK = 0x2500, kbAltL = 0x2600, kbAltZ = 0x2C00,
                          kbAltX = 0x2D00, kbAltC = 0x2E00, kbAltV = 0x2F00, kbAltB = 0x3000,
                          kbAltN = 0x3100, kbAltM = 0x3200;
// Alt-digits 1..9, 0.
inline constexpr uint16_t kbAlt1 = 0x7800, kbAlt2 = 0x7900, kbAlt3 = 0x7A00, kbAlt4 = 0x7B00,
                          kbAlt5 = 0x7C00, kbAlt6 = 0x7D00, kbAlt7 = 0x7E00, kbAlt8 = 0x7F00,
                          kbAlt9 = 0x8000, kbAlt0 = 0x8100;

}  // namespace tv
