#pragma once
// Screen geometry: points and rectangles in character cells. A rectangle's
// B corner is exclusive: (0,0)-(80,25) covers an 80 by 25 screen.
#include <algorithm>

namespace tv {

struct TPoint {
  short X = 0, Y = 0;
  friend bool operator==(TPoint, TPoint) = default;
};

struct TRect {
  TPoint A, B;
  TRect() = default;
  TRect(int ax, int ay, int bx, int by)
      : A{short(ax), short(ay)}, B{short(bx), short(by)} {}
  bool Empty() const { return A.X >= B.X || A.Y >= B.Y; }
  bool Contains(TPoint p) const { return p.X >= A.X && p.X < B.X && p.Y >= A.Y && p.Y < B.Y; }
  void Move(int dx, int dy) { A.X += dx; A.Y += dy; B.X += dx; B.Y += dy; }
  void Grow(int dx, int dy) { A.X -= dx; A.Y -= dy; B.X += dx; B.Y += dy; }
  void Intersect(const TRect& r) {
    A.X = std::max(A.X, r.A.X); A.Y = std::max(A.Y, r.A.Y);
    B.X = std::min(B.X, r.B.X); B.Y = std::min(B.Y, r.B.Y);
  }
  friend bool operator==(const TRect&, const TRect&) = default;
};

}  // namespace tv
