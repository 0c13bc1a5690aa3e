/*
 * Opens processes that print into a terminal window of their own, and holds three such bodies. A
 * launcher passes a TTermKind to Launch, which numbers the name and calls OpenTermProcess to make
 * the process and its window. The body must begin with BeginTerm, which waits for the window and
 * returns it with the process's name; after that it prints one line per cycle, forever.
 */
#include "demos/term_processes.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "demos/line_text.h"
#include "demos/time_text.h"
#include "kernel/kernel.h"
#include "shell/proc_window.h"
#include "tv/program.h"

namespace quorin {

uint16_t Term200Count = 0;
uint16_t TermRandomCount = 0;
uint16_t TermBadCount = 0;

namespace {

constexpr int16_t kTerm200Priority = 200;
constexpr int16_t kTermRandomPriority = 400;
constexpr int kTermRandomSpread = 50;  // priorities 400..449
constexpr int16_t kTermBadPriority = 500;
constexpr uint16_t kTimeLimitMs = 32767;  // the kernel cuts it to its maximum
constexpr uint16_t kStackBytes = 2500;
constexpr int16_t kCycleMs = 1000;
constexpr int kWindowWidth = 40;
constexpr int kWindowHeight = 10;
constexpr int kRandomRows = 12;

// What sets one kind of terminal process apart from another. Counter points at the kind's global
// count, which Launch raises.
struct TTermKind {
  uint16_t* Counter;
  const char* Prefix;
  int16_t Priority;
  int RandomColumns;  // the window's left edge is moved by Random(RandomColumns)
  TProcessBody Body;
};

// The count goes up before the process is made, so a number is used up even if the launch fails.
// The third launch of the first kind is named "Term_200 # 3".
void Launch(const TTermKind& kind) {
  ++*kind.Counter;
  const std::string name = kind.Prefix + std::to_string(*kind.Counter);
  OpenTermProcess(name.c_str(), kind.Priority, 0, BytesToParas(kStackBytes), kind.RandomColumns, kind.Body);
}

// One cycle of the sleepers: a second's sleep, then the clock.
void SleepAndPrint(const TTermStart& self) {
  Sleep(kCycleMs);
  const int32_t t1 = NowMs();
  TLine line;
  line << self.Name << " :" << Time(uint32_t(t1), 9).Text << " s";
  self.Window->WriteLine(line.View());
}

}  // namespace

void OpenTermProcess(const char* name, int16_t priority, uint16_t boxSize, uint16_t stackParas, int randomColumns,
                     TProcessBody body) {
  tv::TRect bounds(0, 0, kWindowWidth, kWindowHeight);
  // Drawn in a statement of its own, because the order in which two calls in one argument list run
  // is not fixed. randomColumns must be above zero; 40 gives 0 to 39.
  const int dx = std::rand() % randomColumns;
  bounds.Move(dx, std::rand() % kRandomRows);
  // Held until the window is inserted, so no other process runs while the pair is half made.
  TSwitchLocked locked;
  TProcess* process =
      NewProcess<TTermProcess>(name, true, priority, kTimeLimitMs, boxSize, stackParas, body, nullptr);
  TTermWindow* window = NewProcWindow<TTermWindow>(process, bounds, name);
  if (tv::TProgram::Application != nullptr) tv::TProgram::Application->InsertWindow(window);
  else delete window;
}

TTermStart BeginTerm() {
  // Comes before the parameter is read, since the window is found through it.
  WaitForWindow();
  // Zeroed because strncpy adds no terminator after a name of kMaxNameLength characters.
  TTermStart start{};
  start.Window = dynamic_cast<TTermWindow*>(ParamView(GetParam()));
  // A process deleting itself does not come back, so callers get a window that is not null.
  if (start.Window == nullptr) DeleteProcess("");
  std::strncpy(start.Name, GetCurrentName(), kMaxNameLength);
  return start;
}

void StartTerm200() { Launch({&Term200Count, "Term_200 # ", kTerm200Priority, 40, &Term200Proc}); }

void StartTermRandom() { Launch({&TermRandomCount, "Term_Random # ", kTermRandomPriority, 45, &TermRandomProc}); }

void StartTermBad() { Launch({&TermBadCount, "Term_Bad # ", kTermBadPriority, 40, &TermBadProc}); }

void Term200Proc() {
  const TTermStart self = BeginTerm();
  for (;;) SleepAndPrint(self);
}

void TermRandomProc() {
  const TTermStart self = BeginTerm();
  for (;;) {
    SleepAndPrint(self);
    // A new priority from 400 to 449 after each line, so these processes keep changing their order
    // among themselves.
    SetPriority("", int16_t(kTermRandomPriority + std::rand() % kTermRandomSpread));
  }
}

void TermBadProc() {
  const TTermStart self = BeginTerm();
  for (;;) {
    // Two readings with nothing between: they differ only when a tick of
    // the clock or other processes came between them.
    const int32_t t0 = NowMs();
    const int32_t t1 = NowMs();
    TLine line;
    line << self.Name << " : " << Time(uint32_t(t1 - t0), 5).Text << " :" << Time(uint32_t(t1), 7).Text << " s";
    self.Window->WriteLine(line.View());
    // The loop pauses in this mode alone; in the others it goes straight on to the next pair of
    // readings.
    if (GetSwitchMode() == smPseudo) Sleep(kCycleMs);
  }
}

}  // namespace quorin
