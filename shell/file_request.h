#pragma once
// Requests that processes make of the UI context for file work and for
// prompts: the operation codes, the request records and the book of the
// requests whose requesters still wait.
//
// A requester fills a record on its own stack, enters it in the book, posts
// an event whose InfoPtr points at the record and waits in its own mailbox
// for the reply that carries the record's identifier (see safe_file.h). The
// event may outlive the record: the requester gave up after its time limit,
// or was stopped or deleted while the event still waited in the queue. So
// the UI context follows an event's InfoPtr only while the book holds that
// record for a requester that is still registered under the same serial;
// it takes the record out of the book before it
// answers, and whoever stops waiting takes it out as well. An event whose
// record is not in the book is only cleared: nothing is carried out on a
// record, file or stream that may be gone, and no reply is sent that nobody
// waits for (so no late reply ever lies in a requester's mailbox).
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/process.h"

namespace tv {
class TBufStream;
class TTextFile;
}  // namespace tv

namespace quorin {

// File operations (event class evFileRequest).
inline constexpr uint16_t cmFileReset = 1101;
inline constexpr uint16_t cmFileRewrite = 1102;
inline constexpr uint16_t cmFileReadLn = 1103;
inline constexpr uint16_t cmFileWriteLn = 1104;
inline constexpr uint16_t cmFileClose = 1105;
inline constexpr uint16_t cmStreamInit = 1106;
inline constexpr uint16_t cmStreamRead = 1107;
inline constexpr uint16_t cmStreamWrite = 1108;
inline constexpr uint16_t cmStreamSeek = 1109;
inline constexpr uint16_t cmStreamDispose = 1110;
// Whether two names denote the same regular file (1) or not (0).
inline constexpr uint16_t cmFileSame = 1111;
// Prompts (event class evDialogRequest).
inline constexpr uint16_t cmAskFileName = 1201;
inline constexpr uint16_t cmAskMessage = 1202;

// What every record begins with. Filled by the requester; the UI context
// reads it only through the book.
struct TRequestHeader {
  int32_t RequestId = 0;   // NowMs when the request was made
  uint16_t Operation = 0;  // the event's command
  // The waiting process and its Id when it asked: the reply goes into this
  // process's mailbox, and only while it is still registered under that Id.
  TProcess* Requester = nullptr;
  uint32_t RequesterSerial = 0;
};

// A file request. Only the fields of its operation are set. Everything it
// refers to lives in the requester's process object or on its stack, so the
// record holds nothing that needs destroying: a deleted process's stack
// runs no destructors.
struct TFileRequest : TRequestHeader {
  tv::TTextFile* File = nullptr;
  // The requester's stream variable (not the stream): creating and
  // disposing set it, reading and writing use what it holds at that moment.
  tv::TBufStream** Stream = nullptr;
  std::string* Line = nullptr;  // ReadLn: where the line goes
  std::string_view Text;        // WriteLn: the line; stream and same-file names
  std::string_view End;         // WriteLn: the line end; same-file: the second name
  uint16_t Mode = 0;
  uint16_t BufferSize = 0;
  void* Buffer = nullptr;
  uint16_t Count = 0;
  uint16_t* Delivered = nullptr;  // StreamRead: bytes actually read (may be nil)
  int16_t Position = 0;           // StreamSeek
};

// A prompt. The texts are copied by the UI context before the dialog runs.
struct TDialogRequest : TRequestHeader {
  std::string* FileName = nullptr;  // AskFileName: mask in, chosen name out
  std::string_view Title;
  std::string_view Prompt;
  uint16_t Options = 0;
  uint8_t HistoryId = 0;
  std::string_view Text;  // AskMessage
};

// The book. All calls take the switch lock themselves.
//
// Enters r for the current process, which must be registered; an earlier
// entry of the same process (a process restarted while it waited) goes.
// False when the book is full, which cannot happen while every entry
// belongs to a registered process.
bool EnterRequest(TRequestHeader& r);
// Takes r out of the book; false when it was no longer there.
bool WithdrawRequest(const TRequestHeader& r);
// Takes every request of p out of the book: p's files are about to be
// closed under it.
void WithdrawRequestsOf(const TProcess* p);
// The record an event's InfoPtr denotes, when the book holds it for
// operation `operation` of a requester that is still registered under its
// serial, and the record still carries the identifier, operation and
// requester the book noted (a process restarted while it waited reuses its
// stack before it makes its next request); nullptr otherwise (a stale entry is
// dropped on the way). The record stays in the book.
TRequestHeader* WaitingRequest(const void* info, uint16_t operation);
// Requests in the book (for tests).
int PendingRequests();

}  // namespace quorin
