#include "app/rate_view.h"

#include <cstring>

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

std::string_view TRateView::Compose(TTextBuffer& out) const {
  // The figure right-aligned in 6 characters; wider ones take their room.
  char digits[12];
  int n = 0;
  const bool negative = Value < 0;
  uint32_t rest = negative ? 0u - uint32_t(Value) : uint32_t(Value);
  do {
    digits[n++] = char('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (negative) digits[n++] = '-';
  const size_t label = std::min(Label.size(), kMaxLabel);
  size_t at = 0;
  out[at++] = '\xB3';
  std::memcpy(&out[at], Label.data(), label);
  at += label;
  for (int pad = kFigureWidth - n; pad > 0; --pad) out[at++] = ' ';
  while (n > 0) out[at++] = digits[--n];
  std::memcpy(&out[at], " Hz", 3);
  at += 3;
  return std::string_view(out.data(), at);
}

std::string TRateView::Text() const {
  TTextBuffer text;
  return std::string(Compose(text));
}

void TRateView::Draw() {
  const std::string_view text = Compose(Shown_);
  ShownLength_ = text.size();
  ShownWidth_ = Size.X;
  DrawIndicatorRow(*this, text);
}

void TRateView::SetValue(int32_t value) {
  Value = value;
  // The idle pass sets both rate views every time round. A view whose last
  // drawing shows this very text at this width would put back the cells it
  // has: what is seen of it is that drawing (the framework redraws a view
  // wherever something in front of it goes away, and on every resize).
  TTextBuffer text;
  const std::string_view now = Compose(text);
  if (ShownLength_ != 0 && ShownWidth_ == Size.X && now == std::string_view(Shown_.data(), ShownLength_)) return;
  DrawView();
}

}  // namespace quorin
