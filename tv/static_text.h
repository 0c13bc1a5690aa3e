#pragma once
// TStaticText: text that word-wraps to the view's width. A line that
// begins with code 3 is centred; code 13 ends a line. Longer lines break at
// the last blank that fits (or at the width when a word is longer), and the
// blanks at a break are not shown. Rows past the text stay blank.
#include <string>
#include <string_view>

#include "tv/view.h"

namespace tv {

inline constexpr char kCenterChar = 3;
inline constexpr char kLineEndChar = 13;

class TStaticText : public TView {
 public:
  TStaticText(const TRect& bounds, std::string_view text);
  void Draw() override;
  TPalette GetPalette() const override;
  // The text to show; subclasses may compute it.
  virtual std::string_view GetText() const { return Text; }
  // Replaces the text (reusing the string's storage when it fits) without
  // redrawing.
  void SetText(std::string_view text) { Text.assign(text); }

  std::string Text;
};

// One row of wrapped static text: the characters shown and their column.
struct TTextRow {
  std::string_view Chars;
  int Column = 0;
};
// Splits text into rows of at most width columns by the rules above; stops
// after maxRows rows.
int WrapStaticText(std::string_view text, int width, TTextRow* rows, int maxRows);

}  // namespace tv
