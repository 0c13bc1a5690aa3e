// The schedule's trace of the program: the demo application on a headless
// screen over the POSIX machine, Real mode at 1000 Hz, with a Term_200, a
// Term_Bad, a text copy (a file of 2000 lines to "NUL") and the Maker,
// traced for 5 s. After KernelDone the trace is written; reported: its
// events, the file's size, the time KernelTraceWrite took, and that time
// against writing the same bytes, already formatted, to a file (the
// reference, in the same run). QUORIN_TRACE_OUT names a file to keep the
// trace in (the README's picture is drawn from one).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_app.h"
#include "app/demo_commands.h"
#include "kernel/kernel.h"
#include "kernel/machine/machine_posix.h"
#include "tv/file_dialog.h"
#include "tv/platform/headless_driver.h"
#include "tv/platform/input.h"

namespace {

using namespace quorin;
using Clock = std::chrono::steady_clock;

constexpr auto kRunTime = std::chrono::seconds(5);
constexpr uint32_t kTraceEvents = uint32_t(1) << 18;  // what the program takes

// Answers the copy's file dialogs with the names queued.
class TTracedApp : public TDemoApp {
 public:
  TTracedApp() : TDemoApp(TKernelChoice{smReal, 1000}) {}
  void Idle() override {
    TDemoApp::Idle();
    if (Answers.empty() || Screen->InputPending()) return;
    if (dynamic_cast<tv::TFileDialog*>(TopView()) == nullptr) return;
    for (char c : Answers.front()) Screen->PushKey(uint8_t(c));
    Screen->PushKey(tv::kbEnter);
    Answers.pop_front();
  }
  std::deque<std::string> Answers;
  tv::THeadlessDriver* Screen = nullptr;
};

void Command(TDemoApp& app, uint16_t command) {
  tv::TEvent e;
  e.What = tv::evCommand;
  e.Message = tv::TMessageEvent{command, nullptr};
  app.HandleEvent(e);
}

double MsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

long FileBytes(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// The reference: the same bytes written from memory.
double RawWriteMs(const std::string& from, const std::string& to) {
  std::FILE* in = std::fopen(from.c_str(), "r");
  std::vector<char> bytes(size_t(FileBytes(from)));
  const size_t got = in != nullptr ? std::fread(bytes.data(), 1, bytes.size(), in) : 0;
  if (in != nullptr) std::fclose(in);
  const Clock::time_point start = Clock::now();
  std::FILE* out = std::fopen(to.c_str(), "w");
  if (out != nullptr) {
    std::fwrite(bytes.data(), 1, got, out);
    std::fclose(out);
  }
  return MsSince(start);
}

void BM_ProgramTrace5sAt1000Hz(benchmark::State& state) {
  char dirTemplate[] = "/tmp/quorin-trace-bench-XXXXXX";
  const std::string dir = ::mkdtemp(dirTemplate) != nullptr ? dirTemplate : "/tmp";
  const std::string input = dir + "/lines.txt";
  if (std::FILE* f = std::fopen(input.c_str(), "w")) {
    for (int i = 0; i < 2000; ++i) std::fprintf(f, "line %d of the text the copy shows\n", i);
    std::fclose(f);
  }
  const char* keep = std::getenv("QUORIN_TRACE_OUT");
  const std::string path = keep != nullptr && *keep != '\0' ? keep : dir + "/trace.json";
  for (auto _ : state) {
    UseMachine(PosixMachine());
    tv::THeadlessDriver screen(120, 40);
    tv::SetScreenDriver(&screen);
    if (!KernelTraceStart(kTraceEvents)) FatalStop("Trace benchmark: no memory for the trace", "");
    {
      std::unique_ptr<TTracedApp> app = NewApp<TTracedApp>();
      app->Screen = &screen;
      app->Answers = {input, "NUL"};
      Command(*app, cmTerm200);
      Command(*app, cmTermBad);
      Command(*app, cmTextCopy);
      Command(*app, cmMaker);
      for (const auto end = Clock::now() + kRunTime; Clock::now() < end;) {
        tv::UpdateScreen();
        tv::TEvent event;
        app->GetEvent(event);
        if (event.What != tv::evNothing) app->HandleEvent(event);
      }
    }
    tv::SetScreenDriver(nullptr);
    const TTraceCounts counts = KernelTraceCounts();
    const Clock::time_point start = Clock::now();
    if (!KernelTraceWrite(path.c_str())) FatalStop("Trace benchmark: cannot write ", path.c_str());
    const double writeMs = MsSince(start);
    const double rawMs = RawWriteMs(path, dir + "/raw.json");
    KernelTraceRelease();
    state.counters["events"] = double(counts.Recorded);
    state.counters["overwritten"] = double(counts.Overwritten);
    state.counters["file_mb"] = double(FileBytes(path)) / 1e6;
    state.counters["write_ms"] = writeMs;
    state.counters["raw_write_ms"] = rawMs;
    state.counters["write_vs_raw"] = writeMs / rawMs;
  }
  std::remove((dir + "/raw.json").c_str());
  if (keep == nullptr || *keep == '\0') std::remove(path.c_str());
  std::remove(input.c_str());
  ::rmdir(dir.c_str());
}
BENCHMARK(BM_ProgramTrace5sAt1000Hz)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
