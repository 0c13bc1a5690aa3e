#pragma once
// The framework's terminal input parser. It is fed the bytes read from the
// terminal, in whatever pieces they arrive, and turns them into key events
// (PC key codes, scan code << 8 | character) and raw mouse events.
//
// Understood whatever terminfo says: xterm CSI and SS3 forms with modifier
// parameters (ESC[1;2P, ESC[3;5~, ESC O P), the rxvt and Linux console
// forms (ESC[[A, ESC[25~, ESC[3^), SGR 1006 and X10 mouse reports, ESC plus
// a character as Alt plus that character, and characters beyond ASCII in
// the locale's bytes (Utf8Text): each a key that carries its bytes, with
// its code page 437 form as the character. Under a UTF-8 locale a byte that
// begins no valid sequence is such a key of its own; under any other locale
// every byte is. Sequences added with AddSequence (from terminfo) are tried
// first.
//
// A sequence that is still incomplete is held until more bytes arrive or
// until kHoldNs has passed since the last byte came in; times are given by
// the caller on a monotonic clock, so a signal that interrupts a read cannot
// cut the wait short. When the wait expires, a lone ESC is the Esc key, ESC
// plus one character is Alt plus that character, and a longer broken
// sequence is dropped.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "tv/platform/event.h"

namespace tv {

class TInputParser {
 public:
  // Nanoseconds on a monotonic clock.
  using TTimeNs = int64_t;
  static constexpr TTimeNs kHoldNs = 100'000'000;  // 100 ms
  // Events held for the mouse reader beyond this are dropped, oldest first,
  // so that a program that never reads the mouse does not grow without end.
  static constexpr size_t kMaxMouseEvents = 256;
  // Button bit for the middle button, which the framework does not name.
  static constexpr uint8_t kMiddleButton = 0x04;

  // Makes `sequence` (beginning with ESC) produce `keyCode` with the
  // kb*Shift bits `shift`. Later additions of the same sequence win.
  void AddSequence(std::string_view sequence, uint16_t keyCode, uint8_t shift = 0);

  // Takes bytes that arrived at `now` and parses what can be parsed.
  void Feed(std::string_view bytes, TTimeNs now);
  // Completes a held sequence whose wait has expired at `now`.
  void Expire(TTimeNs now);
  // True while bytes of an incomplete sequence are held.
  bool Holding() const { return !Held_.empty(); }
  // True while parsed key or mouse events wait to be taken.
  bool HasEvents() const { return !Keys_.empty() || !Mice_.empty(); }
  // How many parsed events wait to be taken.
  size_t Waiting() const { return Keys_.size() + Mice_.size(); }
  // The time at which a held sequence expires (meaningful when Holding()).
  TTimeNs Deadline() const { return LastByteAt_ + kHoldNs; }

  // One parsed event of each kind, oldest first; false when none is left.
  bool NextKey(TEvent& event);
  bool NextMouse(TEvent& event);

 private:
  enum class TMatch { Complete, Incomplete, None };
  // Each parses from the front of Held_; on Complete `used` is set.
  TMatch ParseOne(size_t& used);
  TMatch ParseEscape(size_t& used);
  TMatch ParseTableSequence(size_t& used);
  TMatch ParseCsi(size_t& used);
  TMatch ParseSs3(size_t& used);
  TMatch ParseUtf8(size_t& used);
  // The first held byte as a character of its own.
  TMatch PushByte(size_t& used);
  // A key for a character beyond ASCII, with its bytes.
  void PushText(std::string_view text);
  TMatch ParseX10Mouse(size_t& used);
  void Parse();
  void PushKey(uint16_t code, uint8_t shift);
  void PushCsiKey(int number, char finalByte, int modifier);
  void PushSgrMouse(int code, int x, int y, bool release);
  void PushMouse(uint16_t what, uint8_t buttons, uint8_t flags, int x, int y);

  struct TSequence {
    std::string Bytes;
    uint16_t Code;
    uint8_t Shift;
  };
  std::vector<TSequence> Table_;
  std::string Held_;
  TTimeNs LastByteAt_ = 0;
  uint8_t Buttons_ = 0;  // mouse buttons held, as the reports tell
  std::deque<TEvent> Keys_;
  std::deque<TEvent> Mice_;
};

// The PC key code of a plain character typed on a US keyboard: scan code of
// its key and the character ('a' is 0x1E61, '-' 0x0C2D, Enter 0x1C0D, a
// control character its Ctrl-letter code). Bytes from 0x80 have scan 0.
uint16_t KeyCodeOfChar(uint8_t ch);
// The PC key code of Alt plus a character: kbAltA.., kbAlt1..kbAlt0, or the
// scan code of the character's key with no character; 0 when there is none.
uint16_t AltKeyCodeOfChar(uint8_t ch);

}  // namespace tv
