#include "shell/safe_file.h"

#include "kernel/clock.h"
#include "kernel/mailbox.h"
#include "shell/file_request.h"
#include "shell/multi_app.h"
#include "tv/commands.h"
#include "tv/files/text_file.h"
#include "tv/platform/event.h"

namespace quorin {

namespace {

constexpr int16_t kNotReadyPauseMs = 20;

// Enters r in the book, posts it and waits for its reply; the low 16 bits
// of the reply's Data, or `failed` when no reply came.
int16_t Request(TRequestHeader& r, uint16_t what, uint16_t operation, int16_t timeoutMs, int16_t failed) {
  TProcess* self = GetCurrentProcess();
  if (self == nullptr) return failed;
  r.RequestId = NowMs();
  r.Operation = operation;
  r.Requester = self;
  r.RequesterSerial = self->Id;
  if (!EnterRequest(r)) return failed;
  tv::TEvent event;
  event.What = what;
  event.Message = tv::TMessageEvent{operation, &r};
  PostEvent(event);
  int16_t result = failed;
  if (event.What == tv::evNothing) {
    KernelResult kr;
    TMessage* reply = WaitReply(r.RequestId, timeoutMs, kr);
    if (reply != nullptr) {
      result = int16_t(uint16_t(reinterpret_cast<uintptr_t>(reply->Data)));
      ReleaseMessage(reply);
    }
  }
  // Given up or answered: from now on the UI context leaves the record
  // alone (it has taken out an answered one itself).
  WithdrawRequest(r);
  return result;
}

int16_t FileRequest(TFileRequest& r, uint16_t operation) {
  // From posting to the reply: no tick switches away from the requester.
  TSwitchLocked locked;
  return Request(r, evFileRequest, operation, kFileRequestTimeoutMs, kNoReply);
}

// A text file that is not ready (a FIFO without its other end, a terminal
// with nothing typed) answers having done nothing. The request is then made
// again after a pause, for as long as that lasts: the caller waits, the UI
// context never does. The pause is the kernel's own, so that a terminal
// process's window does not say "Suspended" for it.
int16_t TextFileRequest(TFileRequest& r, uint16_t operation) {
  for (;;) {
    const int16_t result = FileRequest(r, operation);
    if (result != tv::ioNotReady) return result;
    GetCurrentProcess()->TProcess::Suspend(kNotReadyPauseMs);
  }
}

int16_t TextFileRequest(tv::TTextFile& f, uint16_t operation) {
  TFileRequest r;
  r.File = &f;
  return TextFileRequest(r, operation);
}

uint16_t DialogRequest(TDialogRequest& r, uint16_t operation) {
  return uint16_t(Request(r, evDialogRequest, operation, -1, int16_t(tv::cmCancel)));
}

}  // namespace

int16_t SafeReset(tv::TTextFile& f) { return TextFileRequest(f, cmFileReset); }
int16_t SafeRewrite(tv::TTextFile& f) { return TextFileRequest(f, cmFileRewrite); }
int16_t SafeClose(tv::TTextFile& f) { return TextFileRequest(f, cmFileClose); }

int16_t SafeReadLn(tv::TTextFile& f, std::string& s) {
  TFileRequest r;
  r.File = &f;
  r.Line = &s;
  return TextFileRequest(r, cmFileReadLn);
}

int16_t SafeWriteLn(tv::TTextFile& f, std::string_view s, std::string_view end) {
  TFileRequest r;
  r.File = &f;
  r.Text = s;
  r.End = end;
  return TextFileRequest(r, cmFileWriteLn);
}

int16_t SafeStreamInit(tv::TBufStream*& p, std::string_view name, uint16_t mode, uint16_t size) {
  TFileRequest r;
  // The address of the caller's pointer goes into the record, so the stream made for the request
  // can be stored in p itself.
  r.Stream = &p;
  r.Text = name;
  r.Mode = mode;
  r.BufferSize = size;
  return FileRequest(r, cmStreamInit);
}

int16_t SafeStreamRead(tv::TBufStream*& p, void* buf, uint16_t count, uint16_t* delivered) {
  // Zeroed first, so that a request without a reply leaves no old count behind.
  if (delivered != nullptr) *delivered = 0;
  TFileRequest r;
  r.Stream = &p;
  r.Buffer = buf;
  r.Count = count;
  r.Delivered = delivered;
  return FileRequest(r, cmStreamRead);
}

int16_t SafeStreamWrite(tv::TBufStream*& p, const void* buf, uint16_t count) {
  TFileRequest r;
  r.Stream = &p;
  // Reads and writes share one untyped Buffer field, hence the cast; for cmStreamWrite the bytes
  // are only a source.
  r.Buffer = const_cast<void*>(buf);
  r.Count = count;
  return FileRequest(r, cmStreamWrite);
}

int16_t SafeStreamDispose(tv::TBufStream*& p) {
  // With no stream there is nothing to request, and the call succeeds even outside a process.
  if (p == nullptr) return 0;
  TFileRequest r;
  r.Stream = &p;
  return FileRequest(r, cmStreamDispose);
}

int16_t SafeSameFile(std::string_view a, std::string_view b) {
  TFileRequest r;
  // The two names travel in Text and End, the fields that carry the line and its ending in
  // SafeWriteLn.
  r.Text = a;
  r.End = b;
  return FileRequest(r, cmFileSame);
}

uint16_t AskFileName(std::string& name, std::string_view title, std::string_view prompt, uint16_t options,
                     uint8_t historyId) {
  TDialogRequest r;
  r.FileName = &name;
  r.Title = title;
  r.Prompt = prompt;
  r.Options = options;
  r.HistoryId = historyId;
  return DialogRequest(r, cmAskFileName);
}

uint16_t AskMessage(std::string_view text, uint16_t options) {
  TDialogRequest r;
  r.Text = text;
  r.Options = options;
  return DialogRequest(r, cmAskMessage);
}

}  // namespace quorin
