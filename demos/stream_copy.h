#pragma once
// Stream copy: a process that asks for an input and an output file and then
// copies the input in blocks of 512 bytes through two buffered streams, pass
// after pass, half a second apart, with its progress in a
// TCopyProgressDialog. All its file work and prompts go through the file
// service (safe_file.h); the one access of its own is asking the input
// stream for its size.
//
// The output of every pass is the input byte for byte: the last block
// writes only the bytes that were read. Names that denote one regular file
// are refused before anything is opened. A failure shows an error box
// naming the process and ends the process; the dialog stays.
#include <cstdint>
#include <string>

#include "kernel/process.h"

namespace tv {
class TBufStream;
}

namespace quorin {

class TStreamCopyProcess : public TProcess {
 public:
  using TProcess::TProcess;
  // Disposes of a stream the body could not dispose of any more.
  ~TStreamCopyProcess() override;

  // Dispose of the open streams (through the file service when a process
  // calls, directly with switching locked in the UI context), then the
  // kernel's Stop.
  void Stop() override;
  // A stopped copy stays stopped.
  void Restart() override {}
  // What Stop does before the kernel's part, then the kernel's Delete.
  void Delete() override;

  // The streams, nil when there is none.
  tv::TBufStream* InStream = nullptr;
  tv::TBufStream* OutStream = nullptr;
  // Held here rather than on the body's stack, so that they are released
  // when the process is destroyed.
  std::string InName;
  std::string OutName;

 private:
  void DisposeStreams();
};

// Stream copies launched so far; the next is "Stream copy # " StreamCopyCount
// + 1.
extern uint16_t StreamCopyCount;

// The launcher, in the UI context.
void StartStreamCopy();
// The body.
[[noreturn]] void StreamCopyProc();

}  // namespace quorin
