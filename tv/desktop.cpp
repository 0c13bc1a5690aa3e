/*
 * Manages a stack of windows over a patterned backdrop. Tile and Cascade follow one course:
 * collect the visible tileable windows front to back, test the target sizes against SizeLimits,
 * and move windows only once all have passed, between Lock and Unlock. Window commands are looked
 * at after the group has had the event, so a view inside can consume them first.
 */
#include "tv/desktop.h"

#include <cmath>

namespace tv {

TBackground::TBackground(const TRect& bounds, uint8_t pattern) : TView(bounds), Pattern(pattern) {
  GrowMode = gfGrowHiX | gfGrowHiY;
}

TPalette TBackground::GetPalette() const { return cpBackground; }

void TBackground::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, Pattern, MapColor(1), Size.X);
  WriteLine(0, 0, Size.X, Size.Y, b);
}

TDesktop::TDesktop(const TRect& bounds) : TGroup(bounds) {
  GrowMode = gfGrowHiX | gfGrowHiY;
  Background = new TBackground(GetExtent(), kDefaultPattern);
  // Inserted before any window, so the backdrop starts out behind them; cmPrev uses it to mark the
  // bottom of the stack.
  Insert(Background);
}

std::vector<TView*> TDesktop::TileableWindows() const {
  std::vector<TView*> windows;
  for (int i = Count() - 1; i >= 0; --i) {
    TView* v = At(i);
    if ((v->Options & ofTileable) && (v->State & sfVisible)) windows.push_back(v);
  }
  return windows;
}

void TDesktop::TileError() {}

void TDesktop::Tile(const TRect& r) {
  std::vector<TView*> windows = TileableWindows();
  int n = int(windows.size());
  if (n == 0) return;
  int cols = int(std::ceil(std::sqrt(double(n))));
  // For n = 5: cols 3, base 1, extra 2, so the columns hold 1, 2 and 2 windows.
  int base = n / cols, extra = n % cols;  // the last `extra` columns get a row more
  int width = r.B.X - r.A.X, height = r.B.Y - r.A.Y;
  std::vector<TRect> tiles;
  for (int c = 0; c < cols; ++c) {
    int rows = base + (c >= cols - extra ? 1 : 0);
    // Neighbouring columns compute their shared edge alike, so rounding leaves no gap: width 80 in
    // 3 columns gives edges 0, 26, 53, 80.
    int x0 = r.A.X + c * width / cols, x1 = r.A.X + (c + 1) * width / cols;
    for (int k = 0; k < rows; ++k)
      tiles.emplace_back(x0, r.A.Y + k * height / rows, x1, r.A.Y + (k + 1) * height / rows);
  }
  for (int i = 0; i < n; ++i) {
    TPoint min, max;
    windows[size_t(i)]->SizeLimits(min, max);
    TRect t = tiles[size_t(i)];
    if (t.B.X - t.A.X < min.X || t.B.Y - t.A.Y < min.Y) {
      TileError();
      return;
    }
  }
  Lock();
  for (int i = 0; i < n; ++i) windows[size_t(i)]->Locate(tiles[size_t(i)]);
  Unlock();
}

void TDesktop::Cascade(const TRect& r) {
  std::vector<TView*> windows = TileableWindows();
  int n = int(windows.size());
  if (n == 0) return;
  for (TView* w : windows) {
    TPoint min, max;
    w->SizeLimits(min, max);
    // The front-most window loses n - 1 cells each way and ends up smallest, so its size is tested
    // for all.
    if (r.B.X - r.A.X - (n - 1) < min.X || r.B.Y - r.A.Y - (n - 1) < min.Y) {
      TileError();
      return;
    }
  }
  Lock();
  for (int i = 0; i < n; ++i) {
    int offset = n - 1 - i;  // windows[0] is the front-most
    windows[size_t(i)]->Locate(TRect(r.A.X + offset, r.A.Y + offset, r.B.X, r.B.Y));
  }
  Unlock();
}

void TDesktop::HandleEvent(TEvent& event) {
  TGroup::HandleEvent(event);
  if (event.What != evCommand) return;
  switch (event.Message.Command) {
    case cmNext:
      SelectNext(true);
      ClearEvent(event);
      break;
    case cmPrev:
      if (Current != nullptr && Current != Background) {
        Current->PutInFrontOf(Background);
        ResetCurrent();
      }
      ClearEvent(event);
      break;
    default:
      break;
  }
}

}  // namespace tv
