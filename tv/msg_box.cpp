/*
 * Builds and runs modal message dialogs. MessageBox centres a fixed-size rectangle on the desktop
 * and passes it to MessageBoxRect, which gives the dialog from MakeMessageBox to ExecuteDialog,
 * and that call also deletes it. Without an application both answer cmCancel and build nothing.
 */
#include "tv/msg_box.h"

#include "tv/button.h"
#include "tv/desktop.h"
#include "tv/dialog.h"
#include "tv/program.h"
#include "tv/static_text.h"

namespace tv {

namespace {

constexpr std::string_view kTitles[4] = {"Warning", "Error", "Information", "Confirm"};

struct TButtonKind {
  uint16_t Flag;
  std::string_view Title;
  uint16_t Command;
};
constexpr TButtonKind kButtons[4] = {
    {mfYesButton, "~Y~es", cmYes},
    {mfNoButton, "~N~o", cmNo},
    {mfOKButton, "O~K~", cmOK},
    {mfCancelButton, "Cancel", cmCancel},
};
constexpr int kButtonWidth = 10, kButtonGap = 2;

}  // namespace

TDialog* MakeMessageBox(const TRect& r, std::string_view text, uint16_t options) {
  auto* dialog = new TDialog(r, kTitles[options & 0x3]);
  int w = dialog->Size.X, h = dialog->Size.Y;
  dialog->Insert(new TStaticText(TRect(3, 2, w - 2, h - 3), text));
  int count = 0;
  for (const TButtonKind& kind : kButtons) count += (options & kind.Flag) ? 1 : 0;
  // The last button has no gap after it, so n buttons take n * 12 - 2 columns: in a box 40 wide,
  // two take 22 and start at column 9.
  int x = (w - (count * (kButtonWidth + kButtonGap) - kButtonGap)) / 2;
  TButton* first = nullptr;
  for (const TButtonKind& kind : kButtons) {
    if (!(options & kind.Flag)) continue;
    auto* b = new TButton(TRect(x, h - 3, x + kButtonWidth, h - 1), kind.Title, kind.Command, bfNormal);
    dialog->Insert(b);
    if (first == nullptr) first = b;
    x += kButtonWidth + kButtonGap;
  }
  if (first != nullptr) first->Select();
  return dialog;
}

uint16_t MessageBoxRect(const TRect& r, std::string_view text, uint16_t options) {
  TProgram* app = TProgram::Application;
  if (app == nullptr) return cmCancel;
  return app->ExecuteDialog(MakeMessageBox(r, text, options));
}

uint16_t MessageBox(std::string_view text, uint16_t options) {
  TProgram* app = TProgram::Application;
  if (app == nullptr) return cmCancel;
  // Centring needs the desktop's size now, before ExecuteDialog would make the views.
  app->InitViews();
  TRect r(0, 0, 40, 9);
  if (app->Desktop != nullptr) {
    TPoint size = app->Desktop->Size;
    // On an 80 by 23 desktop the box moves by (20, 7).
    r.Move((size.X - r.B.X) / 2, (size.Y - r.B.Y) / 2);
  }
  return MessageBoxRect(r, text, options);
}

}  // namespace tv
