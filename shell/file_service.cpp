#include "shell/file_service.h"

#include <sys/stat.h>

#include <cstdint>
#include <new>
#include <string>

#include "kernel/mailbox.h"
#include "shell/file_request.h"
#include "tv/files/buf_stream.h"
#include "tv/files/dos_name.h"
#include "tv/file_dialog.h"
#include "tv/msg_box.h"
#include "tv/program.h"
#include "tv/files/text_file.h"

namespace quorin {

namespace {

// Puts result into the requester's mailbox in a single try; a reply the box
// does not take (none, full or closed) is released here. Called with
// switching locked for a record that WaitingRequest has just found, so the
// requester is the process that made the request and is still registered.
void Reply(const TRequestHeader& r, int32_t result) {
  TMailBox* box = r.Requester->MailBox;
  if (box == nullptr) return;
  TMessage* reply = new (std::nothrow)
      TMessage(reinterpret_cast<void*>(uintptr_t(uint32_t(result))), 0, true);
  if (reply == nullptr) return;
  reply->Number = r.RequestId;
  if (PutMessage(reply, *box) != krOk) ReleaseMessage(reply);
}

// Compares device and inode, so two different paths or links to one file count as the same. A name
// that cannot be examined gives false.
bool SameRegularFile(std::string_view a, std::string_view b) {
  struct stat sa, sb;
  const std::string pa = tv::HostFileName(a), pb = tv::HostFileName(b);
  // c_str() would end at an embedded NUL, and stat would then look at a shorter name than the one
  // given.
  if (pa.find('\0') != std::string::npos || pb.find('\0') != std::string::npos) return false;
  if (::stat(pa.c_str(), &sa) != 0 || ::stat(pb.c_str(), &sb) != 0) return false;
  return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// What a stream operation answers for a variable that holds no stream.
constexpr int kNoStream = 0;

// Requires p to hold a stream. The requester's variable is cleared before the stream goes, so it
// never points at a deleted one. A stream already in error is not flushed and gives 0.
int DisposeStream(tv::TBufStream*& p) {
  tv::TBufStream* s = p;
  p = nullptr;
  int result = 0;
  if (s->Status == tv::stOk) {
    s->Flush();
    result = s->Status;
  }
  delete s;
  return result;
}

int CarryOut(TFileRequest& r) {
  tv::TBufStream* stream = r.Stream != nullptr ? *r.Stream : nullptr;
  switch (r.Operation) {
    case cmFileReset: return r.File->Reset();
    case cmFileRewrite: return r.File->Rewrite();
    case cmFileReadLn: return r.File->ReadLine(*r.Line);
    case cmFileWriteLn: return r.File->WriteLine(r.Text, r.End);
    case cmFileClose: return r.File->Close();
    case cmStreamInit: {
      // The variable is about to be overwritten, so a stream it still holds is disposed of here or
      // it would leak; that result is dropped.
      if (stream != nullptr) DisposeStream(*r.Stream);
      *r.Stream = new (std::nothrow) tv::TBufStream(r.Text, r.Mode, r.BufferSize);
      return *r.Stream != nullptr ? (*r.Stream)->Status : tv::stInitError;
    }
    case cmStreamRead: {
      if (stream == nullptr) return kNoStream;
      const size_t got = stream->Read(r.Buffer, r.Count);
      if (r.Delivered != nullptr) *r.Delivered = uint16_t(got);
      return stream->Status;
    }
    case cmStreamWrite:
      if (stream == nullptr) return kNoStream;
      stream->Write(r.Buffer, r.Count);
      return stream->Status;
    case cmStreamSeek:
      if (stream == nullptr) return kNoStream;
      stream->Seek(r.Position);
      return stream->Status;
    case cmStreamDispose: return stream != nullptr ? DisposeStream(*r.Stream) : 0;
    case cmFileSame: return SameRegularFile(r.Text, r.End) ? 1 : 0;
    default: return 0;
  }
}

bool IsFileOperation(uint16_t command) {
  // The range test relies on the codes 1101 to 1110 being contiguous. A new operation needs a
  // place here as well as in CarryOut, or its event is cleared without a reply.
  return (command >= cmFileReset && command <= cmStreamDispose) || command == cmFileSame;
}

}  // namespace

void ServeFileRequest(tv::TEvent& event) {
  const uint16_t command = event.Message.Command;
  if (IsFileOperation(command)) {
    TSwitchLocked locked;
    if (auto* r = static_cast<TFileRequest*>(WaitingRequest(event.Message.InfoPtr, command))) {
      // Out of the book first: a second event for the same record finds
      // nothing, so no operation is ever carried out twice.
      WithdrawRequest(*r);
      Reply(*r, CarryOut(*r));
    }
  }
  event.What = tv::evNothing;
}

void ServeDialogRequest(tv::TEvent& event) {
  const uint16_t command = event.Message.Command;
  const void* info = event.Message.InfoPtr;
  event.What = tv::evNothing;
  if (command != cmAskFileName && command != cmAskMessage) return;
  tv::TProgram* app = tv::TProgram::Application;
  auto* r = static_cast<TDialogRequest*>(WaitingRequest(info, command));
  if (r == nullptr || app == nullptr) return;
  // Everything the dialog needs is copied out: the requester may be gone
  // by the time the dialog closes.
  uint16_t result;
  std::string name;
  if (command == cmAskFileName) {
    name = *r->FileName;
    const std::string title(r->Title), prompt(r->Prompt);
    result = app->ExecuteDialog(new tv::TFileDialog(name, title, prompt, r->Options, r->HistoryId), &name);
  } else {
    const std::string text(r->Text);
    result = tv::MessageBox(text, r->Options);
  }
  TSwitchLocked locked;
  r = static_cast<TDialogRequest*>(WaitingRequest(info, command));
  if (r == nullptr) return;
  WithdrawRequest(*r);
  if (command == cmAskFileName && result != tv::cmCancel) *r->FileName = name;
  Reply(*r, result);
}

}  // namespace quorin
