/*
 * Turns a window into a dialog: Esc and Enter that the window leaves unused become cmCancel or a
 * cmDefault broadcast, and an answering command ends a modal run.
 */
#include "tv/dialog.h"

namespace tv {

TDialog::TDialog(const TRect& bounds, std::string_view title)
    : TWindow(bounds, title, wnNoNumber) {
  GrowMode = 0;
  Flags = wfMove | wfClose;
  Palette = TWindowPalette::Gray;
}

TPalette TDialog::GetPalette() const { return cpGrayDialog; }

void TDialog::HandleEvent(TEvent& event) {
  TWindow::HandleEvent(event);
  if (event.What == evKeyDown) {
    uint16_t key = event.KeyDown.KeyCode;
    if (key == kbEsc || key == kbEnter) {
      if (key == kbEsc) PutCommand(cmCancel);
      else PutCommand(cmDefault, nullptr, evBroadcast);
      ClearEvent(event);
    }
  } else if (event.What == evCommand) {
    switch (event.Message.Command) {
      case cmOK:
      case cmCancel:
      case cmYes:
      case cmNo:
        // Outside a modal run the command is left uncleared for whoever handles the event next.
        if (State & sfModal) {
          EndModal(event.Message.Command);
          ClearEvent(event);
        }
        break;
      default:
        break;
    }
  }
}

bool TDialog::Valid(uint16_t command) {
  // cmCancel is accepted without asking TWindow, so a refusal there cannot block it.
  return command == cmCancel || TWindow::Valid(command);
}

}  // namespace tv
