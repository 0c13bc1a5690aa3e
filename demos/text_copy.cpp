#include "demos/text_copy.h"

#include <cstdio>
#include <string_view>

#include "demos/copy_closing.h"
#include "demos/copy_failure.h"
#include "kernel/kernel.h"
#include "shell/file_request.h"
#include "shell/safe_file.h"
#include "tv/file_dialog.h"
#include "tv/files/text_file.h"
#include "tv/program.h"

namespace quorin {

uint16_t TextCopyCount = 0;
tv::TRect TextCopyBounds(0, 0, 38, 10);

namespace {

constexpr int16_t kPriority = 210;
constexpr uint16_t kTimeLimitMs = 32767;  // the kernel cuts it to its maximum
constexpr uint16_t kBoxSize = 8;
constexpr uint16_t kStackBytes = 4000;
constexpr int16_t kPauseMs = 1000;
constexpr size_t kShownLength = 255;
constexpr uint8_t kHistoryId = 1;

// The cast is unchecked, so this may be called only while a TTextCopyProcess is the current
// process.
TTextCopyProcess& Self() { return *static_cast<TTextCopyProcess*>(GetCurrentProcess()); }

[[noreturn]] void Fail(TTermWindow* window, std::string_view text, int error = 0) {
  window->WriteLine(text);
  FailCopy(text, error);
}

// An open's result below the runtime's own numbers is the system's error
// number, whose reason the box gives too.
[[noreturn]] void FailWithCode(TTermWindow* window, const char* text, int16_t r) {
  char line[64];
  std::snprintf(line, sizeof line, "%s%u", text, unsigned(uint16_t(r)));
  Fail(window, line, r > 0 && r < tv::ioReadError ? r : 0);
}

}  // namespace

void TTextCopyProcess::CloseFiles() {
  CloseCopyFiles(
      *this,
      [this] {
        if (InFile != nullptr) SafeClose(*InFile);
        if (OutFile != nullptr) SafeClose(*OutFile);
      },
      [this] {
        if (InFile != nullptr) InFile->CloseNow();
        if (OutFile != nullptr) OutFile->CloseNow();
      });
  InFile = nullptr;
  OutFile = nullptr;
}

void TTextCopyProcess::Stop() {
  CloseFiles();
  TTermProcess::Stop();
}

void TTextCopyProcess::Delete() {
  CloseFiles();
  Notice("Stopped");
  TProcess::Delete();
}

void StartTextCopy() {
  ++TextCopyCount;
  // Moved before use: the first window is at (2,2)-(40,12), the third at (6,6)-(44,16).
  TextCopyBounds.Move(2, 2);
  const std::string name = "Text copy # " + std::to_string(TextCopyCount);
  // Held to the end of the function, so no switch falls between making the process and inserting
  // its window.
  TSwitchLocked locked;
  TProcess* process = NewProcess<TTextCopyProcess>(name.c_str(), true, kPriority, kTimeLimitMs, kBoxSize,
                                                   BytesToParas(kStackBytes), &TextCopyProc, nullptr);
  TTermWindow* window = NewProcWindow<TTermWindow>(process, TextCopyBounds, name);
  if (tv::TProgram::Application != nullptr) tv::TProgram::Application->InsertWindow(window);
  else delete window;
}

void TextCopyProc() {
  const uint16_t saved = GetPriority("");
  WaitForWindow();
  auto* window = dynamic_cast<TTermWindow*>(ParamView(GetParam()));
  if (window == nullptr) DeleteProcess("");
  TTextCopyProcess& self = Self();
  self.InFile = nullptr;
  self.OutFile = nullptr;
  std::string& s = self.Line;
  const char* name = GetCurrentName();

  self.InName = "*.*";
  if (AskFileName(self.InName, name, "Enter input text file", tv::fdOpenButton, kHistoryId) == tv::cmCancel)
    Fail(window, "Input file not selected");
  self.Input.Assign(self.InName);
  self.OutName = "NUL";
  if (AskFileName(self.OutName, name, "Enter output file name", tv::fdOpenButton, kHistoryId) == tv::cmCancel)
    Fail(window, "Output file not selected");
  self.Output.Assign(self.OutName);
  if (SafeSameFile(self.InName, self.OutName) == 1) Fail(window, kSameFileText);

  for (;;) {
    int16_t r = SafeRewrite(self.Output);
    if (r != 0) FailWithCode(window, "Rewrite error : ", r);
    self.OutFile = &self.Output;
    r = SafeReset(self.Input);
    if (r != 0) FailWithCode(window, "Reset error : ", r);
    self.InFile = &self.Input;
    while (!self.Input.Eof()) {
      if (SafeReadLn(self.Input, s) != 0) Fail(window, "Readln error");
      // A FIFO's end, found only by the read: nothing was read.
      if (s.empty() && self.Input.LineEnd().empty()) continue;
      if (SafeWriteLn(self.Output, s, self.Input.LineEnd()) != 0) Fail(window, "Writeln error");
      window->WriteLine(std::string_view(s).substr(0, kShownLength));
    }
    // The end test above also ends the loop on a failed read.
    if (self.Input.IOResult() != 0) Fail(window, "Readln error");
    if (SafeClose(self.Input) != 0) Fail(window, "Close error");
    self.InFile = nullptr;
    // The output is closed too, so that it is whole on disk between passes
    // (not only once the next pass empties it again), and a write that
    // fails only when the buffer goes out is still reported as one.
    if (SafeClose(self.Output) != 0) Fail(window, "Writeln error");
    self.OutFile = nullptr;
    SetPriority("", int16_t(saved));
    Sleep(kPauseMs);
  }
}

}  // namespace quorin
