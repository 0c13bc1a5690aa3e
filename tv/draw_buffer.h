#pragma once
// One row of cells that a view composes before writing it to the screen.
#include <array>
#include <cstdint>
#include <string_view>

#include "tv/platform/screen.h"

namespace tv {

class TDrawBuffer {
 public:
  // Widest row a view can compose; wider views are drawn cut here.
  static constexpr int kMaxWidth = 1024;

  // Puts count copies of c from column x; an attribute of 0 keeps the
  // attribute there, a character of 0 keeps the character.
  void MoveChar(int x, uint8_t c, uint8_t attr, int count);
  // Puts the text from column x; an attribute of 0 keeps the attributes.
  void MoveStr(int x, std::string_view text, uint8_t attr);
  // Puts the text from column x leaving out the tildes; characters between
  // tildes take the high byte of attrs, the others the low byte.
  void MoveCStr(int x, std::string_view text, uint16_t attrs);
  void PutAttribute(int x, uint8_t attr) { if (In(x)) Cells_[x].Attr = attr; }
  void PutChar(int x, uint8_t c) { if (In(x)) Cells_[x].Char = c; }
  const TCell* Data() const { return Cells_.data(); }
  const TCell& operator[](int x) const { return Cells_[x]; }

 private:
  static bool In(int x) { return x >= 0 && x < kMaxWidth; }
  std::array<TCell, kMaxWidth> Cells_{};
};

}  // namespace tv
