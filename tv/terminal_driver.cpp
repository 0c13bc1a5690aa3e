#include "tv/terminal_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tv/terminfo.h"

namespace tv {
namespace {

// State the signal handlers and RestoreTerminal use: plain storage filled
// before the handlers are installed, read only afterwards.
constexpr size_t kResetCapacity = 256;
char g_reset[kResetCapacity];
size_t g_reset_length = 0;
int g_tty_fd = -1;
termios g_saved_modes{};
std::atomic<bool> g_active{false};
volatile sig_atomic_t g_resized = 0;

constexpr int kExitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS,
                                SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSignalCount = sizeof(kExitSignals) / sizeof(kExitSignals[0]);
struct sigaction g_previous[kSignalCount];
struct sigaction g_previous_winch;

// Writes all of `data`, going on after interruptions and partial writes
// (the kernel's timer signal arrives up to 1000 times a second), waiting
// when the descriptor is non-blocking and full. Async-signal-safe.
size_t WriteFully(int fd, const char* data, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, data + done, length - done);
    if (n > 0) { done += size_t(n); continue; }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    break;  // the terminal is gone
  }
  return done;
}

TInputParser::TimeNs MonotonicNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return TInputParser::TimeNs(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void OnExitSignal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  RestoreTerminal();
  // Hand the signal on to what was there before us (the default action
  // ends the program). A fault raised by the processor recurs by itself
  // when the handler returns and then reaches that action with its own
  // details; anything else is raised again.
  for (size_t i = 0; i < kSignalCount; ++i)
    if (kExitSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  const bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
  if (!(fault && info != nullptr && info->si_code > 0)) raise(sig);
  errno = saved_errno;
}

void OnResize(int) { g_resized = 1; }

void InstallHandlers() {
  struct sigaction action{};
  sigemptyset(&action.sa_mask);
  action.sa_sigaction = OnExitSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  for (size_t i = 0; i < kSignalCount; ++i) {
    // A signal ignored at start (nohup) stays ignored.
    sigaction(kExitSignals[i], nullptr, &g_previous[i]);
    if (g_previous[i].sa_handler != SIG_IGN) sigaction(kExitSignals[i], &action, nullptr);
  }
  struct sigaction winch{};
  sigemptyset(&winch.sa_mask);
  winch.sa_handler = OnResize;
  winch.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &winch, &g_previous_winch);
}

void RemoveHandlers() {
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kExitSignals[i], &g_previous[i], nullptr);
  sigaction(SIGWINCH, &g_previous_winch, nullptr);
}

// Raw input (no echo, no line editing, no CR translation, no flow control)
// but Ctrl-C still raises SIGINT; Ctrl-\ and Ctrl-Z are keys, since a
// stopped or dumped program would leave the terminal in this state.
termios RawModes(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cflag = (raw.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

const char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
const char kMouseOff[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
const char kAltScreenOn[] = "\x1b[?1049h";
const char kAltScreenOff[] = "\x1b[?1049l";
const char kClear[] = "\x1b[0m\x1b[2J";

}  // namespace

void RestoreTerminal() {
  if (!g_active.exchange(false)) return;
  WriteFully(STDOUT_FILENO, g_reset, g_reset_length);
  tcsetattr(g_tty_fd, TCSANOW, &g_saved_modes);
}

std::unique_ptr<TScreenDriver> OpenTerminal() { return TTerminalDriver::Open(); }

std::unique_ptr<TTerminalDriver> TTerminalDriver::Open() {
  if (g_active.load() || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  // A descriptor of our own for the terminal: O_NONBLOCK on it leaves the
  // shell's descriptors (which share stdin's open file) untouched.
  const char* name = ttyname(STDIN_FILENO);
  const int input = name ? ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) : -1;
  if (input < 0) return nullptr;
  if (tcgetattr(input, &g_saved_modes) != 0) { ::close(input); return nullptr; }

  const TTerminfo info = LoadTerminfo(STDOUT_FILENO);
  const std::string reset = std::string(kMouseOff) + info.KeypadOff + "\x1b[0m\x1b[?25h" + kAltScreenOff;
  if (reset.size() > kResetCapacity) { ::close(input); return nullptr; }
  std::memcpy(g_reset, reset.data(), reset.size());
  g_reset_length = reset.size();
  g_tty_fd = input;

  const TColourMode mode = !info.Loaded || info.Colours >= 16 ? TColourMode::Colour16
                           : info.Colours >= 8                ? TColourMode::Colour8
                                                              : TColourMode::Mono;
  const bool mouse = !info.Loaded || info.Mouse;
  std::unique_ptr<TTerminalDriver> driver(new TTerminalDriver(input, mode, mouse));
  AddTerminfoKeys(driver->Parser_);

  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = std::atexit(RestoreTerminal) == 0;
  g_resized = 0;
  InstallHandlers();
  const termios raw = RawModes(g_saved_modes);
  tcsetattr(input, TCSANOW, &raw);
  g_active.store(true);
  driver->Write(std::string(kAltScreenOn) + info.KeypadOn + kMouseOn + "\x1b[?25l" + kClear);
  return driver;
}

TTerminalDriver::TTerminalDriver(int input_fd, TColourMode mode, bool mouse)
    : InputFd_(input_fd), MousePresent_(mouse), Encoder_(mode) {
  ReadSize();
}

TTerminalDriver::~TTerminalDriver() {
  RestoreTerminal();
  RemoveHandlers();
  ::close(InputFd_);
  g_tty_fd = -1;
}

void TTerminalDriver::ReadSize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    Width_ = ws.ws_col;
    Height_ = ws.ws_row;
  }
}

void TTerminalDriver::Write(const std::string& bytes) {
  if (!g_active.load()) return;  // restored already: the program is ending
  BytesWritten_ += WriteFully(STDOUT_FILENO, bytes.data(), bytes.size());
}

void TTerminalDriver::Flush(const TScreenBuffer& buffer) {
  Out_.clear();
  if (ClearPending_) {
    Out_ += kClear;
    ClearPending_ = false;
  }
  Encoder_.Encode(buffer, Cursor_, CursorVisible_, Out_);
  if (!Out_.empty()) Write(Out_);
}

void TTerminalDriver::SetCursor(TPoint where, bool visible) {
  Cursor_ = where;
  CursorVisible_ = visible;
  Out_.clear();
  Encoder_.EncodeCursor(where, visible, Out_);
  if (!Out_.empty()) Write(Out_);
}

void TTerminalDriver::ReadInput() {
  char bytes[1024];
  // Bounded, so that a flood of input cannot hold the caller for long.
  for (int round = InputDrained_ ? 16 : 0; round < 16; ++round) {
    const ssize_t n = ::read(InputFd_, bytes, sizeof bytes);
    if (n > 0) {
      Parser_.Feed(std::string_view(bytes, size_t(n)), MonotonicNow());
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // nothing more now (EAGAIN), or end of input
  }
  Parser_.Expire(MonotonicNow());
}

bool TTerminalDriver::PollKey(TEvent& event) {
  ReadInput();
  return Parser_.NextKey(event);
}

bool TTerminalDriver::PollMouse(TEvent& event) {
  ReadInput();
  return Parser_.NextMouse(event);
}

bool TTerminalDriver::TakeResize() {
  if (!g_resized) return false;
  g_resized = 0;
  ReadSize();
  // What the terminal shows after a resize is unknown: clear and send all.
  Encoder_.Invalidate();
  ClearPending_ = true;
  return true;
}

}  // namespace tv
