#pragma once
// TEventQueue: the first-in first-out queue of at most 256 events through
// which the device processes (and any other process) hand events to the UI
// context. It never grows; each queued event is a heap copy of its own.
// Put and Get run with switching locked, so posters in several processes and
// the UI context never use the queue or the heap at the same time.
#include <array>
#include <cstdint>
#include <memory>

#include "tv/platform/event.h"

namespace quorin {

class TEventQueue {
 public:
  static constexpr int kLimit = 256;

  TEventQueue() = default;
  // Releases every event still queued.
  ~TEventQueue();
  TEventQueue(const TEventQueue&) = delete;
  TEventQueue& operator=(const TEventQueue&) = delete;

  // Appends a copy of event and sets event.What to evNothing. When the queue
  // is full (or no copy can be had) event is left as it was and nothing is
  // allocated: the caller sees that it was not taken.
  void Put(tv::TEvent& event);
  // The front event, removed; What is evNothing when the queue is empty.
  void Get(tv::TEvent& event);

  int Count() const { return Size_; }
  bool Empty() const { return Size_ == 0; }
  bool Full() const { return Size_ == kLimit; }

 private:
  // Releases one copy with switching locked (the lock nests).
  static void FreeItem(std::unique_ptr<tv::TEvent> item);

  std::array<std::unique_ptr<tv::TEvent>, kLimit> Items_;
  int Front_ = 0;
  int Size_ = 0;
};

}  // namespace quorin
