/*
 * Builds messages stamped with their sender and a running number, and frees them. The sender's
 * name is copied into the message, so FromSender compares text without reading a process record
 * that may be gone by then. NewTextMessage hands a heap copy of the text to the message, whose
 * destructor frees it.
 */
#include "kernel/core/message.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kernel/core/dispatcher.h"
#include "kernel/machine/machine.h"

namespace quorin {

int32_t MessageCount = 0;

int32_t NextMessageNumber() {
  TInterruptsOff off;  // two flows making messages at once get two numbers
  MessageCount = int32_t(uint32_t(MessageCount) + 1u);  // wraps, never overflows
  return MessageCount;
}

TMessage::TMessage(void* data, uint8_t userFlag, bool disposable)
    : Data(data),
      Sender(CurrentProcess),
      SenderId(CurrentProcess != nullptr ? CurrentProcess->Id : 0),
      Number(NextMessageNumber()),
      UserFlag(userFlag),
      Disposable(disposable) {
  const char* name = CurrentProcess != nullptr ? CurrentProcess->Name.get() : "";
  std::strncpy(SenderNameCopy_, name, kMaxNameLength);
  SenderNameCopy_[kMaxNameLength] = '\0';
}

bool TMessage::FromSender(const char* name) const {
  return Sender != nullptr && name != nullptr && std::strcmp(SenderNameCopy_, name) == 0;
}

TTextMessage::TTextMessage(char* ownedCopy) : TMessage(ownedCopy, 1, true) {}

TTextMessage::~TTextMessage() {
  TInterruptsOff off;  // no flow may see Data pointing at freed text
  delete[] static_cast<char*>(Data);
  Data = nullptr;
}

TTextMessage* NewTextMessage(const char* text) {
  if (text == nullptr || text[0] == '\0') return nullptr;
  // Longer text is cut to kMaxTextLength characters; one more byte holds the terminator.
  const std::size_t length = std::min(std::strlen(text), kMaxTextLength);
  char* copy = new (std::nothrow) char[length + 1];
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  auto* message = new (std::nothrow) TTextMessage(copy);
  // The constructor did not run, so the copy has no owner yet.
  if (message == nullptr) delete[] copy;
  return message;
}

void ReleaseMessage(TMessage*& message) {
  TSwitchLocked locked;
  // A message that is not disposable is left alone, and so is the caller's pointer.
  if (message == nullptr || !message->Disposable) return;
  delete message;
  message = nullptr;
}

}  // namespace quorin
