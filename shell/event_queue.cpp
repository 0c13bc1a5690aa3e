/*
 * Keeps the queued events as a ring over a fixed array, with Front at the oldest one and the next
 * free slot worked out from Front and Size.
 */
#include "shell/event_queue.h"

#include <new>
#include <utility>

#include "kernel/process.h"

namespace quorin {

TEventQueue::~TEventQueue() {
  TSwitchLocked locked;
  while (Size > 0) {
    FreeItem(std::move(Items[Front]));
    Front = (Front + 1) % kLimit;
    --Size;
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
  // The slot wraps: with Front 250 and Size 10 the copy goes to 260 % 256 = 4.
  Items[(Front + Size) % kLimit] = std::move(copy);
  ++Size;
  event.What = tv::evNothing;
}

void TEventQueue::Get(tv::TEvent& event) {
  TSwitchLocked locked;
  event.What = tv::evNothing;
  if (Empty()) return;
  std::unique_ptr<tv::TEvent> item = std::move(Items[Front]);
  Front = (Front + 1) % kLimit;
  --Size;
  event = *item;
  FreeItem(std::move(item));
}

}  // namespace quorin
