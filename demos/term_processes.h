#pragma once
// The terminal demonstrations: processes that each own a terminal window and
// print one line per cycle into it.
//
//   Term_200 # N     priority 200; once a second the kernel clock, so the
//                    gaps between its lines show how punctually a sleeper
//                    is woken while others run.
//   Term_Random # N  the same, and after every line a new random priority
//                    from 400 to 449.
//   Term_Bad # N     priority 500; prints as fast as it can and in the Real
//                    and Force modes never gives up the processor, so the
//                    kernel's time limit punishes it (priority 65535, a
//                    sleep, the end of the table). In the Pseudo mode it
//                    sleeps a second after each line.
//
// The launchers run in the UI context on cmTerm200, cmTermRandom and
// cmTermBad.
#include <cstdint>

#include "kernel/process.h"

namespace quorin {

class TTermWindow;

// Makes a terminal process of type TTermProcess (time limit 32767 ms, cut
// by the kernel) named name, with its 40 by 10 terminal window moved by
// (Random(randomColumns), Random(12)), and inserts the window; all with
// switching locked. Low memory, a taken name or a full table make nothing.
// UI context only.
void OpenTermProcess(const char* name, int16_t priority, uint16_t boxSize, uint16_t stackParas, int randomColumns,
                     TProcessBody body);

// What every body of a terminal process does first: waits for its window
// and takes its own name (on its own stack). A process without a window
// deletes itself here.
struct TTermStart {
  TTermWindow* Window;
  char Name[kMaxNameLength + 1];
};
TTermStart BeginTerm();

// Launches of each kind so far; N of the next one is the counter plus one.
// Never reset, so a number is never used twice in a run.
extern uint16_t Term200Count;
extern uint16_t TermRandomCount;
extern uint16_t TermBadCount;

void StartTerm200();
void StartTermRandom();
void StartTermBad();

// The bodies.
[[noreturn]] void Term200Proc();
[[noreturn]] void TermRandomProc();
[[noreturn]] void TermBadProc();

}  // namespace quorin
