#pragma once
// The framework's own screen: a buffer of cells (a code page 437 byte and a
// colour attribute, foreground in the low nibble, background in the high),
// and the driver interface that puts it on a device and reads input from it.
// Views draw into the buffer only; a driver sends what changed.
#include <cstdint>
#include <vector>

#include "tv/platform/event.h"
#include "tv/platform/point.h"

namespace tv {

struct TCell {
  uint8_t Char = ' ';
  uint8_t Attr = 0x07;
  friend bool operator==(TCell, TCell) = default;
};

class TScreenBuffer {
 public:
  TScreenBuffer(int width = 80, int height = 25) { Resize(width, height); }
  void Resize(int width, int height) {
    Width_ = width; Height_ = height;
    Cells_.assign(size_t(width) * size_t(height), TCell{});
  }
  int Width() const { return Width_; }
  int Height() const { return Height_; }
  TCell& At(int x, int y) { return Cells_[size_t(y) * Width_ + x]; }
  const TCell& At(int x, int y) const { return Cells_[size_t(y) * Width_ + x]; }
  const std::vector<TCell>& Cells() const { return Cells_; }

 private:
  int Width_ = 0, Height_ = 0;
  std::vector<TCell> Cells_;
};

// A device the screen is shown on and input is read from: the terminal, or
// the in-memory headless screen of tests. Input calls never block: each one
// returns one event or nothing.
class TScreenDriver {
 public:
  virtual ~TScreenDriver() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Shows the buffer, sending only the cells that differ from what the
  // device shows already.
  virtual void Flush(const TScreenBuffer& buffer) = 0;
  virtual void SetCursor(TPoint where, bool visible) = 0;
  // One key event (What = evKeyDown) or nothing (false).
  virtual bool PollKey(TEvent& event) = 0;
  // One raw mouse event (down, up, move; wheel as flags) or nothing.
  virtual bool PollMouse(TEvent& event) = 0;
  // True once after the device changed size or lost what it showed (a
  // terminal taken back after a stop); the size is then current, and the
  // next Flush sends the whole screen.
  virtual bool TakeResize() = 0;
  // True when the device reports a mouse.
  virtual bool MousePresent() const = 0;
  // The descriptor input arrives on, for waiting on it when idle; -1 if none.
  virtual int InputFd() const = 0;
  // Told by a caller that has just found nothing waiting on InputFd (and
  // told false again when it cannot know any more): while it holds, the
  // polls give only what was read before, without reading the device.
  virtual void SetInputDrained(bool) {}
  // False only when a PollKey or PollMouse now would certainly give
  // nothing: the device is not to be read (drained) and nothing read before
  // waits, whole or in part. A driver that cannot tell says true.
  virtual bool InputMayWait() const { return true; }
};

}  // namespace tv
