// The copy demonstrations over the real kernel (POSIX machine, Real mode,
// 100 Hz, headless screen), their prompts answered by typed keys.
//
// BM_StreamCopyThroughput: one pass of a stream copy of a 16 MiB file
// (through the file service: a request per 512-byte read and per write)
// against a plain loop of 512-byte read(2) and write(2) calls on the same
// files in the same run; ratio = copy speed / plain speed (goal: >= 0.5).
//
// BM_KeyToScreenWhileCopying: two stream copies and a text copy running;
// the time from a key press (Alt-P) to the screen showing the opened menu,
// and from Esc to it closed; worst and mean in ms and ticks (goal: worst at
// most two ticks).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demos/copy_progress_dialog.h"
#include "demos/stream_copy.h"
#include "demos/text_copy.h"
#include "kernel/kernel.h"
#include "kernel/machine/machine_posix.h"
#include "app/demo_app.h"
#include "tv/desktop.h"
#include "tv/file_dialog.h"
#include "tv/platform/headless_driver.h"
#include "tv/platform/input.h"

namespace {

using namespace quorin;
using Clock = std::chrono::steady_clock;

constexpr size_t kFileBytes = size_t(16) << 20;

std::string ScratchDir() {
  char templ[] = "/tmp/quorin-copy-bench-XXXXXX";
  return ::mkdtemp(templ) != nullptr ? templ : "/tmp";
}

void WriteFile(const std::string& path, size_t bytes, char fill) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string block(1 << 16, fill);
  for (size_t done = 0; done < bytes; done += block.size())
    if (::write(fd, block.data(), std::min(block.size(), bytes - done)) < 0) break;
  ::close(fd);
}

// The reference: read(2) and write(2) of 512 bytes until the end.
double PlainLoopSeconds(const std::string& in, const std::string& out) {
  const auto t0 = Clock::now();
  const int src = ::open(in.c_str(), O_RDONLY);
  const int dst = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  char block[512];
  for (ssize_t got; (got = ::read(src, block, sizeof block)) > 0;)
    if (::write(dst, block, size_t(got)) != got) break;
  ::close(src);
  ::close(dst);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The demo application whose idle step answers open file prompts.
class TBenchApp : public TDemoApp {
 public:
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

// The application on a screen installed by the caller.
struct TRun {
  tv::THeadlessDriver& Screen;
  std::unique_ptr<TBenchApp> App;
  explicit TRun(tv::THeadlessDriver& screen) : Screen(screen) {
    App = NewApp<TBenchApp>();
    App->Screen = &Screen;
  }
  void Turn() {
    tv::UpdateScreen();
    tv::TEvent event;
    App->GetEvent(event);
    if (event.What != tv::evNothing) App->HandleEvent(event);
  }
  void Command(uint16_t command) {
    tv::TEvent e;
    e.What = tv::evCommand;
    e.Message = tv::TMessageEvent{command, nullptr};
    App->HandleEvent(e);
  }
  // Turns until done() or the time limit; false on the limit.
  bool TurnUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = Clock::now() + limit;
    for (unsigned i = 0;; ++i) {
      if (done()) return true;
      // The clock is read now and then: reading it costs about as much as
      // a turn of the loop.
      if (i % 64 == 0 && Clock::now() >= end) return false;
      Turn();
    }
  }
  static TStreamCopyProcess* Stream(const std::string& name) {
    TSwitchLocked locked;
    return dynamic_cast<TStreamCopyProcess*>(FindProcess(name.c_str()));
  }
};

void BM_StreamCopyThroughput(benchmark::State& state) {
  const std::string dir = ScratchDir();
  const std::string in = dir + "/in.bin", out = dir + "/out.bin", plainOut = dir + "/plain.bin";
  WriteFile(in, kFileBytes, 'c');
  for (auto _ : state) {
    const double plainBefore = PlainLoopSeconds(in, plainOut);
    double copySeconds = 0;
    {
      tv::THeadlessDriver screen(80, 25);
      UseMachine(PosixMachine());
      tv::SetScreenDriver(&screen);
      TRun run(screen);
      run.App->Answers = {in, out};
      run.Command(cmStreamCopy);
      const std::string name = "Stream copy # " + std::to_string(StreamCopyCount);
      Clock::time_point t0;
      run.TurnUntil([&] {
        TStreamCopyProcess* p = TRun::Stream(name);
        return p != nullptr && p->InStream != nullptr;
      });
      t0 = Clock::now();
      run.TurnUntil([&] {
        TStreamCopyProcess* p = TRun::Stream(name);
        return p == nullptr || p->InStream == nullptr;
      });
      copySeconds = std::chrono::duration<double>(Clock::now() - t0).count();
      run.App.reset();
      tv::SetScreenDriver(nullptr);
    }
    const double plainAfter = PlainLoopSeconds(in, plainOut);
    const double plain = (plainBefore + plainAfter) / 2;
    const double mib = double(kFileBytes) / double(1 << 20);
    state.counters["plain_MiB_s"] = mib / plain;
    state.counters["copy_MiB_s"] = mib / copySeconds;
    state.counters["ratio"] = plain / copySeconds;
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StreamCopyThroughput)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Presses Alt-P, waits for the Process menu on the screen, presses Esc,
// waits for it to go, leaves the menu bar, pauses, and so on. Keys are put
// where the keyboard process reads them; the screen is looked at on every
// flush, so the figures are from the press to the flush that shows it.
class TKeyLatencyScreen : public tv::THeadlessDriver {
 public:
  using THeadlessDriver::THeadlessDriver;
  bool PollKey(tv::TEvent& event) override {
    if (Active && Phase_ == TPhase::Pause && Clock::now() >= Next_) {
      PushKey(tv::kbAltP);
      Pressed_ = Clock::now();
      Phase_ = TPhase::Opening;
    }
    return THeadlessDriver::PollKey(event);
  }
  void Flush(const tv::TScreenBuffer& buffer) override {
    THeadlessDriver::Flush(buffer);
    if (!Active) return;
    const bool open = Row(2).find("Shift-F1") != std::string::npos;
    if (Phase_ == TPhase::Opening && open) {
      Record();
      PushKey(tv::kbEsc);
      Pressed_ = Clock::now();
      Phase_ = TPhase::Closing;
    } else if (Phase_ == TPhase::Closing && !open) {
      Record();
      PushKey(tv::kbEsc);  // leaves the menu bar
      Next_ = Clock::now() + std::chrono::milliseconds(37);
      Phase_ = TPhase::Pause;
    }
  }
  bool Active = false;
  std::vector<double> Ms;

 private:
  enum class TPhase { Pause, Opening, Closing };
  void Record() { Ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - Pressed_).count()); }
  TPhase Phase_ = TPhase::Pause;
  Clock::time_point Pressed_, Next_;
};

void BM_KeyToScreenWhileCopying(benchmark::State& state) {
  const std::string dir = ScratchDir();
  WriteFile(dir + "/a.bin", kFileBytes, 'a');
  WriteFile(dir + "/b.bin", kFileBytes, 'b');
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "a line of the text copy's input, number " + std::to_string(i) + "\n";
  {
    const int fd = ::open((dir + "/t.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(fd, text.data(), text.size()) < 0) state.SkipWithError("cannot write the text input");
    ::close(fd);
  }
  for (auto _ : state) {
    TKeyLatencyScreen screen(80, 25);
    UseMachine(PosixMachine());
    tv::SetScreenDriver(&screen);
    {
      TRun run(screen);
      // One at a time, so that each prompt gets its own answer.
      const std::pair<uint16_t, std::vector<std::string>> launches[] = {
          {cmStreamCopy, {dir + "/a.bin", dir + "/a.out"}},
          {cmStreamCopy, {dir + "/b.bin", dir + "/b.out"}},
          {cmTextCopy, {dir + "/t.txt", ""}},
      };
      std::vector<std::string> names;
      for (const auto& [command, answers] : launches) {
        run.App->Answers.assign(answers.begin(), answers.end());
        run.Command(command);
        names.push_back(command == cmTextCopy ? "Text copy # " + std::to_string(TextCopyCount)
                                              : "Stream copy # " + std::to_string(StreamCopyCount));
        run.TurnUntil([&] {
          return run.App->Answers.empty() && dynamic_cast<tv::TFileDialog*>(run.App->TopView()) == nullptr;
        });
      }
      // Let the three get going.
      const auto settle = Clock::now() + std::chrono::seconds(2);
      run.TurnUntil([&] { return Clock::now() > settle; });
      screen.Active = true;
      run.TurnUntil([&] { return screen.Ms.size() >= 100; });
      screen.Active = false;
      int running = 0;
      {
        TSwitchLocked locked;
        for (const std::string& name : names) running += FindProcess(name.c_str()) != nullptr;
      }
      const std::vector<double>& ms = screen.Ms;
      double sum = 0;
      for (double m : ms) sum += m;
      const double tick = 1000.0 / GetTimerHz();
      const double worst = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
      state.counters["presses"] = double(ms.size());
      state.counters["mean_ms"] = ms.empty() ? 0 : sum / double(ms.size());
      state.counters["worst_ms"] = worst;
      state.counters["worst_ticks"] = worst / tick;
      state.counters["copies_running"] = running;
    }
    tv::SetScreenDriver(nullptr);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_KeyToScreenWhileCopying)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
