#include "kernel/mailbox.h"

#include <algorithm>
#include <new>
#include <utility>

#include "kernel/clock.h"
#include "kernel/control.h"
#include "kernel/dispatcher.h"
#include "kernel/system_table.h"

namespace quorin {

namespace {

// A wait's deadline, fixed when the wait begins: at the first attempt that
// fails, so that an attempt which succeeds at once never reads the clock.
// Compared by the difference, so that it holds across a wrap of the clock.
class TDeadline {
 public:
  explicit TDeadline(int16_t timeoutMs) : TimeoutMs(timeoutMs) {}
  bool Passed() {
    if (TimeoutMs < 0) return false;
    const uint32_t now = uint32_t(NowMs());
    if (!Fixed) {
      At = now + uint32_t(TimeoutMs);
      Fixed = true;
    }
    return int32_t(now - At) >= 0;
  }

 private:
  int16_t TimeoutMs;
  bool Fixed = false;
  uint32_t At = 0;
};

// Whether p is still the registered process whose serial was id. The table
// is searched by identity first, so a deleted record is never read; the
// serial then tells a new process built at the same address apart.
bool StillRegistered(const TProcess* p, uint32_t id) {
  return SystemTable != nullptr && SystemTable->IndexOf(p) >= 0 && p->Id == id;
}

// The wait flag of the calling process (none in the UI context) for the
// lifetime of the object.
class TWaitFlag {
 public:
  explicit TWaitFlag(uint16_t flag) : Self(CurrentProcess), Flag(flag) {
    if (Self != nullptr) Self->State |= Flag;
  }
  ~TWaitFlag() {
    if (Self != nullptr) Self->State &= uint16_t(~Flag);
  }
  TWaitFlag(const TWaitFlag&) = delete;
  TWaitFlag& operator=(const TWaitFlag&) = delete;

 private:
  TProcess* Self;
  uint16_t Flag;
};

// The common course of ReceiveMessage and WaitReply: one attempt per turn on
// the caller's own box until take finds a message or the time-out passes.
template <class Take>
TMessage* WaitOnOwnBox(int16_t timeoutMs, KernelResult& result, Take take) {
  TSwitchLocked locked;
  result = krBoxNotExist;
  if (CurrentProcess == nullptr || CurrentProcess->MailBox == nullptr) return nullptr;
  TMailBox& box = *CurrentProcess->MailBox;
  const TWaitFlag receiving(psReceiving);
  TDeadline deadline(timeoutMs);
  for (;;) {
    if (TMessage* m = take(box)) {
      result = krOk;
      return m;
    }
    if (deadline.Passed()) {
      result = krBoxEmpty;
      return nullptr;
    }
    Yield();
  }
}

}  // namespace

TMailBox* NewMailBox(uint16_t size) {
  size = std::min(size, kMaxBoxSize);
  if (size == 0 || LowMemory()) return nullptr;
  std::unique_ptr<TMessage*[]> slots(new (std::nothrow) TMessage*[size]);
  if (!slots) return nullptr;
  return new (std::nothrow) TMailBox(std::move(slots), size);
}

TMailBox::~TMailBox() {
  TSwitchLocked locked;
  for (uint16_t i = 0; i < Held; ++i) {
    TMessage* m = At(i);
    if (m->Disposable) delete m;
  }
  Held = 0;
}

bool TMailBox::PushNewest(TMessage* message) {
  if (Full()) return false;
  Front = Front == 0 ? uint16_t(Capacity - 1) : uint16_t(Front - 1);
  Slots[Front] = message;
  ++Held;
  return true;
}

TMessage* TMailBox::Remove(uint16_t i) {
  TMessage* m = At(i);
  // Close the gap from the nearer end.
  if (i < Held / 2) {
    for (uint16_t j = i; j > 0; --j) Slots[Slot(j)] = Slots[Slot(uint16_t(j - 1))];
    Front = Slot(1);
  } else {
    for (uint16_t j = i; j + 1 < Held; ++j) Slots[Slot(j)] = Slots[Slot(uint16_t(j + 1))];
  }
  --Held;
  return m;
}

namespace {

// PutMessage and GetMessage for callers that hold the switch lock already.
KernelResult PutLocked(TMessage* message, TMailBox& box) {
  if (message == nullptr) return krOk;
  if (box.Closed) return krBoxClosed;
  return box.PushNewest(message) ? krOk : krBoxFull;
}

TMessage* GetLocked(const char* senderName, TMailBox& box) {
  const bool anySender = senderName == nullptr || senderName[0] == '\0';
  for (uint16_t i = box.Count(); i-- > 0;)
    if (anySender || box.At(i)->FromSender(senderName)) return box.Remove(i);
  return nullptr;
}

}  // namespace

KernelResult PutMessage(TMessage* message, TMailBox& box) {
  if (message == nullptr) return krOk;
  TSwitchLocked locked;
  return PutLocked(message, box);
}

TMessage* GetMessage(const char* senderName, KernelResult& result, TMailBox& box) {
  TSwitchLocked locked;
  TMessage* m = GetLocked(senderName, box);
  result = m != nullptr ? krOk : krBoxEmpty;
  return m;
}

KernelResult SendMessage(const char* target, int16_t timeoutMs, TMessage* message) {
  TSwitchLocked locked;
  TProcess* to = ResolveCurrentOrNamed(target);
  if (to == nullptr) return krProcessNotFound;
  if (to->MailBox == nullptr) return krBoxNotExist;
  const uint32_t toId = to->Id;
  TProcess* self = CurrentProcess;
  if (self != nullptr) {
    // A message still held here was left by a wait that a restart
    // abandoned; nobody else can reach it any more.
    if (self->OutMessage != nullptr && self->OutMessage != message) ReleaseMessage(self->OutMessage);
    self->OutMessage = message;
  }
  const TWaitFlag sending(psSending);
  TDeadline deadline(timeoutMs);
  KernelResult result;
  for (;;) {
    if (!StillRegistered(to, toId)) {
      result = krProcessNotFound;
      break;
    }
    result = PutLocked(message, *to->MailBox);
    if (result == krOk || deadline.Passed()) break;
    Yield();
  }
  if (self != nullptr) self->OutMessage = nullptr;
  return result;
}

TMessage* ReceiveMessage(const char* senderName, int16_t timeoutMs, KernelResult& result) {
  return WaitOnOwnBox(timeoutMs, result, [senderName](TMailBox& box) { return GetLocked(senderName, box); });
}

TMessage* WaitReply(int32_t number, int16_t timeoutMs, KernelResult& result) {
  return WaitOnOwnBox(timeoutMs, result, [number](TMailBox& box) -> TMessage* {
    for (uint16_t i = 0; i < box.Count(); ++i)  // newest first
      if (box.At(i)->Number == number) return box.Remove(i);
    return nullptr;
  });
}

}  // namespace quorin
