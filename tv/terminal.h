#pragma once
// TTerminal: a text device that keeps the latest text written to it in a
// buffer of BufSize bytes and shows it as lines. When new text does not fit,
// the oldest lines are pushed out whole; a single line longer than the
// buffer keeps its last BufSize bytes. After every write the view scrolls to
// the newest line and the cursor stands where the next character goes.
// The line being written (after the last line end) counts as a line.
// A CR is dropped, so "\r\n" ends a line like "\n".
#include <cstddef>
#include <string>
#include <string_view>

#include "tv/text_device.h"

namespace tv {

class TTerminal : public TTextDevice {
 public:
  TTerminal(const TRect& bounds, TScrollBar* hScrollBar, TScrollBar* vScrollBar, size_t bufSize);

  bool WriteText(std::string_view text, bool endLine) override;
  void Draw() override;

  // What the buffer holds, oldest first.
  std::string_view Contents() const { return Buffer_; }
  int LineCount() const { return Lines_; }

  // The most the buffer keeps; the oldest whole lines go first.
  const size_t BufSize;

 private:
  void Append(std::string_view text);
  // Recounts the lines and the longest one, sets the limits and scrolls to
  // the end.
  void Settle();
  std::string Buffer_;
  int Lines_ = 1;
};

}  // namespace tv
