#pragma once
// TCopyProgressDialog: the small dialog of a stream copy. It shows the
// input file's name, a bar of 40 cells that fills as the pass goes on, and
// the buttons Lock, Unlock and Delete, which act on its process by name (as
// do the Actions menu's Suspend and Resume while it is focused). It has no
// close icon; Delete and "Close all" close it, and closing it deletes its
// process.
//
// StartProgress and AdvanceProgress are called by the copy process, with
// switching locked, between its requests.
#include <cstdint>
#include <string>
#include <string_view>

#include "tv/dialog.h"

namespace tv {
class TStaticText;
}

namespace quorin {

class TCopyProgressDialog : public tv::TDialog {
 public:
  static constexpr int kBarCells = 40;

  // A 46 by 8 dialog moved by (1..20, 1..10) at random, titled title, for
  // the process named procName; the bar starts empty for total bytes.
  TCopyProgressDialog(std::string_view title, int64_t total, std::string_view procName);
  // Deletes the process (nothing happens when it is already gone), then
  // the dialog's views.
  ~TCopyProgressDialog() override;

  void HandleEvent(tv::TEvent& event) override;

  // A new pass over total bytes; the first pass also shows fileName.
  void StartProgress(int64_t total, std::string_view fileName);
  // count more bytes copied; the bar is redrawn after every Step bytes, at
  // the end of the pass, and at once when count is 0.
  void AdvanceProgress(int16_t count);
  // 40 cells: Position * 41 / Total of them full (at most 40), the rest
  // light. A pass over nothing (Total 0) is complete at once: full.
  std::string BarString() const;

  // Wider than the classic 32 bits, so that inputs of 2 GiB and more still
  // show a sensible bar.
  int64_t Total = 0;
  int64_t Position = 0;   // bytes copied in this pass
  int64_t Step = 1;       // bytes per bar cell (at least 1)
  int64_t SinceDraw = 0;  // bytes copied since the bar was last drawn
  tv::TStaticText* BarText = nullptr;
  tv::TStaticText* FileText = nullptr;  // the input file's name
  std::string ProcName;   // the copy process the dialog belongs to
};

}  // namespace quorin
