/*
 * Drives a program in a private tmux server by running the tmux command anew for each request. The
 * constructor makes a temporary directory for the socket and configuration and starts the session;
 * later requests go through Tmux(), which adds the socket and leaves spawning and reading to
 * Run(). Started_ gates that path: while it is false, requests fail at once and the screen and
 * formats read as empty. Nothing is pushed from tmux, so both waits poll, asking again until the
 * answer fits or time is up.
 */
#include "tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

constexpr auto kPollInterval = 20ms;
constexpr const char* kSessionName = "e2e";

// Runs `argv` (looked up in PATH) with stdin and stderr on /dev/null and the
// environment minus TMUX (so that a test run inside tmux makes no nested
// client). Returns its exit status (-1 if it could not run or was killed)
// and its standard output in `output`.
int Run(const std::vector<std::string>& argv, std::string* output) {
  int out[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 puts on descriptor 1
  // does not inherit the flag, so standard output stays open there.
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TMUX=", 5) != 0) env.push_back(*e);
  env.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end before reading, or read() would never report end of
  // file.
  close(out[1]);
  // posix_spawnp returns the error number itself, so any nonzero value means there is no child to
  // wait for.
  if (spawned != 0) { close(out[0]); return -1; }

  std::string text;
  char buffer[4096];
  // Reading to end of file comes before waitpid: a child with more output than the pipe holds
  // would block in write and never exit.
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) { text.append(buffer, size_t(n)); continue; }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (output) *output = std::move(text);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps the shift in 0..15 for bytes above 127: 0xE2 gives "e2".
  for (unsigned char c : bytes) { out += kDigits[c >> 4]; out += kDigits[c & 15]; }
  return out;
}

}  // namespace

bool TmuxSession::Available() { return Run({"tmux", "-V"}, nullptr) == 0; }

TmuxSession::TmuxSession(const std::string& command, const TmuxOptions& options) {
  char pattern[] = "/tmp/quorin-e2e-XXXXXX";
  // Directory_ stays empty on this path, and Started_ false, so the destructor has nothing to
  // undo.
  if (mkdtemp(pattern) == nullptr) return;
  Directory_ = pattern;
  Socket_ = Directory_ + "/socket";
  const std::string config = Directory_ + "/tmux.conf";
  {
    // The block ends the stream's life, which flushes the file before tmux starts and reads it.
    std::ofstream conf(config);
    // WaitForExit depends on remain-on-exit: without it the pane would vanish with the program,
    // and its status too.
    conf << "set -g remain-on-exit on\n"
         << "set -g status off\n"
         << "set -g default-terminal \"" << options.Term << "\"\n"
         << "set -g history-limit 2000\n";
  }
  std::vector<std::string> args = {"tmux", "-S", Socket_, "-f", config,
                                   "new-session", "-d", "-s", kSessionName,
                                   "-x", std::to_string(options.Width),
                                   "-y", std::to_string(options.Height)};
  if (!options.WorkingDirectory.empty()) {
    args.push_back("-c");
    args.push_back(options.WorkingDirectory);
  }
  // The program sees a UTF-8 locale, whatever the tests run under (the
  // screens read back hold UTF-8 glyphs), unless a test asks otherwise.
  for (const char* preset : {"LANG=C.UTF-8", "LC_ALL=", "LC_CTYPE="}) {
    args.push_back("-e");
    args.push_back(preset);
  }
  // These follow the presets so that a variable named in both takes the test's value.
  for (const auto& [name, value] : options.Environment) {
    args.push_back("-e");
    args.push_back(name + "=" + value);
  }
  args.push_back(command);
  Started_ = Run(args, nullptr) == 0;
}

TmuxSession::~TmuxSession() {
  // The server goes first, while its socket still exists; after HangUp() Started_ is false and
  // only the directory is left to remove.
  if (Started_) Tmux({"kill-server"});
  if (!Directory_.empty()) {
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(Directory_, ignored);
  }
}

int TmuxSession::Tmux(const std::vector<std::string>& args, std::string* output) const {
  if (!Started_) return -1;
  std::vector<std::string> argv = {"tmux", "-S", Socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, output);
}

bool TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", kSessionName};
  args.insert(args.end(), keys.begin(), keys.end());
  return Tmux(args) == 0;
}

bool TmuxSession::PipeOutput(const std::string& path) {
  // With -o, a call made while a pipe is already open closes it and opens no new one.
  return Tmux({"pipe-pane", "-o", "-t", kSessionName, "cat >> '" + path + "'"}) == 0;
}

bool TmuxSession::SendText(const std::string& text) {
  // With -l, "Enter" is typed as five letters instead of pressing the key.
  return Tmux({"send-keys", "-t", kSessionName, "-l", text}) == 0;
}

bool TmuxSession::SendBytes(const std::string& bytes) {
  std::vector<std::string> args = {"send-keys", "-t", kSessionName, "-H"};
  const std::string hex = Hex(bytes);
  // Each byte becomes an argument of its own: ESC [ A is sent as 1b 5b 41.
  for (size_t i = 0; i < hex.size(); i += 2) args.push_back(hex.substr(i, 2));
  return Tmux(args) == 0;
}

std::string TmuxSession::Capture(bool escapes) const {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", kSessionName};
  if (escapes) args.push_back("-e");
  std::string out;
  Tmux(args, &out);
  return out;
}

bool TmuxSession::WaitForText(const std::string& text, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Looking before checking the clock gives even a zero timeout one look. Rows are separated by
    // newlines, so text that runs over a row's end is not found.
    if (Capture().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::string TmuxSession::Format(const std::string& format) const {
  std::string out;
  Tmux({"display-message", "-p", "-t", kSessionName, format}, &out);
  // Only line ends are cut; trailing spaces stay, and WaitForExit needs them to tell an empty
  // field.
  return Trimmed(out);
}

std::optional<TmuxExit> TmuxSession::WaitForExit(std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // "1 <status> <signal>", one of the two empty. The pane may read dead
    // (its terminal closed) a moment before the program is reaped, with
    // both still empty: keep waiting then.
    const std::string state = Format("#{pane_dead} #{pane_dead_status} #{pane_dead_signal}");
    int status = 0, signal = 0;
    // The signal form must be tried first: %d skips blanks, so the test below would read "1  9" as
    // exit status 9. For "1 3 " the two-blank prefix fails here and the next test yields status 3.
    if (state.rfind("1  ", 0) == 0 && std::sscanf(state.c_str() + 3, "%d", &signal) == 1)
      return TmuxExit{-1, signal};
    if (state.rfind("1 ", 0) == 0 && std::sscanf(state.c_str() + 2, "%d", &status) == 1)
      return TmuxExit{status, 0};
    // tmux 3.3 sometimes leaves the ended program unreaped (a zombie) until
    // another child of its server ends: give it one.
    if (state.rfind("1 ", 0) == 0) Tmux({"run-shell", "true"});
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
}

int TmuxSession::PanePid() const {
  const std::string pid = Format("#{pane_pid}");
  return pid.empty() ? -1 : std::atoi(pid.c_str());
}

bool TmuxSession::Resize(int width, int height) {
  return Tmux({"resize-window", "-t", kSessionName, "-x", std::to_string(width),
               "-y", std::to_string(height)}) == 0;
}

void TmuxSession::HangUp() {
  Tmux({"kill-server"});
  // Later requests now return -1 without running tmux, so a wait begun after this lasts its full
  // timeout and fails.
  Started_ = false;
}

}  // namespace e2e
