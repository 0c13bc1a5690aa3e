// The terminal driver on a pseudo-terminal under several terminal
// descriptions: what it writes at start and at exit is the description's
// own (alternate screen, cursor, mouse modes only with mouse reports), the
// ANSI forms where a description has none or none is found; a description
// that cannot place the cursor is refused before anything is written; and a
// terminal that cannot be opened again by its name is refused naming the
// device and the system's reason.
#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tv/platform/terminal_driver.h"

namespace tv::test {
namespace {

struct TPtyRun {
  bool Ran = false;     // the child reported
  bool Opened = false;  // the driver opened
  std::string Why;      // else why not
  std::string Output;   // everything written to the terminal
};

// Opens and closes the driver in a child on a new pseudo-terminal whose
// TERM is term. locked: the terminal's device is made unreadable and the
// child gives up root first, so that it cannot open the device by name.
TPtyRun OpenAndCloseOnPty(const char* term, bool locked = false) {
  TPtyRun run;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
  int report[2];
  if (pipe(report) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(master);
    close(report[0]);
    setenv("TERM", term, 1);
    if (locked) {
      if (fchmod(slave, 0) != 0) _exit(3);
      if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                             setresuid(65534, 65534, 65534) != 0))
        _exit(3);
    }
    std::string why;
    std::string message;
    {
      std::unique_ptr<TTerminalDriver> driver = TTerminalDriver::Open(&why);
      message = driver != nullptr ? "+" : "-" + why;
    }
    if (write(report[1], message.data(), message.size()) != ssize_t(message.size())) _exit(2);
    _exit(0);
  }
  close(slave);
  close(report[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      run.Output.append(buffer, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // the child has closed the terminal
  }
  std::string message;
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) message.append(buffer, size_t(n));
  close(report[0]);
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  run.Ran = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !message.empty();
  run.Opened = run.Ran && message[0] == '+';
  if (run.Ran && !run.Opened) run.Why = message.substr(1);
  return run;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(TerminalStrings, StartAndExitWriteTheDescriptionsOwnStrings) {
  const struct {
    const char* Term;
    const char* AltOn;   // the first bytes written
    const char* AltOff;  // the last bytes written
    const char* CursorHide;
    bool Mouse;
  } cases[] = {
      {"xterm-256color", "\x1b[?1049h\x1b[22;0;0t", "\x1b[?1049l\x1b[23;0;0t", "\x1b[?25l", true},
      {"rxvt", "\x1b" "7\x1b[?47h", "\x1b[2J\x1b[?47l\x1b" "8", "\x1b[?25l", true},
      {"screen", "\x1b[?1049h", "\x1b[?1049l", "\x1b[?25l", true},
      // No alternate screen in the description: the ANSI form stands in.
      {"linux", "\x1b[?1049h", "\x1b[?1049l", "\x1b[?25l\x1b[?1c", true},
      {"vt100", "\x1b[?1049h", "\x1b[?1049l", "\x1b[?25l", false},  // no mouse reports
      {"no-such-terminal", "\x1b[?1049h", "\x1b[?1049l", "\x1b[?25l", true},  // ANSI throughout
  };
  for (const auto& c : cases) {
    const TPtyRun run = OpenAndCloseOnPty(c.Term);
    ASSERT_TRUE(run.Opened) << c.Term << ": " << run.Why;
    EXPECT_TRUE(StartsWith(run.Output, c.AltOn)) << c.Term << ": " << testing::PrintToString(run.Output);
    EXPECT_TRUE(EndsWith(run.Output, c.AltOff)) << c.Term << ": " << testing::PrintToString(run.Output);
    EXPECT_NE(run.Output.find(c.CursorHide), std::string::npos) << c.Term;
    EXPECT_EQ(run.Output.find("\x1b[?1000h") != std::string::npos, c.Mouse) << c.Term;
    EXPECT_EQ(run.Output.find("\x1b[?1000l") != std::string::npos, c.Mouse) << c.Term;
  }
}

TEST(TerminalStrings, ATerminalThatCannotPlaceTheCursorIsRefusedBeforeAnythingIsWritten) {
  const TPtyRun run = OpenAndCloseOnPty("dumb");
  ASSERT_TRUE(run.Ran);
  EXPECT_FALSE(run.Opened);
  EXPECT_EQ(run.Why, "terminal 'dumb' cannot place the cursor");
  EXPECT_EQ(run.Output, "");
}

TEST(TerminalStrings, ATerminalThatCannotBeOpenedByItsNameIsRefusedNamingDeviceAndReason) {
  const TPtyRun run = OpenAndCloseOnPty("xterm", true);
  ASSERT_TRUE(run.Ran);
  EXPECT_FALSE(run.Opened);
  EXPECT_TRUE(StartsWith(run.Why, "cannot open the terminal /dev/pts/")) << run.Why;
  EXPECT_TRUE(EndsWith(run.Why, std::string(": ") + std::strerror(EACCES))) << run.Why;
  EXPECT_EQ(run.Output, "");
}

}  // namespace
}  // namespace tv::test
