#include "shell/event_queue.h"

#include <new>
#include <utility>

#include "kernel/process.h"

namespace quorin {

TEventQueue::~TEventQueue() {
  TSwitchLocked locked;
  while (Size_ > 0) {
    FreeItem(std::move(Items_[Front_]));
    Front_ = (Front_ + 1) % kLimit;
    --Size_;
  }
}

void TEventQueue::FreeItem(std::unique_ptr<tv::TEvent> item) {
  TSwitchLocked locked;
  item.reset();
}

void TEventQueue::Put(tv::TEvent& event) {
  TSwitchLocked locked;
  if (Full()) return;
  std::unique_ptr<tv::TEvent> copy(new (std::nothrow) tv::TEvent(event));
  if (copy == nullptr) return;
  Items_[(Front_ + Size_) % kLimit] = std::move(copy);
  ++Size_;
  event.What = tv::evNothing;
}

void TEventQueue::Get(tv::TEvent& event) {
  TSwitchLocked locked;
  event.What = tv::evNothing;
  if (Empty()) return;
  std::unique_ptr<tv::TEvent> item = std::move(Items_[Front_]);
  Front_ = (Front_ + 1) % kLimit;
  --Size_;
  event = *item;
  FreeItem(std::move(item));
}

}  // namespace quorin
