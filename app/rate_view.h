#pragma once
// TRateView: one row reading "│<label><value, 6 wide> Hz", for the
// switching mode with the tick rate and for the dispatch rate.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tv/view.h"

namespace quorin {

class TRateView : public tv::TView {
 public:
  static constexpr size_t kMaxLabel = 15;

  // The label is cut to 15 characters; the value starts at 0.
  TRateView(const tv::TRect& bounds, std::string_view label);
  void Draw() override;
  // Stores the value and shows it at once: the view is redrawn unless its
  // last drawing, at its present width, already shows this text.
  void SetValue(int32_t value);
  // The row's text: the bar (code 179), the label, the value right-aligned
  // in 6 characters (wider values take the room they need) and " Hz".
  std::string Text() const;

  int32_t Value = 0;
  std::string Label;

 private:
  static constexpr int kFigureWidth = 6;
  // The bar, the label, an 11-character figure at most and " Hz".
  using TTextBuffer = std::array<char, 1 + kMaxLabel + 11 + 3>;

  // Writes the text into out without allocating; the view of out it gives
  // holds while out does.
  std::string_view Compose(TTextBuffer& out) const;

  // The text and width of the last drawing; no drawing yet while the length
  // is 0 (a drawn text never is empty).
  TTextBuffer Shown_{};
  size_t ShownLength_ = 0;
  int ShownWidth_ = 0;
};

// Draws text from column 0 over a row of blanks in colour index 2 of the
// owner's palette, cut at the view's right edge.
void DrawIndicatorRow(tv::TView& view, std::string_view text);

}  // namespace quorin
