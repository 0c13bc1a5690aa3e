// How punctually sleeping terminals are woken beside a misbehaving one: the
// demo application on a headless screen over the POSIX machine (Real mode,
// 100 Hz), three Term_200 processes and one Term_Bad for 60 s. Each
// Term_200 line carries the kernel clock read just after its one-second
// sleep, so the gap between two of its lines less 1000 ms is how late that
// wake-up came. Reported: lines seen, mean and worst lateness. The run
// without Term_Bad (argument 0) is the baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "demos/term_processes.h"
#include "kernel/kernel.h"
#include "kernel/machine/machine_posix.h"
#include "app/demo_app.h"
#include "shell/proc_window.h"
#include "tv/desktop.h"
#include "tv/platform/headless_driver.h"
#include "tv/platform/input.h"
#include "tv/terminal.h"

namespace {

using namespace quorin;
using Clock = std::chrono::steady_clock;

constexpr auto kRunTime = std::chrono::seconds(60);

void Command(TDemoApp& app, uint16_t command) {
  tv::TEvent e;
  e.What = tv::evCommand;
  e.Message = tv::TMessageEvent{command, nullptr};
  app.HandleEvent(e);
}

// The clock stamps (ms) of the lines "<name> :   12.345 s" in text.
std::vector<long> Stamps(std::string_view text, const std::string& name) {
  std::vector<long> stamps;
  const std::string key = name + " :";
  for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    const std::string field(text.substr(at + key.size(), 10));
    const size_t point = field.find('.');
    if (point == std::string::npos) continue;
    stamps.push_back(std::atol(field.substr(0, point).c_str()) * 1000 + std::atol(field.substr(point + 1).c_str()));
  }
  return stamps;
}

struct TWatched {
  TTermWindow* Window;
  std::string Name;
  long Last = -1;  // stamp of the last line taken
};

void BM_Term200LatenessBesideTermBad(benchmark::State& state) {
  for (auto _ : state) {
    UseMachine(PosixMachine());
    tv::THeadlessDriver screen(80, 25);
    tv::SetScreenDriver(&screen);
    std::unique_ptr<TDemoApp> app = NewApp<TDemoApp>();
    std::vector<TWatched> watched;
    for (int i = 0; i < 3; ++i) {
      Command(*app, cmTerm200);
      const std::string name = "Term_200 # " + std::to_string(Term200Count);
      for (int j = 0; j < app->Desktop->Count(); ++j)
        if (auto* w = dynamic_cast<TTermWindow*>(app->Desktop->At(j)); w != nullptr && w->Title == name)
          watched.push_back({w, name});
    }
    if (state.range(0) != 0) Command(*app, cmTermBad);
    std::vector<long> late;
    for (const auto end = Clock::now() + kRunTime; Clock::now() < end;) {
      tv::UpdateScreen();
      tv::TEvent event;
      app->GetEvent(event);
      if (event.What != tv::evNothing) app->HandleEvent(event);
      for (TWatched& w : watched) {
        for (long stamp : Stamps(w.Window->Terminal->Contents(), w.Name)) {
          if (stamp <= w.Last) continue;
          if (w.Last >= 0) late.push_back(stamp - w.Last - 1000);
          w.Last = stamp;
        }
      }
    }
    app.reset();
    tv::SetScreenDriver(nullptr);
    long sum = 0;
    for (long l : late) sum += l;
    state.counters["lines"] = double(late.size());
    state.counters["mean_late_ms"] = late.empty() ? 0.0 : double(sum) / double(late.size());
    state.counters["worst_late_ms"] = late.empty() ? 0.0 : double(*std::max_element(late.begin(), late.end()));
    state.counters["best_late_ms"] = late.empty() ? 0.0 : double(*std::min_element(late.begin(), late.end()));
  }
}
BENCHMARK(BM_Term200LatenessBesideTermBad)->ArgName("term_bad")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
