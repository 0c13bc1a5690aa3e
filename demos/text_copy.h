#pragma once
// Text copy: a process that asks for an input and an output file and then
// copies the input line by line, pass after pass, a second apart, showing
// every line (cut to 255 characters) in its terminal window. All its file
// work and prompts go through the file service (safe_file.h); the one
// access of its own is the end-of-file test of its input.
//
// Every line is written with the end it was read with, so the output is
// the input byte for byte (CR LF, a last line without an end, NUL bytes and
// lines of any length included). Names that denote one regular file are
// refused before anything is opened. Both files are closed at the end of
// every pass, so the output is whole on disk during the pause. A failure
// writes its text into the
// window, shows an error box naming the process and ends the process.
#include <cstdint>
#include <string>

#include "shell/proc_window.h"
#include "tv/platform/point.h"
#include "tv/files/text_file.h"

namespace quorin {

class TTextCopyProcess : public TTermProcess {
 public:
  using TTermProcess::TTermProcess;

  // Close the open files (through the file service when a process calls,
  // directly with switching locked in the UI context), then the terminal
  // process's Stop ("Stopped", passive).
  void Stop() override;
  // A stopped copy stays stopped.
  void Restart() override {}
  // What Stop does before the kernel's part, then the kernel's Delete.
  void Delete() override;

  // The open input and output (nil until the body has opened them).
  tv::TTextFile* InFile = nullptr;
  tv::TTextFile* OutFile = nullptr;

  // The body's state that holds heap memory lives here, not on the body's
  // stack, so that it is released when the process is destroyed.
  tv::TTextFile Input;
  tv::TTextFile Output;
  std::string InName;
  std::string OutName;
  std::string Line;

 private:
  void CloseFiles();
};

// Text copies launched so far; the next is "Text copy # " TextCopyCount + 1.
extern uint16_t TextCopyCount;
// (0,0)-(38,10) at start, moved by (2,2) before every launch.
extern tv::TRect TextCopyBounds;

// The launcher, in the UI context.
void StartTextCopy();
// The body.
[[noreturn]] void TextCopyProc();

}  // namespace quorin
