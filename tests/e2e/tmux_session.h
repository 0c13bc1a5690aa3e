#pragma once
// A program running in a detached tmux session of its own (own server
// socket, own configuration), for end-to-end tests of whole programs in a
// real terminal: send keys, read the screen, wait for text, learn how the
// program ended. The session and its server die with the object.
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

struct TmuxOptions {
  int Width = 80;
  int Height = 25;
  // TERM inside the pane; tmux wants a tmux or screen description.
  std::string Term = "tmux-256color";
  // Extra environment of the program (it has LANG=C.UTF-8 and LC_ALL and
  // LC_CTYPE empty unless these say otherwise).
  std::vector<std::pair<std::string, std::string>> Environment;
  // Directory the program starts in; empty: the test's own.
  std::string WorkingDirectory;
};

// How the program in the pane ended.
struct TmuxExit {
  int Status = -1;  // exit status, or -1 when a signal ended it
  int Signal = 0;   // the signal that ended it, or 0
};

class TmuxSession {
 public:
  // True when the tmux command can be run.
  static bool Available();

  // Starts `command` (a shell command line) in a new detached session. The
  // pane stays after the program ends, so its screen and exit status can
  // still be read.
  explicit TmuxSession(const std::string& command, const TmuxOptions& options = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // False when the session could not be started.
  bool Started() const { return Started_; }

  // Keys by tmux send-keys name ("F1", "S-F1", "M-x", "C-DC", "Escape",
  // "KP-", ...), one argument each.
  bool SendKeys(const std::vector<std::string>& keys);
  // Text sent as it is, no key names.
  bool SendText(const std::string& text);
  // Raw bytes, for sequences no key name produces.
  bool SendBytes(const std::string& bytes);

  // The screen as text, one line per row; with `escapes`, colours and
  // attributes as escape sequences.
  std::string Capture(bool escapes = false) const;
  // Waits until the screen contains `text`; false after `timeout`.
  bool WaitForText(const std::string& text, std::chrono::milliseconds timeout = 10s) const;
  // A tmux format evaluated for the pane, e.g. "#{alternate_on}".
  std::string Format(const std::string& format) const;

  // Waits until the program has ended; nothing after `timeout`.
  std::optional<TmuxExit> WaitForExit(std::chrono::milliseconds timeout = 10s) const;
  // Process id of the program the pane started, or -1.
  int PanePid() const;
  // Appends from now on every byte the program writes to the pane to the
  // file at path (tmux pipe-pane).
  bool PipeOutput(const std::string& path);
  // The session's own directory, removed with it.
  const std::string& Directory() const { return Directory_; }
  // Resizes the window (the program gets SIGWINCH).
  bool Resize(int width, int height);
  // Closes the terminal under the program, as closing its window does: the
  // tmux server ends and the pane's terminal hangs up. Nothing can be read
  // from the session afterwards.
  void HangUp();

 private:
  // Runs tmux with `args` against this session's server; the exit status,
  // and its standard output in `output` when given.
  int Tmux(const std::vector<std::string>& args, std::string* output = nullptr) const;

  std::string Directory_;
  std::string Socket_;
  bool Started_ = false;
};

}  // namespace e2e
