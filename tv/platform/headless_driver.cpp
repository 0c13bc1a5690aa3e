/*
 * Keeps a copy of the last flushed buffer and two event queues in memory, so a program can run
 * without a terminal. Push calls append events, which PollKey and PollMouse hand out oldest first;
 * Flush copies what changed into the shown screen, which Row and Text read back.
 */
#include "tv/platform/headless_driver.h"

#include <algorithm>

#include "tv/platform/input_parser.h"

namespace tv {

THeadlessDriver::THeadlessDriver(int width, int height)
    : Width_(width), Height_(height), Shown_(width, height) {}

void THeadlessDriver::Flush(const TScreenBuffer& buffer) {
  ++FlushCount_;
  // A buffer of another size replaces the shown screen whole and counts all its cells as changed,
  // since cells cannot be compared by position.
  if (buffer.Width() != Shown_.Width() || buffer.Height() != Shown_.Height()) {
    Shown_ = buffer;
    LastChanged_ = buffer.Cells().size();
    return;
  }
  size_t changed = 0;
  const auto& from = buffer.Cells();
  for (int y = 0; y < buffer.Height(); ++y)
    for (int x = 0; x < buffer.Width(); ++x) {
      const TCell& c = from[size_t(y) * buffer.Width() + x];
      if (!(Shown_.At(x, y) == c)) {
        Shown_.At(x, y) = c;
        ++changed;
      }
    }
  LastChanged_ = changed;
}

void THeadlessDriver::SetCursor(TPoint where, bool visible) {
  CursorWhere_ = where;
  CursorVisible_ = visible;
}

bool THeadlessDriver::PollKey(TEvent& event) {
  if (Keys_.empty()) return false;
  event = Keys_.front();
  Keys_.pop_front();
  return true;
}

bool THeadlessDriver::PollMouse(TEvent& event) {
  if (Mice_.empty()) return false;
  event = Mice_.front();
  Mice_.pop_front();
  return true;
}

bool THeadlessDriver::TakeResize() {
  bool r = ResizePending_;
  ResizePending_ = false;
  return r;
}

void THeadlessDriver::PushKey(uint16_t keyCode, uint8_t shift) {
  TEvent e;
  e.What = evKeyDown;
  e.KeyDown = TKeyDownEvent{keyCode, shift};
  Keys_.push_back(e);
}

void THeadlessDriver::PushText(std::string_view bytes) {
  // The parser lives for this call only, so a sequence split over two calls is not joined.
  // Expiring at kHoldNs turns a trailing lone Esc into a key; mouse reports in the bytes are not
  // collected.
  TInputParser parser;
  parser.Feed(bytes, 0);
  parser.Expire(TInputParser::kHoldNs);
  for (TEvent e; parser.NextKey(e);) Keys_.push_back(e);
}

void THeadlessDriver::PushMouse(uint16_t what, TPoint where, uint8_t buttons, uint8_t flags) {
  TEvent e;
  e.What = what;
  e.Mouse = TMouseEvent{buttons, flags, where};
  Mice_.push_back(e);
}

void THeadlessDriver::Click(TPoint where) {
  PushMouse(evMouseDown, where);
  PushMouse(evMouseUp, where, 0);
}

void THeadlessDriver::Resize(int width, int height) {
  // Shown_ keeps its old size until a buffer of the new one is flushed.
  Width_ = width;
  Height_ = height;
  ResizePending_ = true;
}

std::string THeadlessDriver::Row(int y) const {
  std::string s;
  if (y < 0 || y >= Shown_.Height()) return s;
  for (int x = 0; x < Shown_.Width(); ++x) s += char(Shown_.At(x, y).Char);
  return s;
}

std::string THeadlessDriver::Text(const TRect& r) const {
  std::string s;
  int top = std::max(0, int(r.A.Y));
  for (int y = top; y < std::min(int(r.B.Y), Shown_.Height()); ++y) {
    if (y > top) s += '\n';
    for (int x = std::max(0, int(r.A.X)); x < std::min(int(r.B.X), Shown_.Width()); ++x)
      s += char(Shown_.At(x, y).Char);
  }
  return s;
}

}  // namespace tv
