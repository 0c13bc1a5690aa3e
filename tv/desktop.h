#pragma once
// TDesktop: the group of windows between the menu bar and the status line,
// over a patterned background. It handles cmNext (the back-most window comes
// to the front, so repeated F6 visits every window) and cmPrev (the front
// window goes to the back), and arranges its ofTileable windows side by side
// (Tile) or overlapping (Cascade).
#include "tv/group.h"

namespace tv {

class TBackground : public TView {
 public:
  TBackground(const TRect& bounds, uint8_t pattern);
  void Draw() override;
  TPalette GetPalette() const override;
  uint8_t Pattern;
};

class TDesktop : public TGroup {
 public:
  explicit TDesktop(const TRect& bounds);
  // Tiles: columns of windows, the front-most at the top left, filling r
  // (desktop coordinates) exactly. Cascade: the back-most window at r's top
  // left corner, each one further in front one cell right and down, all
  // reaching r's lower right corner. Neither changes anything when the
  // windows would become smaller than they allow (TileError).
  void Tile(const TRect& r);
  void Cascade(const TRect& r);
  // Called when Tile or Cascade refused; does nothing here.
  virtual void TileError();
  void HandleEvent(TEvent& event) override;

  static constexpr uint8_t kDefaultPattern = 0xB0;  // light shade
  TBackground* Background = nullptr;

 private:
  std::vector<TView*> TileableWindows() const;  // front to back
};

}  // namespace tv
