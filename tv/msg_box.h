#pragma once
// Message boxes: a dialog titled by its kind with a wrapped static text
// (code 3 centres a line, code 13 ends one) and a row of buttons chosen by
// option bits, centred at the bottom; the first button has the focus, so
// Enter presses it and Esc answers cmCancel. It runs through the
// application's ExecuteDialog, so a derived application's GetEvent serves
// it, and returns the command that closed it (cmYes, cmNo, cmOK, cmCancel).
#include <cstdint>
#include <string_view>

#include "tv/platform/point.h"

namespace tv {

class TDialog;

// Kinds (the low two bits): the box's title.
inline constexpr uint16_t mfWarning      = 0x0000;  // "Warning"
inline constexpr uint16_t mfError        = 0x0001;  // "Error"
inline constexpr uint16_t mfInformation  = 0x0002;  // "Information"
inline constexpr uint16_t mfConfirmation = 0x0003;  // "Confirm"
// Buttons, shown in this order.
inline constexpr uint16_t mfYesButton    = 0x0100;
inline constexpr uint16_t mfNoButton     = 0x0200;
inline constexpr uint16_t mfOKButton     = 0x0400;
inline constexpr uint16_t mfCancelButton = 0x0800;
inline constexpr uint16_t mfYesNoCancel  = mfYesButton | mfNoButton | mfCancelButton;
inline constexpr uint16_t mfOKCancel     = mfOKButton | mfCancelButton;

// A 40 by 9 box in the middle of the desktop.
uint16_t MessageBox(std::string_view text, uint16_t options);
// A box with the bounds r (desktop coordinates).
uint16_t MessageBoxRect(const TRect& r, std::string_view text, uint16_t options);
// The box MessageBoxRect runs, for a caller that runs it itself.
TDialog* MakeMessageBox(const TRect& r, std::string_view text, uint16_t options);

}  // namespace tv
