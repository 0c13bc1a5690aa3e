#include "demos/stream_copy.h"

#include <string_view>

#include "demos/copy_closing.h"
#include "demos/copy_failure.h"
#include "demos/copy_progress_dialog.h"
#include "kernel/kernel.h"
#include "shell/file_request.h"
#include "shell/proc_window.h"
#include "shell/safe_file.h"
#include "tv/files/buf_stream.h"
#include "tv/file_dialog.h"
#include "tv/program.h"

namespace quorin {

uint16_t StreamCopyCount = 0;

namespace {

constexpr int16_t kPriority = 210;
constexpr uint16_t kTimeLimitMs = 32767;  // the kernel cuts it to its maximum
constexpr uint16_t kBoxSize = 4;
constexpr uint16_t kStackBytes = 6000;
constexpr int16_t kPauseMs = 500;
constexpr uint16_t kBlockBytes = 512;
constexpr uint16_t kStreamBuffer = 1024;
constexpr uint8_t kHistoryId = 1;

// The cast is unchecked: it holds just for processes made as TStreamCopyProcess, as
// StartStreamCopy makes them.
TStreamCopyProcess& Self() { return *static_cast<TStreamCopyProcess*>(GetCurrentProcess()); }

// The system's error number a stream failed with, 0 when there is none.
int ErrorOf(const tv::TBufStream* stream) { return stream != nullptr ? stream->ErrorInfo : 0; }

}  // namespace

TStreamCopyProcess::~TStreamCopyProcess() {
  delete InStream;
  delete OutStream;
}

void TStreamCopyProcess::DisposeStreams() {
  CloseCopyFiles(
      *this,
      [this] {
        SafeStreamDispose(InStream);
        SafeStreamDispose(OutStream);
      },
      // The service sets each variable to nil once it has disposed of its
      // stream; one it could not reach stays for the destructor.
      [this] {
        delete InStream;
        delete OutStream;
        InStream = nullptr;
        OutStream = nullptr;
      });
}

void TStreamCopyProcess::Stop() {
  DisposeStreams();
  TProcess::Stop();
}

// The streams go first, since a copy that deletes itself does not come back from the kernel's
// Delete.
void TStreamCopyProcess::Delete() {
  DisposeStreams();
  TProcess::Delete();
}

void StartStreamCopy() {
  ++StreamCopyCount;
  const std::string name = "Stream copy # " + std::to_string(StreamCopyCount);
  TSwitchLocked locked;
  auto* process = NewProcess<TStreamCopyProcess>(name.c_str(), true, kPriority, kTimeLimitMs, kBoxSize,
                                                 BytesToParas(kStackBytes), &StreamCopyProc, nullptr);
  tv::TProgram* app = tv::TProgram::Application;
  if (process == nullptr) return;
  if (app == nullptr || LowMemory()) {
    delete process;
    return;
  }
  // A total of 1 shows an empty bar until the first pass, as 0 * 41 / 1 fills no cell; a total of
  // 0 would show it full.
  auto* dialog = new TCopyProgressDialog(name, 1, name);
  process->Param = static_cast<tv::TView*>(dialog);
  if (app->InsertWindow(dialog) == nullptr) {
    // The dialog is gone; its destructor found no process of that name.
    delete process;
    return;
  }
  // A refused process is still owned here. The dialog's name is cleared before it closes, so that
  // its destructor makes no DeleteProcess call.
  if (StartProcess(process) != krOk) {
    delete process;
    // A dialog without its process: nothing to show.
    dialog->ProcName.clear();
    dialog->Close();
  }
}

void StreamCopyProc() {
  const uint16_t saved = GetPriority("");
  WaitForWindow();
  auto* dialog = dynamic_cast<TCopyProgressDialog*>(ParamView(GetParam()));
  if (dialog == nullptr) DeleteProcess("");
  TStreamCopyProcess& self = Self();
  self.InStream = nullptr;
  self.OutStream = nullptr;
  const char* name = GetCurrentName();

  self.InName = "*.*";
  if (AskFileName(self.InName, name, "Enter input stream file:", tv::fdOpenButton, kHistoryId) == tv::cmCancel)
    FailCopy("Stream file not selected");
  self.OutName = "NUL";
  if (AskFileName(self.OutName, name, "Enter output stream", tv::fdOpenButton, kHistoryId) == tv::cmCancel)
    FailCopy("Output stream not selected");
  if (SafeSameFile(self.InName, self.OutName) == 1) FailCopy(kSameFileText);

  uint8_t block[kBlockBytes];
  for (;;) {
    // The input is only read: a file the user may only read copies too.
    SafeStreamInit(self.InStream, self.InName, tv::stOpenRead, kStreamBuffer);
    if (self.InStream == nullptr || self.InStream->Status != tv::stOk)
      FailCopy("StreamInp init error", ErrorOf(self.InStream));
    SafeStreamInit(self.OutStream, self.OutName, tv::stCreate, kStreamBuffer);
    if (self.OutStream == nullptr || self.OutStream->Status != tv::stOk)
      FailCopy("StreamOut init error", ErrorOf(self.OutStream));
    const int64_t size = self.InStream->GetSize();
    {
      TSwitchLocked locked;
      dialog->StartProgress(size, self.InName);
    }
    while (self.InStream->Status == tv::stOk) {
      uint16_t got = 0;
      if (SafeStreamRead(self.InStream, block, kBlockBytes, &got) == kNoReply) FailCopy("StreamInp read error");
      if (got == 0) continue;
      if (SafeStreamWrite(self.OutStream, block, got) != 0 || self.OutStream->Status != tv::stOk)
        FailCopy("StreamOut write error", ErrorOf(self.OutStream));
      TSwitchLocked locked;
      dialog->AdvanceProgress(int16_t(got));
    }
    // The loop ends at the input's end; a read the system refused is no end.
    if (self.InStream->ErrorInfo != 0) FailCopy("StreamInp read error", self.InStream->ErrorInfo);
    SafeStreamDispose(self.InStream);
    if (SafeStreamDispose(self.OutStream) != 0) FailCopy("StreamOut write error");
    Sleep(kPauseMs);
    SetPriority("", int16_t(saved));
  }
}

}  // namespace quorin
