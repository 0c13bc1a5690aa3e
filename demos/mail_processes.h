#pragma once
// The mailbox and rotation demonstrations.
//
//   Sender ──► N   priority 300, no mailbox; every 0.5 to 1.5 s sends its
//                  name and the kernel clock to the receiver (waiting up to
//                  a second while the receiver's box is full) and prints
//                  what it sent or why it could not.
//   Receiver ◄──   priority 150, a mailbox of 8; every 0.1 to 0.3 s takes
//                  the oldest message out (waiting up to a second for one)
//                  and prints its text or why there was none. At most one.
//   Rotate         priority 110, no window; once a second turns every run
//                  of equal priorities within 200..300 by one place. At
//                  most one.
//
// The names carry code page 437 glyphs (0xC4 a horizontal line, 0x10 and
// 0x11 the right and left triangles). The launchers run in the UI context
// on cmSender, cmReceiver and cmRotate.
//
// Message ownership: a sender owns its message until the kernel takes it
// into the receiver's box and releases it itself when the send fails; the
// receiver releases what it took out. Each of them makes, sends or takes
// and releases its message with switching locked, so deleting either
// process at any moment (the kernel then releases a message it was
// sending) neither loses nor leaks a message.
#include <cstdint>

#include "demos/line_text.h"

namespace quorin {

inline constexpr char kSenderPrefix[] = "Sender \xC4\xC4\x10 ";
inline constexpr char kReceiverName[] = "Receiver \x11\xC4\xC4";
inline constexpr char kRotateName[] = "Rotate";

// Sender launches so far; the next sender is number SenderCount + 1.
extern uint16_t SenderCount;

// What a sender sends at clock ms: its name, a blank and the clock in the
// terminals' time text, 8 wide.
TLine SenderText(const char* name, uint32_t ms);

void StartSender();
void StartReceiver();
void StartRotate();

[[noreturn]] void SenderProc();
[[noreturn]] void ReceiverProc();
[[noreturn]] void RotateProc();

}  // namespace quorin
