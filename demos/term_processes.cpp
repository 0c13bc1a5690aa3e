#include "demos/term_processes.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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

struct TTermKind {
  uint16_t* Counter;
  const char* Prefix;
  int16_t Priority;
  int RandomColumns;  // the window's left edge is moved by Random(RandomColumns)
  TProcessBody Body;
};

void Launch(const TTermKind& kind) {
  tv::TRect bounds(0, 0, kWindowWidth, kWindowHeight);
  const int dx = std::rand() % kind.RandomColumns;
  bounds.Move(dx, std::rand() % kRandomRows);
  ++*kind.Counter;
  const std::string name = kind.Prefix + std::to_string(*kind.Counter);
  TSwitchLocked locked;
  TProcess* process = NewProcess<TTermProcess>(name.c_str(), true, kind.Priority, kTimeLimitMs, uint16_t(0),
                                               BytesToParas(kStackBytes), kind.Body, nullptr);
  TTermWindow* window = NewProcWindow<TTermWindow>(process, bounds, name);
  if (tv::TProgram::Application != nullptr) tv::TProgram::Application->InsertWindow(window);
  else delete window;
}

// What every body does first: waits for its window and takes its own name.
// A process without a window deletes itself there.
struct TTermStart {
  TTermWindow* Window;
  char Name[kMaxNameLength + 1];
};

TTermStart BeginTerm() {
  WaitForWindow();
  TTermStart start{};
  start.Window = dynamic_cast<TTermWindow*>(ParamView(GetParam()));
  if (start.Window == nullptr) DeleteProcess("");
  std::strncpy(start.Name, GetCurrentName(), kMaxNameLength);
  return start;
}

// A line of at most 255 characters, built on the process's own stack and
// in the program's own code: nothing on the heap, since a process deleted in
// the middle of a cycle never runs a destructor, and nothing in the C
// runtime, where a tick may not switch.
class TLine {
 public:
  TLine& operator<<(const char* text) {
    while (*text != '\0' && Length < kMaxNameLength) Text[Length++] = *text++;
    Text[Length] = '\0';
    return *this;
  }
  std::string_view View() const { return std::string_view(Text, size_t(Length)); }

 private:
  char Text[kMaxNameLength + 1] = {};
  int Length = 0;
};

// One cycle of the sleepers: a second's sleep, then the clock.
void SleepAndPrint(const TTermStart& self) {
  Sleep(kCycleMs);
  const int32_t t1 = NowMs();
  TLine line;
  line << self.Name << " :" << Time(uint32_t(t1), 9).Text << " s";
  self.Window->WriteLine(line.View());
}

}  // namespace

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
    if (GetSwitchMode() == smPseudo) Sleep(kCycleMs);
  }
}

}  // namespace quorin
