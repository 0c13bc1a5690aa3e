/*
 * Shows the fixed warning text in a modal message box.
 */
#include "shell/windows_warning.h"

#include "tv/msg_box.h"

namespace quorin {

void ShowWindowsWarning() { tv::MessageBox(kWindowsWarningText, tv::mfWarning | tv::mfOKButton); }

}  // namespace quorin
