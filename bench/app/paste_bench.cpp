// How long a key waits behind a large paste, beside how long it waits on an
// idle desktop, and what the paste costs in memory. The program runs in a
// pseudo-terminal of its own (80x25, UTF-8), whose output is read as it
// comes. A paste is text (letters and line ends) written into the terminal
// at once, as a terminal emulator hands it over, followed by Alt-P: the key
// is handled when the Process menu's "Shift-F1" comes out.
//
// BM_KeyAfterPaste, for each paste size:
//   idle_key_ms   Alt-P on the idle desktop to its menu (the reference)
//   key_ms        the paste's first byte to the menu
//   after_last_ms the paste's last byte taken by the terminal to the menu
//   ratio         key_ms / idle_key_ms
// BM_PasteMemory: the resident size before the paste, the largest during
// it, and once it has been handled (3 s later).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The program on the slave side of a new pseudo-terminal.
class TProgramInPty {
 public:
  TProgramInPty() {
    Master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (Master_ < 0 || ::grantpt(Master_) != 0 || ::unlockpt(Master_) != 0) return;
    const std::string slave = ::ptsname(Master_);
    winsize size{25, 80, 0, 0};
    ::ioctl(Master_, TIOCSWINSZ, &size);
    Pid_ = ::fork();
    if (Pid_ == 0) {
      ::setsid();
      const int fd = ::open(slave.c_str(), O_RDWR);
      ::dup2(fd, 0);
      ::dup2(fd, 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LANG", "C.UTF-8", 1);
      ::unsetenv("LC_ALL");
      ::unsetenv("LC_CTYPE");
      ::execl(QUORIN_PATH, QUORIN_PATH, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::fcntl(Master_, F_SETFL, O_NONBLOCK);
  }
  ~TProgramInPty() {
    if (Pid_ > 0 && !Ended_) {
      ::kill(Pid_, SIGKILL);
      Wait(std::chrono::seconds(5));
    }
    if (Master_ >= 0) ::close(Master_);
  }
  bool Started() const { return Pid_ > 0; }

  // Writes `bytes` while reading what the program writes; returns when all
  // are taken (or the program ended). The moment the last was taken is kept.
  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size() && !Ended_) {
      pollfd p{Master_, POLLIN | POLLOUT, 0};
      ::poll(&p, 1, 100);
      Drain();
      if (p.revents & POLLOUT) {
        const ssize_t n = ::write(Master_, bytes.data() + done, std::min<size_t>(bytes.size() - done, 4096));
        if (n > 0) done += size_t(n);
      }
      Reap();
    }
    LastTaken = Clock::now();
  }
  // Reads and discards the program's output for `time` (or until it ends).
  void Idle(Clock::duration time) {
    for (const auto end = Clock::now() + time; Clock::now() < end && !Ended_;) {
      pollfd p{Master_, POLLIN, 0};
      ::poll(&p, 1, 20);
      Drain();
      Reap();
    }
  }
  // Waits for the end, reading output meanwhile; the moment it ended.
  std::optional<Clock::time_point> Wait(Clock::duration limit) {
    for (const auto end = Clock::now() + limit; Clock::now() < end && !Ended_;) {
      pollfd p{Master_, POLLIN, 0};
      ::poll(&p, 1, 1);
      Drain();
      Reap();
    }
    if (!Ended_) return std::nullopt;
    return EndedAt_;
  }
  // Resident size in MB (VmRSS) and the largest so far (VmHWM).
  double Rss(const char* field = "VmRSS:") const {
    std::ifstream status("/proc/" + std::to_string(Pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    }
    return 0;
  }

  // Forgets the output so far.
  void ClearOutput() { Out_.clear(); }
  // Waits until the output holds `text`; the moment it was seen.
  std::optional<Clock::time_point> WaitForOutput(const std::string& text, Clock::duration limit) {
    for (const auto end = Clock::now() + limit; Clock::now() < end && !Ended_;) {
      if (Out_.find(text) != std::string::npos) return Clock::now();
      pollfd p{Master_, POLLIN, 0};
      ::poll(&p, 1, 1);
      Drain();
      Reap();
    }
    return std::nullopt;
  }

  Clock::time_point LastTaken;

 private:
  void Drain() {
    char buf[65536];
    for (ssize_t n; (n = ::read(Master_, buf, sizeof buf)) > 0;) {
      Out_.append(buf, size_t(n));
      // Only the end is looked at: a text split between two reads is kept.
      if (Out_.size() > 2 * sizeof buf) Out_.erase(0, Out_.size() - sizeof buf);
    }
  }
  void Reap() {
    if (Ended_) return;
    int status = 0;
    if (::waitpid(Pid_, &status, WNOHANG) == Pid_) {
      Ended_ = true;
      EndedAt_ = Clock::now();
    }
  }
  std::string Out_;
  int Master_ = -1;
  pid_t Pid_ = -1;
  bool Ended_ = false;
  Clock::time_point EndedAt_;
};

// Text as it is pasted: words, blanks and line ends (sent by terminals as
// CR), no other control characters.
std::string PasteText(size_t bytes) {
  std::string text;
  text.reserve(bytes);
  for (size_t i = 0; text.size() < bytes; ++i) text += i % 12 == 11 ? '\r' : char('a' + i % 26);
  text.resize(bytes);
  return text;
}

const std::string kAltP = "\x1bp", kMenuText = "Shift-F1";

// The time from a key to its menu on the screen: on the idle desktop, and
// with the key right after a paste.
void BM_KeyAfterPaste(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0));
  const std::string paste = PasteText(bytes);
  for (auto _ : state) {
    TProgramInPty run;
    if (!run.Started()) {
      state.SkipWithError("cannot start the program in a pseudo-terminal");
      return;
    }
    run.Idle(std::chrono::milliseconds(1500));
    // The idle key, a few times: open the menu, close it, leave the bar.
    double idleMs = 0;
    constexpr int kIdleKeys = 5;
    for (int i = 0; i < kIdleKeys; ++i) {
      run.ClearOutput();
      const auto sent = Clock::now();
      run.Send(kAltP);
      const auto seen = run.WaitForOutput(kMenuText, std::chrono::seconds(10));
      if (!seen) {
        state.SkipWithError("Alt-P opened no menu on the idle desktop");
        return;
      }
      idleMs += Ms(*seen - sent) / kIdleKeys;
      run.Send("\x1b\x1b");
      run.Idle(std::chrono::milliseconds(300));
    }
    run.ClearOutput();
    const auto start = Clock::now();
    run.Send(paste + kAltP);
    const auto lastTaken = run.LastTaken;
    const auto seen = run.WaitForOutput(kMenuText, std::chrono::seconds(120));
    if (!seen) {
      state.SkipWithError("Alt-P after the paste opened no menu");
      return;
    }
    state.counters["idle_key_ms"] = idleMs;
    state.counters["key_ms"] = Ms(*seen - start);
    state.counters["after_last_ms"] = Ms(*seen - lastTaken);
    state.counters["ratio"] = Ms(*seen - start) / idleMs;
  }
}
BENCHMARK(BM_KeyAfterPaste)->Arg(1 << 20)->Arg(4 << 20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Memory: the largest resident size during a paste and the size once it
// has been handled, against the size before it.
void BM_PasteMemory(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0));
  const std::string paste = PasteText(bytes);
  for (auto _ : state) {
    TProgramInPty run;
    if (!run.Started()) {
      state.SkipWithError("cannot start the program in a pseudo-terminal");
      return;
    }
    run.Idle(std::chrono::milliseconds(1500));
    const double startRss = run.Rss();
    run.Send(paste);
    // The paste handled: a key now comes through at once.
    run.Idle(std::chrono::seconds(3));
    const double afterRss = run.Rss(), peakRss = run.Rss("VmHWM:");
    state.counters["start_rss_MB"] = startRss;
    state.counters["peak_rss_MB"] = peakRss;
    state.counters["rss_after_MB"] = afterRss;
  }
}
BENCHMARK(BM_PasteMemory)->Arg(1 << 20)->Arg(4 << 20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
