#pragma once
// Messages: what processes and the UI context send to a process's mailbox.
//
// Ownership: the creator owns a message until a send succeeds; the target's
// mailbox then holds it; the receiver owns what it takes out; whoever holds
// it last calls ReleaseMessage. A process waiting in SendMessage holds its
// message in OutMessage, and a deleted process's record releases it.
#include <cstddef>
#include <cstdint>

#include "kernel/process.h"

namespace quorin {

// The longest text a text message carries; a longer one is cut.
constexpr std::size_t kMaxTextLength = 255;

class TMessage {
 public:
  // Takes the next number and records the current process (none in the UI
  // context) as the sender. The base type does not own data.
  TMessage(void* data, uint8_t userFlag, bool disposable);
  virtual ~TMessage() = default;
  TMessage(const TMessage&) = delete;
  TMessage& operator=(const TMessage&) = delete;

  // Whether the message was made by a process named exactly `name`. The
  // sender's name is kept as a copy, so a message still matches the name
  // of a sender that has been deleted since; a message made in the UI
  // context matches no name.
  bool FromSender(const char* name) const;
  const char* SenderName() const { return SenderNameCopy_; }

  void* Data;
  // The sending process, for identity only: the record may have been
  // deleted since, so the pointer is compared (together with SenderId,
  // against a live table entry), never followed blindly.
  TProcess* Sender;
  uint32_t SenderId;  // the sender's serial; 0 from the UI context
  int32_t Number;     // NextMessageNumber() at creation; a reply carries its request's number
  uint8_t UserFlag;   // the creator's; the kernel never reads it
  bool Disposable;    // false: ReleaseMessage and a destroyed mailbox leave it to its creator

 private:
  char SenderNameCopy_[kMaxNameLength + 1];
};

// A message carrying its own copy of a text.
class TTextMessage : public TMessage {
 public:
  // Frees the text copy.
  ~TTextMessage() override;
  const char* Text() const { return static_cast<const char*>(Data); }

 private:
  friend TTextMessage* NewTextMessage(const char* text);
  explicit TTextMessage(char* ownedCopy);
};

// A text message (user flag 1, disposable) with a copy of text, cut to 255
// characters; nullptr when the text is empty or the copy cannot be had.
TTextMessage* NewTextMessage(const char* text);

// Destroys a disposable message and sets the variable to nullptr; leaves a
// non-disposable one (and nullptr) as it is.
void ReleaseMessage(TMessage*& message);

// Takes the next message number: 1 for the first message after
// KernelInit; the count wraps at the top of its range.
int32_t NextMessageNumber();

}  // namespace quorin
