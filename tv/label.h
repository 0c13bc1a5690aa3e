#pragma once
// TLabel: the caption of another view (its link). It lights up while the
// link has the focus; a click on it, Alt+its hot letter, or the hot letter
// alone when the focused view leaves it, gives the link the focus.
#include "tv/static_text.h"

namespace tv {

// Normal, light, normal shortcut, light shortcut: the dialog's 7..9.
inline constexpr uint8_t cpLabel[4] = {7, 8, 9, 9};

class TLabel : public TStaticText {
 public:
  TLabel(const TRect& bounds, std::string_view text, TView* link);
  void Draw() override;
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;

  // The view the label names: its hot key or a click focuses it.
  TView* Link;
  // Shown in the light colours while Link has the focus.
  bool Light = false;

 private:
  void FocusLink(TEvent& event);
};

}  // namespace tv
