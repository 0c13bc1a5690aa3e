#include "kernel/mailbox.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

#include "kernel/clock.h"
#include "kernel/core/control.h"
#include "kernel/core/dispatcher.h"
#include "kernel/core/trace_ring.h"
#include "kernel/system_table.h"

namespace quorin {

namespace {

// A wait's deadline, fixed when the wait begins: at the first attempt that
// fails, so that an attempt which succeeds at once never reads the clock.
// Compared by the difference, so that it holds across a wrap of the clock.
class TDeadline {
 public:
  explicit TDeadline(int16_t timeoutMs) : TimeoutMs_(timeoutMs) {}
  bool Passed() {
    if (TimeoutMs_ < 0) return false;
    const uint32_t now = uint32_t(NowMs());
    if (!Fixed_) {
      At_ = now + uint32_t(TimeoutMs_);
      Fixed_ = true;
    }
    return int32_t(now - At_) >= 0;
  }

 private:
  int16_t TimeoutMs_;
  bool Fixed_ = false;
  uint32_t At_ = 0;
};

// A wait flag of the calling process (none in the UI context), set for the
// lifetime of the object. The calls set it only once their first attempt
// has failed: until the caller yields no other flow can see its record, so
// a call that succeeds at once need not touch it.
class TWaitFlag {
 public:
  TWaitFlag(TProcess* self, uint16_t flag) : Self_(self), Flag_(flag) {
    if (Self_ != nullptr) Self_->State |= Flag_;
  }
  ~TWaitFlag() {
    if (Self_ != nullptr) Self_->State &= uint16_t(~Flag_);
  }
  TWaitFlag(const TWaitFlag&) = delete;
  TWaitFlag& operator=(const TWaitFlag&) = delete;

 private:
  TProcess* Self_;
  uint16_t Flag_;
};

}  // namespace

TMailBox* NewMailBox(uint16_t size) {
  size = std::min(size, kMaxBoxSize);
  if (size == 0 || LowMemory()) return nullptr;
  const uint16_t ring = std::bit_ceil(size);  // at most 16384
  std::unique_ptr<TMessage*[]> slots(new (std::nothrow) TMessage*[ring]);
  if (!slots) return nullptr;
  return new (std::nothrow) TMailBox(std::move(slots), size, ring);
}

TMailBox::~TMailBox() {
  TSwitchLocked locked;
  for (uint16_t i = 0; i < Held_; ++i) {
    TMessage* m = At(i);
    if (m->Disposable) delete m;
  }
  Held_ = 0;
}

TMessage* TMailBox::Remove(uint16_t i) {
  TMessage* m = At(i);
  // Close the gap from the nearer end.
  if (i < Held_ / 2) {
    for (uint16_t j = i; j > 0; --j) Slots_[Slot(j)] = Slots_[Slot(uint16_t(j - 1))];
    Front_ = Slot(1);
  } else {
    for (uint16_t j = i; j + 1 < Held_; ++j) Slots_[Slot(j)] = Slots_[Slot(uint16_t(j + 1))];
  }
  --Held_;
  return m;
}

namespace {

// PutMessage and GetMessage for callers that hold the switch lock already.
KernelResult PutLocked(TMessage* message, TMailBox& box) {
  if (message == nullptr) return krOk;
  if (box.Closed) return krBoxClosed;
  return box.PushNewest(message) ? krOk : krBoxFull;
}

[[gnu::noinline]] TMessage* TakeOldestFrom(const char* senderName, TMailBox& box) {
  for (uint16_t i = box.Count(); i-- > 0;)
    if (box.At(i)->FromSender(senderName)) return box.Remove(i);
  return nullptr;
}

TMessage* GetLocked(const char* senderName, TMailBox& box) {
  if (senderName == nullptr || senderName[0] == '\0') return box.RemoveOldest();
  return TakeOldestFrom(senderName, box);
}

// The rest of a send whose first attempt found no room: retries once per
// turn while the target stays registered, until the message is in or the
// time-out passes. The record holds the message meanwhile, so that a
// deletion of the sender releases it.
[[gnu::noinline]] KernelResult WaitToPut(TProcess* to, int16_t timeoutMs, TMessage* message, KernelResult result) {
  TDeadline deadline(timeoutMs);
  if (deadline.Passed()) return result;
  TProcess* self = CurrentProcess;
  const uint32_t toId = to->Id;
  if (self != nullptr) self->OutMessage = message;
  {
    const TWaitFlag sending(self, psSending);
    do {
      Yield();
      if (!StillRegistered(to, toId)) {
        result = krProcessNotFound;
        break;
      }
      result = PutLocked(message, *to->MailBox);
    } while (result != krOk && !deadline.Passed());
  }
  if (self != nullptr) self->OutMessage = nullptr;
  return result;
}

// A message still held by the sender's record was left by a wait that a
// restart abandoned; nobody else can reach it any more, unless it is the
// very message sent now.
[[gnu::noinline]] void DropAbandoned(TProcess& self, const TMessage* sending) {
  if (self.OutMessage != sending) ReleaseMessage(self.OutMessage);
  self.OutMessage = nullptr;
}

// The rest of a take from the caller's own box whose first attempt found
// nothing: one attempt per turn until take finds a message or the time-out
// passes; nullptr then.
template <class Take>
TMessage* WaitToTake(TProcess& self, int16_t timeoutMs, const Take& take) {
  TDeadline deadline(timeoutMs);
  if (deadline.Passed()) return nullptr;
  const TWaitFlag receiving(&self, psReceiving);
  for (;;) {
    Yield();
    if (TMessage* m = take(*self.MailBox)) return m;
    if (deadline.Passed()) return nullptr;
  }
}

// The common course of ReceiveMessage and WaitReply.
template <class Take>
TMessage* TakeFromOwnBox(int16_t timeoutMs, KernelResult& result, const Take& take) {
  TProcess* const self = CurrentProcess;
  const TSwitchLocked locked(self);
  if (self == nullptr || self->MailBox == nullptr) {
    result = krBoxNotExist;
    if (TraceRecording) [[unlikely]]
      trace::Receive(self, nullptr, result);
    return nullptr;
  }
  TMessage* m = take(*self->MailBox);
  if (m == nullptr) m = WaitToTake(*self, timeoutMs, take);
  result = m != nullptr ? krOk : krBoxEmpty;
  if (TraceRecording) [[unlikely]]
    trace::Receive(self, m, result);
  return m;
}

// The Id of the process that owns box, for the trace; 0 when none does.
uint32_t OwnerOf(const TMailBox& box) {
  if (SystemTable != nullptr)
    for (int16_t i = 0; i < SystemTable->Count(); ++i)
      if (SystemTable->At(i)->MailBox == &box) return SystemTable->At(i)->Id;
  return 0;
}

}  // namespace

KernelResult PutMessage(TMessage* message, TMailBox& box) {
  if (message == nullptr) return krOk;
  TSwitchLocked locked;
  if (TraceRecording) [[unlikely]] {
    const int32_t number = message->Number;
    const KernelResult result = PutLocked(message, box);
    trace::Send(CurrentProcess, OwnerOf(box), number, result);
    return result;
  }
  return PutLocked(message, box);
}

TMessage* GetMessage(const char* senderName, KernelResult& result, TMailBox& box) {
  TSwitchLocked locked;
  TMessage* m = GetLocked(senderName, box);
  result = m != nullptr ? krOk : krBoxEmpty;
  return m;
}

KernelResult detail::SendToProcess(TProcess* self, TProcess* to, int16_t timeoutMs, TMessage* message) {
  TMailBox* const box = to->MailBox;
  if (box == nullptr) return krBoxNotExist;
  if (self != nullptr && self->OutMessage != nullptr) DropAbandoned(*self, message);
  const KernelResult result = PutLocked(message, *box);
  return result == krOk ? result : WaitToPut(to, timeoutMs, message, result);
}

KernelResult detail::SendTraced(const char* target, int16_t timeoutMs, TMessage* message) {
  TProcess* const self = CurrentProcess;
  const TSwitchLocked locked(self);
  TProcess* const to = target == nullptr || target[0] == '\0' ? self : ResolveNamedBy(self, target);
  // Read before the send: afterwards the message is the receiver's, and
  // the target may be gone.
  const int32_t number = message != nullptr ? message->Number : 0;
  const uint32_t toId = to != nullptr ? to->Id : 0;
  const KernelResult result = to != nullptr ? SendToProcess(self, to, timeoutMs, message) : krProcessNotFound;
  if (TraceRecording) trace::Send(self, toId, number, result);
  return result;
}

TMessage* detail::ReceiveNamedOrTimed(const char* senderName, int16_t timeoutMs, KernelResult& result) {
  if (senderName == nullptr || senderName[0] == '\0')
    return TakeFromOwnBox(timeoutMs, result, [](TMailBox& box) { return box.RemoveOldest(); });
  return TakeFromOwnBox(timeoutMs, result,
                        [senderName](TMailBox& box) { return TakeOldestFrom(senderName, box); });
}

TMessage* WaitReply(int32_t number, int16_t timeoutMs, KernelResult& result) {
  return TakeFromOwnBox(timeoutMs, result, [number](TMailBox& box) -> TMessage* {
    for (uint16_t i = 0; i < box.Count(); ++i)  // newest first
      if (box.At(i)->Number == number) return box.Remove(i);
    return nullptr;
  });
}

}  // namespace quorin
