#pragma once
// File work and prompts for processes, carried out in the UI context.
//
// Each call makes a request (file_request.h), posts it to the application
// and waits in the caller's own mailbox for the reply with the request's
// identifier. Call them only from a process that owns a mailbox which
// nothing but these replies fills; in the UI context they answer at once
// with their failure value and post nothing.
//
// File calls hold the caller's switch lock from posting to reply and give
// up after 2000 ms with -1 (the caller then does not learn whether the
// operation was carried out; the UI context carries out no request whose
// requester has given up). They return 0 on success, else the text file's
// I/O result or the stream's status. Text file calls on a file that is not
// ready (a FIFO whose other end has not come, a terminal with nothing
// typed) wait for it in the caller, without a time limit, by asking again.
// Prompts wait without a time limit and return the command that closed
// them.
#include <cstdint>
#include <string>
#include <string_view>

namespace tv {
class TBufStream;
class TTextFile;
}  // namespace tv

namespace quorin {

inline constexpr int16_t kFileRequestTimeoutMs = 2000;
inline constexpr int16_t kNoReply = -1;

// Text files; F must already be assigned its name.
int16_t SafeReset(tv::TTextFile& f);
int16_t SafeRewrite(tv::TTextFile& f);
// The next line, whole, into s; F.LineEnd() then tells the end it had.
int16_t SafeReadLn(tv::TTextFile& f, std::string& s);
// s and end (LF by default) to F.
int16_t SafeWriteLn(tv::TTextFile& f, std::string_view s, std::string_view end = "\n");
int16_t SafeClose(tv::TTextFile& f);

// Streams, reached through the caller's variable p. Init replaces what p
// refers to by a new buffered stream on name (its whole name) opened in
// mode with a buffer of size bytes; p stays nil when none could be made.
// Read and Write answer 0 when p is nil. Read puts the number of bytes it
// delivered into *delivered (when given): at the end of the input that is
// less than count, and a copy passes on exactly those. Dispose returns 0 at
// once, without a request, when p is nil; else it writes out what is
// buffered, closes the file and sets p to nil, and answers stWriteError
// when writing out failed (so a full device is not reported as success).
int16_t SafeStreamInit(tv::TBufStream*& p, std::string_view name, uint16_t mode, uint16_t size);
int16_t SafeStreamRead(tv::TBufStream*& p, void* buf, uint16_t count, uint16_t* delivered = nullptr);
int16_t SafeStreamWrite(tv::TBufStream*& p, const void* buf, uint16_t count);
int16_t SafeStreamDispose(tv::TBufStream*& p);

// 1 when a and b name the same existing regular file (same device and
// inode, whatever the spelling or the links), 0 when not.
int16_t SafeSameFile(std::string_view a, std::string_view b);

// A file dialog titled title with prompt as the label of its name line;
// name's value is the mask and the line's first text. Unless it is closed
// with cmCancel, name receives the full name chosen.
uint16_t AskFileName(std::string& name, std::string_view title, std::string_view prompt, uint16_t options,
                     uint8_t historyId);
// A message box with text and options (mfError | mfOKButton, say).
uint16_t AskMessage(std::string_view text, uint16_t options);

}  // namespace quorin
