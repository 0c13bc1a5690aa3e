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
// Splits text into rows of at most width columns by the rules above, one
// row at a time (a view drawn from a kernel process keeps no table of rows
// on its small stack).
class TTextWrap {
 public:
  TTextWrap(std::string_view text, int width) : Text_(text), Width_(width) {}
  // The next row; false when the text has no more.
  bool Next(TTextRow& row);

 private:
  std::string_view Text_;
  int Width_;
  size_t At_ = 0;
  bool Center_ = false;  // inside a centred line
};

}  // namespace tv
