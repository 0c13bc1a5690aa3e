#pragma once
// The screen driver for a real terminal. Terminfo comes through ncursesw
// (setupterm, tigetstr, tigetnum): what it writes is the description's
// (smcup/rmcup, cup, civis/cnorm, smkx/rmkx, sgr0, setaf/setab, clear), the
// ANSI forms only where the description has none; the xterm mouse modes
// only where it has mouse reports (kmous) or no description was found. A
// description without cup is refused. The terminal modes are set with termios;
// output is the framework's own diff of the screen buffer, written with
// write(2); input is read without blocking and parsed by TInputParser.
// Characters go out as UTF-8, in the terminal's line-drawing set or as
// ASCII, as ChooseOutputCharset decides once when the driver opens.
//
// While it is open the terminal is in raw mode (Ctrl-C still interrupts),
// on the alternate screen, with the keypad in application mode, mouse
// reports 1000/1002/1006 on and the cursor hidden. All of that is undone by
// RestoreTerminal: from the destructor, at exit, and before any signal
// whose default action ends the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, SIGPIPE, the faults, the real-time signals...) takes that
// action; a signal some other part of the program handles already (the
// kernel's timer) is left to it, and one ignored at start stays ignored.
// A hang-up seen on the terminal (end of input or EIO) ends the program as
// SIGHUP does, also when SIGHUP is ignored.
//
// Stops: SIGTSTP, SIGTTIN and SIGTTOU put the terminal back and then stop
// the program; SIGCONT (also after a SIGSTOP) takes the terminal over again
// when the program is in the terminal's foreground, and the next
// TakeResize then reports the screen lost, so that all of it is sent again.
#include <cstdint>
#include <memory>
#include <string>

#include "tv/platform/input_parser.h"
#include "tv/platform/screen.h"
#include "tv/platform/screen_diff.h"
#include "tv/platform/terminfo.h"

namespace tv {

class TTerminalDriver final : public TScreenDriver {
 public:
  // Takes over the terminal; nullptr when stdin or stdout is not a
  // terminal, the terminal cannot be opened by its name, its description
  // cannot place the cursor (nothing is written to it then), or another
  // terminal driver is open. why, when given, then says which and why.
  static std::unique_ptr<TTerminalDriver> Open(std::string* why = nullptr);
  ~TTerminalDriver() override;
  TTerminalDriver(const TTerminalDriver&) = delete;
  TTerminalDriver& operator=(const TTerminalDriver&) = delete;

  int Width() const override { return Width_; }
  int Height() const override { return Height_; }
  void Flush(const TScreenBuffer& buffer) override;
  void SetCursor(TPoint where, bool visible) override;
  bool PollKey(TEvent& event) override;
  bool PollMouse(TEvent& event) override;
  // True once after a resize, or after the terminal was taken back from a
  // stop: the size is read again and the whole screen is sent next time.
  bool TakeResize() override;
  bool MousePresent() const override { return MousePresent_; }
  int InputFd() const override { return InputFd_; }
  void SetInputDrained(bool drained) override { InputDrained_ = drained; }
  bool InputMayWait() const override { return !InputDrained_ || Parser_.Holding() || Parser_.HasEvents(); }

  // How the screen's characters are sent, chosen once when it opened.
  TCharset Charset() const { return Charset_; }
  // Bytes written to the terminal since it was opened.
  uint64_t BytesWritten() const { return BytesWritten_; }
  // True while a sequence read so far waits for its end; Deadline() is then
  // the monotonic time (ns) at which it is taken as it stands.
  bool InputHeld() const { return Parser_.Holding(); }
  TInputParser::TTimeNs InputDeadline() const { return Parser_.Deadline(); }

 private:
  TTerminalDriver(int inputFd, TColourMode mode, bool mouse, TOutputCharset charset, TOutputStrings strings,
                  std::string clear);
  // Parsed events that may wait before no more is read from the terminal.
  static constexpr size_t kReadAhead = 1024;
  void ReadInput();
  void Write(const std::string& bytes);
  void ReadSize();

  int InputFd_;
  bool MousePresent_;
  int Width_ = 80, Height_ = 25;
  TCharset Charset_;
  TScreenDiffEncoder Encoder_;
  TInputParser Parser_;
  TPoint Cursor_{0, 0};
  bool CursorVisible_ = false;
  bool ClearPending_ = false;
  volatile bool InputDrained_ = false;  // set and read by different flows
  uint64_t BytesWritten_ = 0;
  std::string Out_;
  std::string Clear_;  // resets the attributes and clears the screen
};

// What the terminal is sent, from the locale (LC_ALL, LC_CTYPE, LANG) and
// the terminal description: UTF-8 where the locale's character set is
// UTF-8, else the terminal's line-drawing set where it has one, else ASCII.
TOutputCharset ChooseOutputCharset(const TTerminfo& info);

// The terminal driver as the framework's device, or nullptr (see Open).
std::unique_ptr<TScreenDriver> OpenTerminal(std::string* why = nullptr);

// Puts the terminal back as it was before the driver opened it, for good (a
// later SIGCONT does not take it again): mouse reports, keypad mode,
// colours, cursor, alternate screen and termios modes. Async-signal-safe
// (only write(2) of prepared bytes and tcsetattr) and idempotent, so a
// fatal-signal hook of the application may call it; does nothing when no
// driver is open.
void RestoreTerminal();

}  // namespace tv
