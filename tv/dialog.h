#pragma once
// TDialog: a gray window usually run modally. Esc answers cmCancel, Enter
// presses the default button (broadcast cmDefault); cmOK, cmCancel, cmYes
// and cmNo end the modal run with that command. Its palette is the 32-entry
// gray dialog palette onto application entries 32..63.
#include "tv/window.h"

namespace tv {

class TDialog : public TWindow {
 public:
  TDialog(const TRect& bounds, std::string_view title);
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  bool Valid(uint16_t command) override;
};

}  // namespace tv
