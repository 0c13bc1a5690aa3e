// The event queue: bounded at 256, first in first out, a refused event is
// left to its poster unchanged.
#include <gtest/gtest.h>

#include "shell/event_queue.h"

namespace quorin::test {
namespace {

// The number travels as the command, so a test can tell by Message.Command which event came out.
tv::TEvent Numbered(uint16_t n) {
  tv::TEvent e;
  e.What = tv::evCommand;
  e.Message = tv::TMessageEvent{n, nullptr};
  return e;
}

TEST(EventQueue, RefusesThe257thUntilRoomIsMadeAndKeepsPostingOrder) {
  TEventQueue queue;
  for (uint16_t n = 1; n <= 256; ++n) {
    tv::TEvent e = Numbered(n);
    queue.Put(e);
    // Put reports through its argument: a taken event comes back as evNothing, a refused one keeps
    // its What.
    ASSERT_EQ(e.What, tv::evNothing) << "event " << n << " not taken";
  }
  tv::TEvent late = Numbered(257);
  queue.Put(late);
  EXPECT_EQ(late.What, tv::evCommand) << "a full queue must leave the event to its poster";
  EXPECT_EQ(late.Message.Command, 257);
  EXPECT_EQ(queue.Count(), 256);

  tv::TEvent first;
  queue.Get(first);
  EXPECT_EQ(first.Message.Command, 1);
  // The Get above freed one place, so 257 goes in behind 2 to 256 and the queue is full again.
  queue.Put(late);
  EXPECT_EQ(late.What, tv::evNothing) << "the retry after a Get must succeed";

  for (uint16_t n = 2; n <= 257; ++n) {
    tv::TEvent e;
    queue.Get(e);
    ASSERT_EQ(e.What, tv::evCommand);
    ASSERT_EQ(e.Message.Command, n);
  }
  // Starts as a real command, so the check below shows that Get on an empty queue overwrites it
  // with evNothing.
  tv::TEvent none = Numbered(9);
  queue.Get(none);
  EXPECT_EQ(none.What, tv::evNothing);
}

TEST(EventQueue, CopiesTheWholeEvent) {
  TEventQueue queue;
  tv::TEvent mouse;
  mouse.What = tv::evMouseDown;
  // Where has unequal coordinates, 12 and 7, so swapped ones would show too.
  mouse.Mouse = tv::TMouseEvent{tv::mbRightButton, tv::meDoubleClick, tv::TPoint{12, 7}};
  queue.Put(mouse);
  tv::TEvent out;
  queue.Get(out);
  EXPECT_EQ(out.What, tv::evMouseDown);
  EXPECT_EQ(out.Mouse.Buttons, tv::mbRightButton);
  EXPECT_EQ(out.Mouse.Flags, tv::meDoubleClick);
  EXPECT_EQ(out.Mouse.Where, (tv::TPoint{12, 7}));
}

}  // namespace
}  // namespace quorin::test
