#include "shell/rate_view.h"

#include <cstdio>

#include "tv/draw_buffer.h"

namespace quorin {

void DrawIndicatorRow(tv::TView& view, std::string_view text) {
  const uint8_t colour = view.MapColor(2);
  tv::TDrawBuffer b;
  b.MoveChar(0, ' ', colour, view.Size.X);
  if (text.size() > size_t(view.Size.X)) text = text.substr(0, size_t(view.Size.X));
  b.MoveStr(0, text, colour);
  view.WriteLine(0, 0, view.Size.X, 1, b);
}

TRateView::TRateView(const tv::TRect& bounds, std::string_view label)
    : TView(bounds), Label(label.substr(0, kMaxLabel)) {}

std::string TRateView::Text() const {
  char figure[16];
  std::snprintf(figure, sizeof figure, "%6d", int(Value));
  return "\xB3" + Label + figure + " Hz";
}

void TRateView::Draw() { DrawIndicatorRow(*this, Text()); }

void TRateView::SetValue(int32_t value) {
  Value = value;
  DrawView();
}

}  // namespace quorin
