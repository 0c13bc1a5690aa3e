#pragma once
// The About windows: small dialogs whose text a process of their own
// reveals character by character in random order, keeps for five seconds,
// hides again the same way, and so on, with a click of the speaker on every
// second step. Each window's process is "About # N", N counting the windows
// of the run, so that several can run side by side and be locked, stopped
// or deleted like any other process.
//
// Window and process live and die together: closing the window deletes the
// process; a process deleted or stopped from elsewhere leaves its window
// frozen, and closing that window later deletes nothing but a process of
// that name (which no other window makes).
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/process.h"
#include "tv/dialog.h"

namespace tv {
class TStaticText;
}

namespace quorin {

// The text in full: 100 characters, five centred lines (code 3 centres a
// line, code 13 ends one): the title, a rule of 19 box-drawing lines and
// three credit lines of 53 visible characters together.
inline constexpr std::string_view kAboutText =
    "\x03Quorin Demo Program\r"
    "\x03\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\r"
    "\x03Real-time multitasking kernel\r"
    "\x03" "and text windows\r"
    "\x03in C++20";
inline constexpr size_t kAboutLength = 100;
static_assert(kAboutText.size() == kAboutLength);

// Windows opened so far; the next is "About # " AboutCount + 1.
extern uint16_t AboutCount;

// A process whose Lock, Stop and Delete also silence the speaker, so that
// a process caught in the middle of a click falls silent. The speaker goes
// off before the operation: a process acting on itself is not back before
// it is unlocked, restarted, or never (deleted). Suspend keeps the tone.
class TAboutProcess : public TProcess {
 public:
  using TProcess::TProcess;
  void Lock() override;
  void Stop() override;
  void Delete() override;
};

class TAboutWindow : public tv::TDialog {
 public:
  static constexpr int kWidth = 32;
  static constexpr int kHeight = 7;

  // A 32 by 7 dialog at origin (desktop coordinates) titled with the
  // process's name, showing the text as dots. Build through NewAboutWindow.
  TAboutWindow(tv::TPoint origin, const TProcess& process);
  // Deletes the process named ProcName (if any still bears it), then the
  // dialog.
  ~TAboutWindow() override;

  // The Actions commands, as commands, broadcasts or the application's own
  // classes, act on ProcName's process (results ignored) and are cleared;
  // cmDelete closes the window. cmRestart is left alone.
  void HandleEvent(tv::TEvent& event) override;

  // One step, with switching locked: reveals one hidden character (or, when
  // Hiding, hides one shown), redraws Body, and returns the new Hiding.
  bool StepText();

  std::string ProcName;  // the process the window belongs to
  tv::TStaticText* Body = nullptr;  // shows DisplayText
  // The text with every character of code 32 or more not shown replaced by
  // ".": the centring and line codes always stay.
  char Display[kAboutLength];
  std::bitset<kAboutLength> Shown;  // position i is character i + 1
  bool Hiding = false;  // the steps hide characters (else they reveal them)

  std::string_view DisplayText() const { return std::string_view(Display, kAboutLength); }
};

// Makes the window for process, sets the process's Param to it and starts
// the process. nullptr, with the process destroyed, when there is no
// process or no window. A start the kernel refuses discards the process
// and keeps the window, which then never changes. Call with switching
// locked and insert the window before unlocking.
TAboutWindow* NewAboutWindow(tv::TPoint origin, TProcess* process);

// The cmAbout handler: an About window with its process at a random place.
void OpenAbout();

// The About process's body.
[[noreturn]] void AboutProc();

}  // namespace quorin
