#pragma once
// An in-memory screen of any size for tests: keys and mouse events are
// queued by the test, the screen is read back as text and attributes, and a
// size change can be simulated.
#include <deque>
#include <string>

#include "tv/platform/screen.h"

namespace tv {

class THeadlessDriver : public TScreenDriver {
 public:
  explicit THeadlessDriver(int width = 80, int height = 25);

  int Width() const override { return Width_; }
  int Height() const override { return Height_; }
  void Flush(const TScreenBuffer& buffer) override;
  void SetCursor(TPoint where, bool visible) override;
  bool PollKey(TEvent& event) override;
  bool PollMouse(TEvent& event) override;
  bool TakeResize() override;
  bool MousePresent() const override { return MousePresent_; }
  int InputFd() const override { return -1; }

  // --- Feeding ------------------------------------------------------------
  void PushKey(uint16_t keyCode, uint8_t shift = 0);
  // Bytes as a terminal sends them when they are typed or pasted: the keys
  // the terminal input parser makes of them (a character beyond ASCII
  // carries its bytes).
  void PushText(std::string_view bytes);
  // A raw mouse event as a terminal reports it (evMouseDown, evMouseUp,
  // evMouseMove) at a screen position.
  void PushMouse(uint16_t what, TPoint where, uint8_t buttons = mbLeftButton, uint8_t flags = 0);
  // A press and a release at where.
  void Click(TPoint where);
  // The device takes a new size; TakeResize reports it once.
  void Resize(int width, int height);
  void SetMousePresent(bool present) { MousePresent_ = present; }
  bool InputPending() const { return !Keys_.empty() || !Mice_.empty(); }

  // --- Reading back -------------------------------------------------------
  // The characters of row y as code page 437 bytes.
  std::string Row(int y) const;
  // The rows of r, each cut to r's columns, joined with '\n'.
  std::string Text(const TRect& r) const;
  const TCell& CellAt(int x, int y) const { return Shown_.At(x, y); }
  uint8_t AttrAt(int x, int y) const { return Shown_.At(x, y).Attr; }
  TPoint CursorWhere() const { return CursorWhere_; }
  bool CursorVisible() const { return CursorVisible_; }
  int FlushCount() const { return FlushCount_; }
  // Cells that differed from the shown screen at the last Flush.
  size_t LastChangedCells() const { return LastChanged_; }

 private:
  int Width_, Height_;
  bool ResizePending_ = false;
  bool MousePresent_ = true;
  TScreenBuffer Shown_;
  std::deque<TEvent> Keys_, Mice_;
  TPoint CursorWhere_{};
  bool CursorVisible_ = false;
  int FlushCount_ = 0;
  size_t LastChanged_ = 0;
};

}  // namespace tv
