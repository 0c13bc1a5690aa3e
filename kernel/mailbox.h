#pragma once
// Mailboxes: a process's bounded store of messages, and the calls that send
// to a process by name and take messages out of the caller's own box.
//
// Waiting is polling: a caller that has to wait keeps its switch lock, tries
// once per turn and yields in between, until it succeeds, the attempt
// becomes hopeless or its time-out passes. Time-outs are milliseconds:
// negative waits without limit, 0 makes exactly one attempt. Each call also
// takes its time-out as any other integer type, clamped to 16 bits and never
// wrapped (40000 is 32.767 s, not without limit), or as a std::chrono
// duration, rounded up and clamped to 0..32.767 s (zero or less: one
// attempt); see the waits in kernel/clock.h.
#include <cstdint>
#include <memory>

#include "kernel/clock.h"
#include "kernel/control.h"
#include "kernel/dispatcher.h"
#include "kernel/message.h"
#include "kernel/result.h"

namespace quorin {

// A fixed number of message slots, reserved in full when the box is made;
// it never grows. Messages are held newest first: position 0 is the newest,
// Count() - 1 the oldest. Destroying the box destroys the disposable
// messages in it and leaves the others to their creators.
class TMailBox {
 public:
  ~TMailBox();
  TMailBox(const TMailBox&) = delete;
  TMailBox& operator=(const TMailBox&) = delete;

  uint16_t Size() const { return Capacity_; }
  uint16_t Count() const { return Held_; }
  bool Full() const { return Held_ == Capacity_; }
  bool Empty() const { return Held_ == 0; }
  TMessage* At(uint16_t i) const { return Slots_[Slot(i)]; }
  // Puts a message in front; false when the box is full.
  bool PushNewest(TMessage* message) {
    if (Full()) return false;
    Front_ = uint16_t((Front_ - 1u) & Mask_);
    Slots_[Front_] = message;
    ++Held_;
    return true;
  }
  // Takes the message at position i out; the others keep their order.
  TMessage* Remove(uint16_t i);
  // Takes the oldest message out; nullptr when the box is empty.
  TMessage* RemoveOldest() {
    if (Held_ == 0) return nullptr;
    --Held_;
    return Slots_[Slot(Held_)];
  }

  // No kernel operation sets it; while it is true the box accepts nothing.
  bool Closed = false;

 private:
  friend TMailBox* NewMailBox(uint16_t size);
  TMailBox(std::unique_ptr<TMessage*[]> slots, uint16_t size, uint16_t ring)
      : Slots_(std::move(slots)), Capacity_(size), Mask_(uint16_t(ring - 1)) {}
  // Front_ + i around the ring, whose length is a power of two.
  uint16_t Slot(uint32_t i) const { return uint16_t((Front_ + i) & Mask_); }

  // A ring of a power-of-two number of slots, at least Capacity_, so that a
  // position is found with a mask; Front_ is position 0. The box still holds
  // at most Capacity_ messages.
  std::unique_ptr<TMessage*[]> Slots_;
  uint16_t Capacity_;
  uint16_t Mask_;
  uint16_t Front_ = 0;
  uint16_t Held_ = 0;
};

// A mailbox of size slots (cut to 16380); nullptr when memory is low or size
// is 0. Made only by the process constructor.
TMailBox* NewMailBox(uint16_t size);

// The steps under the calls below, on a box the caller holds. PutMessage:
// nullptr is delivered as nothing (krOk); else krBoxClosed, krOk or
// krBoxFull.
KernelResult PutMessage(TMessage* message, TMailBox& box);
// The oldest message (sender name empty) or the oldest one from the process
// named senderName, taken out; nullptr and krBoxEmpty when there is none.
TMessage* GetMessage(const char* senderName, KernelResult& result, TMailBox& box);

// Sends to the process named target (empty: the caller itself). krOk hands
// the message to the target's mailbox; any other result leaves it with the
// caller, who must release it. krProcessNotFound when no process has the
// name or the target is deleted during the wait; krBoxNotExist, without
// waiting, when the target has no mailbox; krBoxFull or krBoxClosed when
// the time-out passed. Sending nullptr delivers nothing and answers krOk.
inline KernelResult SendMessage(const char* target, int16_t timeoutMs, TMessage* message);
// Takes the oldest message (senderName empty) or the oldest one from the
// named sender out of the caller's own mailbox. krBoxEmpty and nullptr when
// none came in time; krBoxNotExist and nullptr, without waiting, in the UI
// context or without a mailbox.
inline TMessage* ReceiveMessage(const char* senderName, int16_t timeoutMs, KernelResult& result);
// Takes the newest message carrying number out of the caller's mailbox;
// results as ReceiveMessage.
TMessage* WaitReply(int32_t number, int16_t timeoutMs, KernelResult& result);

// The wider forms of the time-outs.
template <WideWaitMs T>
KernelResult SendMessage(const char* target, T timeoutMs, TMessage* message) {
  return SendMessage(target, WaitMs(timeoutMs), message);
}
template <class Rep, class Period>
KernelResult SendMessage(const char* target, std::chrono::duration<Rep, Period> timeout, TMessage* message) {
  return SendMessage(target, WaitMs(timeout), message);
}
template <WideWaitMs T>
TMessage* ReceiveMessage(const char* senderName, T timeoutMs, KernelResult& result) {
  return ReceiveMessage(senderName, WaitMs(timeoutMs), result);
}
template <class Rep, class Period>
TMessage* ReceiveMessage(const char* senderName, std::chrono::duration<Rep, Period> timeout, KernelResult& result) {
  return ReceiveMessage(senderName, WaitMs(timeout), result);
}
template <WideWaitMs T>
TMessage* WaitReply(int32_t number, T timeoutMs, KernelResult& result) {
  return WaitReply(number, WaitMs(timeoutMs), result);
}
template <class Rep, class Period>
TMessage* WaitReply(int32_t number, std::chrono::duration<Rep, Period> timeout, KernelResult& result) {
  return WaitReply(number, WaitMs(timeout), result);
}

// --- SendMessage, inline up to a first attempt that succeeds; the rest
// is out of line (detail::SendToProcess), and the whole call while the
// schedule's trace records. ---

[[gnu::always_inline]] inline KernelResult SendMessage(const char* target, int16_t timeoutMs, TMessage* message) {
  if (detail::TraceRecording) [[unlikely]]
    return detail::SendTraced(target, timeoutMs, message);
  // Read once: a flow is always itself when it runs.
  TProcess* const self = detail::CurrentProcess;
  const TSwitchLocked locked(self);
  TProcess* const to = target == nullptr || target[0] == '\0' ? self : detail::ResolveNamedBy(self, target);
  if (to == nullptr) return krProcessNotFound;
  // The target was found under this lock, so the first attempt needs no
  // test that it is still registered.
  TMailBox* const box = to->MailBox;
  if (box != nullptr && message != nullptr && !box->Closed && !box->Full() &&
      (self == nullptr || self->OutMessage == nullptr)) [[likely]] {
    box->PushNewest(message);
    return krOk;
  }
  return detail::SendToProcess(self, to, timeoutMs, message);
}

// --- ReceiveMessage from any sender, inline: its first attempt, and its
// wait without a time-out, run in the caller's own frame. A flow resumed
// by a switch returns through frames the processor's return predictions,
// made for the flow that left, do not expect: each return between the
// Yield and the caller's own code is mispredicted, and waiting in the
// caller's frame saves one of them per turn. The rest is out of line. ---

// ReceiveMessage from the named sender, or with a time-out.
TMessage* ReceiveNamedOrTimed(const char* senderName, int16_t timeoutMs, KernelResult& result);

namespace detail {

// The caller's wait flag for the lifetime of the object.
class TReceiving {
 public:
  explicit TReceiving(TProcess& self) : Self_(self) { Self_.State |= psReceiving; }
  ~TReceiving() { Self_.State &= uint16_t(~psReceiving); }
  TReceiving(const TReceiving&) = delete;
  TReceiving& operator=(const TReceiving&) = delete;

 private:
  TProcess& Self_;
};

}  // namespace detail

[[gnu::always_inline]] inline TMessage* ReceiveMessage(const char* senderName, int16_t timeoutMs,
                                                   KernelResult& result) {
  if ((senderName != nullptr && senderName[0] != '\0') || timeoutMs >= 0 || detail::TraceRecording) [[unlikely]]
    return detail::ReceiveNamedOrTimed(senderName, timeoutMs, result);
  // Read once: a flow is always itself when it runs.
  TProcess* const self = detail::CurrentProcess;
  const TSwitchLocked locked(self);
  // A box is made with its process and lives as long.
  TMailBox* const box = self != nullptr ? self->MailBox : nullptr;
  if (box == nullptr) [[unlikely]] {
    result = krBoxNotExist;
    return nullptr;
  }
  TMessage* m = box->RemoveOldest();
  if (m == nullptr) {
    // The flag is set once the first attempt has failed: until the caller
    // yields no other flow can see it.
    const detail::TReceiving waiting(*self);
    do Yield();
    while ((m = box->RemoveOldest()) == nullptr);
  }
  result = krOk;
  return m;
}

}  // namespace quorin
