#include "shell/windows_warning.h"

#include "tv/button.h"
#include "tv/dialog.h"
#include "tv/static_text.h"

namespace quorin {

void ShowWindowsWarning(tv::TProgram& app) {
  auto* box = new tv::TDialog(tv::TRect(0, 0, 40, 9), "Warning");
  box->Options |= tv::ofCentered;
  box->Insert(new tv::TStaticText(tv::TRect(3, 2, 37, 5), kWindowsWarningText));
  box->Insert(new tv::TButton(tv::TRect(15, 6, 25, 8), "O~K~", tv::cmOK, tv::bfDefault));
  box->SelectNext(false);
  app.ExecuteDialog(box);
}

}  // namespace quorin
