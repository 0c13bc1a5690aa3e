#include "tv/platform/terminal_driver.h"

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

#include "tv/platform/terminfo.h"

namespace tv {
namespace {

// State the signal handlers and RestoreTerminal use: plain storage filled
// before the handlers are installed, read only afterwards.
constexpr size_t kModesCapacity = 256;
char ResetBytes[kModesCapacity];  // bytes that put the terminal back
size_t ResetLength = 0;
char EnterBytes[kModesCapacity];  // bytes that take it over (after a stop too)
size_t EnterLength = 0;
int TtyFd = -1;
termios SavedModes{};
termios DriverModes{};
// DriverOpen: a driver is open and may take the terminal back after a stop;
// TerminalActive: the terminal is in the driver's modes now.
std::atomic<bool> DriverOpen{false};
std::atomic<bool> TerminalActive{false};
volatile sig_atomic_t Resized = 0;

// What the driver did with each signal at open: left it alone, or put one
// of its handlers there (remembering what was there before).
bool SignalTaken[NSIG] = {};
struct sigaction PreviousActions[NSIG];

bool IsProcessorFault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL; }

// Signals whose default action stops the program: the terminal is put back
// first and taken again when the program goes on.
bool IsStopSignal(int sig) { return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU; }

// Signals whose default action neither ends nor stops the program.
bool IsHarmless(int sig) { return sig == SIGCHLD || sig == SIGURG || sig == SIGWINCH || sig == SIGCONT; }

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

TInputParser::TTimeNs MonotonicNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return TInputParser::TTimeNs(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Puts the terminal back without giving it up: a stop may be followed by a
// take-over. Async-signal-safe.
void RestoreModes() {
  if (!TerminalActive.exchange(false)) return;
  WriteFully(STDOUT_FILENO, ResetBytes, ResetLength);
  tcsetattr(TtyFd, TCSANOW, &SavedModes);
}

// Takes the terminal over again after a stop, when the program is in the
// terminal's foreground (in the background the shell owns it; the shell's
// `fg` continues the program once more). What the terminal showed is lost:
// the next TakeResize reports it, so that everything is sent again.
// Async-signal-safe.
void TakeTerminalBack() {
  if (!DriverOpen.load() || tcgetpgrp(TtyFd) != getpgrp()) return;
  tcsetattr(TtyFd, TCSANOW, &DriverModes);
  WriteFully(STDOUT_FILENO, EnterBytes, EnterLength);
  TerminalActive.store(true);
  Resized = 1;
}

// Sets `sig` to its default action and delivers it now (it is blocked while
// its handler runs). A default that ends the program ends it here; one that
// stops it returns once the program is continued.
void RaiseWithDefaultAction(int sig) {
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  raise(sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

void OnExitSignal(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  RestoreTerminal();
  // Hand the signal on to what was there before us (the default action
  // ends the program). A fault raised by the processor recurs by itself
  // when the handler returns and then reaches that action with its own
  // details; anything else is raised again.
  sigaction(sig, &PreviousActions[sig], nullptr);
  if (!(IsProcessorFault(sig) && info != nullptr && info->si_code > 0)) raise(sig);
  errno = savedErrno;
}

void OnStopSignal(int sig, siginfo_t*, void* context);

// The terminal has hung up: the program ends as a SIGHUP ends it, also when
// SIGHUP is ignored (under nohup), since it has no terminal left to run on.
[[noreturn]] void EndOnHangUp() {
  RestoreTerminal();  // as far as the terminal still exists
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
  RaiseWithDefaultAction(SIGHUP);
  _exit(128 + SIGHUP);
}

struct sigaction HandlerFor(int sig) {
  struct sigaction action{};
  // Nothing interrupts a handler, the kernel's tick included: the terminal
  // is put back or taken over whole.
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  action.sa_sigaction = IsStopSignal(sig) ? OnStopSignal : OnExitSignal;
  return action;
}

void OnStopSignal(int sig, siginfo_t*, void*) {
  const int savedErrno = errno;
  RestoreModes();
  RaiseWithDefaultAction(sig);  // stopped here until continued
  const struct sigaction again = HandlerFor(sig);
  sigaction(sig, &again, nullptr);
  // Usually SIGCONT takes the terminal back; a stop the system refuses (an
  // orphaned process group) sends none.
  TakeTerminalBack();
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  TakeTerminalBack();
  errno = savedErrno;
}

void OnResize(int) { Resized = 1; }

// Every signal whose default action ends or stops the program gets a
// handler that puts the terminal back first. A signal ignored at start
// (nohup) stays ignored. A signal another part of the program handles
// already (the kernel's timer) is left to it, except the processor faults
// and SIGABRT, whose handlers run after the terminal is put back.
void InstallHandlers() {
  for (int sig = 1; sig < NSIG; ++sig) {
    SignalTaken[sig] = false;
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    if (sigaction(sig, nullptr, &PreviousActions[sig]) != 0) continue;  // reserved by the C library
    const struct sigaction& was = PreviousActions[sig];
    const bool plain = (was.sa_flags & SA_SIGINFO) == 0;
    if (plain && was.sa_handler == SIG_IGN) continue;
    const bool hasHandler = !(plain && was.sa_handler == SIG_DFL);
    struct sigaction action{};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sig == SIGWINCH) {
      action.sa_handler = OnResize;
    } else if (sig == SIGCONT) {
      action.sa_handler = OnContinue;
    } else if (IsHarmless(sig) || (hasHandler && !IsProcessorFault(sig) && sig != SIGABRT)) {
      continue;
    } else {
      action = HandlerFor(sig);
    }
    if (sigaction(sig, &action, nullptr) == 0) SignalTaken[sig] = true;
  }
}

// Puts back what was there before, where the driver's handler is still in
// place (a handler installed after ours, such as the kernel's timer, stays).
void RemoveHandlers() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!SignalTaken[sig]) continue;
    SignalTaken[sig] = false;
    struct sigaction current{};
    if (sigaction(sig, nullptr, &current) != 0) continue;
    const bool ours = (current.sa_flags & SA_SIGINFO)
                          ? (current.sa_sigaction == OnExitSignal || current.sa_sigaction == OnStopSignal)
                          : (current.sa_handler == OnResize || current.sa_handler == OnContinue);
    if (ours) sigaction(sig, &PreviousActions[sig], nullptr);
  }
}

// Raw input (no echo, no line editing, no CR translation, no flow control)
// but Ctrl-C still raises SIGINT; Ctrl-\ and Ctrl-Z are keys (the program
// still puts the terminal back when a SIGQUIT or SIGTSTP comes from
// elsewhere).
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

// The xterm mouse modes (press and release, drag, SGR reports), whatever
// the description's kmous says the reports look like.
const char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
const char kMouseOff[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// The description's string, or the ANSI one where it has none.
std::string OrAnsi(const std::string& own, const char* ansi) { return own.empty() ? std::string(ansi) : own; }

// Why the terminal cannot be opened, for the caller's message.
void Tell(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
}

std::string SystemError(int error) { return std::strerror(error); }

}  // namespace

void RestoreTerminal() {
  DriverOpen.store(false);
  RestoreModes();
}

std::unique_ptr<TScreenDriver> OpenTerminal(std::string* why) { return TTerminalDriver::Open(why); }

TOutputCharset ChooseOutputCharset(const TTerminfo& info) {
  const bool lines = !info.LineChars.empty() && !info.LineOn.empty() && !info.LineOff.empty();
  switch (ChooseCharset(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"), lines)) {
    case TCharset::Utf8:
      return TOutputCharset::Plain(TCharset::Utf8);
    case TCharset::LineDrawing:
      return TOutputCharset::LineDrawing(info.LineChars, info.LineOn, info.LineOff);
    case TCharset::Ascii:
      break;
  }
  return TOutputCharset::Plain(TCharset::Ascii);
}

std::unique_ptr<TTerminalDriver> TTerminalDriver::Open(std::string* why) {
  if (DriverOpen.load()) {
    Tell(why, "the terminal is in use by this program already");
    return nullptr;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    Tell(why, "standard input and output must be a terminal");
    return nullptr;
  }
  // A descriptor of our own for the terminal: O_NONBLOCK on it leaves the
  // shell's descriptors (which share stdin's open file) untouched.
  const char* name = ttyname(STDIN_FILENO);
  if (name == nullptr) {
    Tell(why, "cannot find the name of the terminal on standard input: " + SystemError(errno));
    return nullptr;
  }
  const int input = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (input < 0) {
    Tell(why, "cannot open the terminal " + std::string(name) + ": " + SystemError(errno));
    return nullptr;
  }
  if (tcgetattr(input, &SavedModes) != 0) {
    Tell(why, "cannot read the modes of the terminal " + std::string(name) + ": " + SystemError(errno));
    ::close(input);
    return nullptr;
  }

  const TTerminfo info = LoadTerminfo(STDOUT_FILENO);
  if (!info.PlacesCursor) {
    const char* term = std::getenv("TERM");
    Tell(why, "terminal '" + std::string(term != nullptr ? term : "") + "' cannot place the cursor");
    ::close(input);
    return nullptr;
  }
  TOutputCharset charset = ChooseOutputCharset(info);
  // Typed text and file names are the locale's bytes: UTF-8 exactly when
  // the screen goes out as UTF-8.
  SetUtf8Text(ChooseCharset(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"), false) ==
              TCharset::Utf8);
  const bool mouse = !info.Loaded || info.Mouse;
  const std::string enable = charset.Kind == TCharset::LineDrawing ? info.LineEnable : std::string();
  const std::string reset = std::string(mouse ? kMouseOff : "") + info.KeypadOff + charset.Exit +
                            OrAnsi(info.Output.Reset, "\x1b[0m") + OrAnsi(info.Output.CursorShow, "\x1b[?25h") +
                            OrAnsi(info.AltScreenOff, "\x1b[?1049l");
  const std::string enter = OrAnsi(info.AltScreenOn, "\x1b[?1049h") + info.KeypadOn + (mouse ? kMouseOn : "") +
                            enable + OrAnsi(info.Output.CursorHide, "\x1b[?25l");
  if (reset.size() > kModesCapacity || enter.size() > kModesCapacity) {
    Tell(why, "the terminal's description gives mode strings too long to keep");
    ::close(input);
    return nullptr;
  }
  std::memcpy(ResetBytes, reset.data(), reset.size());
  ResetLength = reset.size();
  std::memcpy(EnterBytes, enter.data(), enter.size());
  EnterLength = enter.size();
  DriverModes = RawModes(SavedModes);
  TtyFd = input;

  const TColourMode mode = !info.Loaded || info.Colours >= 16 ? TColourMode::Colour16
                           : info.Colours >= 8                ? TColourMode::Colour8
                                                              : TColourMode::Mono;
  std::unique_ptr<TTerminalDriver> driver(
      new TTerminalDriver(input, mode, mouse, std::move(charset), info.Output,
                          OrAnsi(info.Output.Reset, "\x1b[0m") + OrAnsi(info.Clear, "\x1b[2J")));
  AddTerminfoKeys(driver->Parser_);

  static bool atExitRegistered = false;
  if (!atExitRegistered) atExitRegistered = std::atexit(RestoreTerminal) == 0;
  Resized = 0;
  InstallHandlers();
  tcsetattr(input, TCSANOW, &DriverModes);
  TerminalActive.store(true);
  DriverOpen.store(true);
  driver->Write(enter + driver->Clear_);
  return driver;
}

TTerminalDriver::TTerminalDriver(int inputFd, TColourMode mode, bool mouse, TOutputCharset charset,
                                 TOutputStrings strings, std::string clear)
    : InputFd_(inputFd),
      MousePresent_(mouse),
      Charset_(charset.Kind),
      Encoder_(mode, std::move(charset), std::move(strings)),
      Clear_(std::move(clear)) {
  ReadSize();
}

TTerminalDriver::~TTerminalDriver() {
  RestoreTerminal();
  RemoveHandlers();
  ::close(InputFd_);
  TtyFd = -1;
}

void TTerminalDriver::ReadSize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    Width_ = ws.ws_col;
    Height_ = ws.ws_row;
  }
}

void TTerminalDriver::Write(const std::string& bytes) {
  if (!TerminalActive.load()) return;  // put back: the program is ending or stopped
  BytesWritten_ += WriteFully(STDOUT_FILENO, bytes.data(), bytes.size());
}

void TTerminalDriver::Flush(const TScreenBuffer& buffer) {
  Out_.clear();
  if (ClearPending_) {
    Out_ += Clear_;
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
  // Bounded, so that a flood of input cannot hold the caller for long. And
  // read only while few parsed events wait: the rest of a large paste stays
  // in the terminal until those are taken, so it costs no memory here, and
  // a read (a system call) is made once per many keys, not once per key.
  for (int round = InputDrained_ ? 16 : 0; round < 16 && Parser_.Waiting() < kReadAhead; ++round) {
    const ssize_t n = ::read(InputFd_, bytes, sizeof bytes);
    if (n > 0) {
      Parser_.Feed(std::string_view(bytes, size_t(n)), MonotonicNow());
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A terminal read without blocking gives end of input or EIO only when
    // it has hung up: nothing more will come, and waiting on it returns at
    // once, so going on would spin.
    if (n == 0 || (n < 0 && (errno == EIO || errno == ENXIO))) EndOnHangUp();
    break;  // nothing more now
  }
  // The device processes poll on every tick: the clock is read only when a
  // sequence is held and may have expired.
  if (Parser_.Holding()) Parser_.Expire(MonotonicNow());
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
  if (!Resized) return false;
  Resized = 0;
  ReadSize();
  // What the terminal shows after a resize is unknown: clear and send all.
  Encoder_.Invalidate();
  ClearPending_ = true;
  return true;
}

}  // namespace tv
