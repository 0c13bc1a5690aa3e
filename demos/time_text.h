#pragma once
// The time text of the terminal processes: a count of milliseconds shown as
// seconds with a point before the last three characters.
#include <cstdint>

namespace quorin {

// A short text held in place: process bodies keep nothing on the heap,
// because a process deleted in the middle of a cycle never runs the
// destructors of what its stack holds.
struct TTimeText {
  char Text[24];
};

// v in decimal, right-aligned in a field of w characters (wider when the
// digits need it), with "." inserted before the last three characters of
// that text. The point goes by position only, so values below 100 keep
// blanks on both sides of it: Time(40, 5) is "  . 40". A text shorter than
// three characters gets the point in front.
//
// Written in the program's own code, not the C runtime's: a tick that lands
// in the runtime may not switch, and Term_Bad formats all the time.
TTimeText Time(uint32_t v, int w);

}  // namespace quorin
