#pragma once
// TButton: a labelled button with a shadow. Its title marks the hot letter
// between tildes. It is pressed by a mouse click released over it, by
// Alt+hot letter, by the hot letter alone when the focused view does not take
// it, by Space while focused, and by Enter (cmDefault) while it is the
// default. Pressing puts its command (InfoPtr: the button) or, with
// bfBroadcast, broadcasts it to the owner. It is disabled while its command is.
#include <string>
#include <string_view>

#include "tv/view.h"

namespace tv {

inline constexpr uint8_t bfNormal    = 0x00;
inline constexpr uint8_t bfDefault   = 0x01;
inline constexpr uint8_t bfLeftJust  = 0x02;
inline constexpr uint8_t bfBroadcast = 0x04;
inline constexpr uint8_t bfGrabFocus = 0x08;

class TButton : public TView {
 public:
  TButton(const TRect& bounds, std::string_view title, uint16_t command, uint8_t flags);
  void Draw() override;
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;
  // Puts or broadcasts the command, as a click or key would.
  virtual void Press();

  std::string Title;
  uint16_t Command;
  uint8_t Flags;  // bf* bits
  // Enter (cmDefault) presses this button now: the focused button, or the
  // bfDefault one while no other button has the focus.
  bool AmDefault;

 private:
  void DrawState(bool down);
  void MakeDefault(bool enable);
};

}  // namespace tv
