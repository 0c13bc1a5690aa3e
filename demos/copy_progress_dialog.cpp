/*
 * Shows how far a copy has come and passes the user's commands on to the process that does it. The
 * copy process calls StartProgress once per pass and AdvanceProgress after each block; both change
 * the byte counts from which BarString builds the bar. In the other direction, HandleEvent turns
 * button and menu commands into kernel calls that find the process by ProcName. That name also
 * ties the two lifetimes together, because the destructor deletes the process it names.
 */
#include "demos/copy_progress_dialog.h"

#include <algorithm>
#include <cstdlib>

#include "kernel/control.h"
#include "shell/app_commands.h"
#include "tv/button.h"
#include "tv/platform/cp437.h"
#include "tv/static_text.h"
#include "tv/view_flags.h"
#include "tv/window.h"

namespace quorin {

namespace {

constexpr char kEmptyCell = char(0xB0);  // ░
constexpr char kFullCell = char(0xDB);   // █
constexpr int16_t kActionSuspendMs = 15000;

tv::TRect DialogBounds() {
  tv::TRect r(0, 0, 46, 8);
  r.Move(std::rand() % 20 + 1, std::rand() % 10 + 1);
  return r;
}

// For 100000 bytes a step is 2500; totals below 40, zero included, give 1.
int64_t StepFor(int64_t total) { return std::max<int64_t>(total / TCopyProgressDialog::kBarCells, 1); }

}  // namespace

TCopyProgressDialog::TCopyProgressDialog(std::string_view title, int64_t total, std::string_view procName)
    : TDialog(DialogBounds(), title), Total(total), Step(StepFor(total)), ProcName(procName) {
  Flags &= uint8_t(~tv::wfClose);
  FileText = new tv::TStaticText(tv::TRect(1, 1, 45, 2), "");
  FileText->Options |= tv::ofCenterX;
  Insert(FileText);
  BarText = new tv::TStaticText(tv::TRect(0, 3, kBarCells, 4), BarString());
  BarText->Options |= tv::ofCenterX;
  Insert(BarText);
  Insert(new tv::TButton(tv::TRect(4, 5, 15, 7), "~L~ock", cmLock, tv::bfNormal));
  auto* unlock = new tv::TButton(tv::TRect(0, 5, 10, 7), "~U~nlock", cmUnlock, tv::bfNormal);
  unlock->Options |= tv::ofCenterX;
  Insert(unlock);
  Insert(new tv::TButton(tv::TRect(31, 5, 41, 7), "~D~elete", cmDelete, tv::bfNormal));
  SelectNext(false);
}

TCopyProgressDialog::~TCopyProgressDialog() {
  TSwitchLocked locked;
  // StartStreamCopy empties the name when the process did not start. The test matters because an
  // empty name given to DeleteProcess means the calling process.
  if (!ProcName.empty()) DeleteProcess(ProcName.c_str());
  ProcName.clear();
}

std::string TCopyProgressDialog::BarString() const {
  // Full unless the pass is still short of its end. With Total 100000, Position 51200 gives 20
  // cells, and the factor 41 fills the last cell from 97561 on, shortly before the end.
  int64_t n = kBarCells;
  // Position below 2^62 and 41 cannot overflow 64 bits.
  if (Total > 0 && Position < Total) n = std::min<int64_t>(std::max<int64_t>(Position, 0) * 41 / Total, kBarCells);
  std::string bar(size_t(kBarCells), kEmptyCell);
  std::fill_n(bar.begin(), n, kFullCell);
  return bar;
}

void TCopyProgressDialog::StartProgress(int64_t total, std::string_view fileName) {
  Position = 0;
  Total = total;
  Step = StepFor(total);
  SinceDraw = 0;
  // An empty text marks the first pass; the centring character put in front keeps it from being
  // empty again.
  if (FileText->Text.empty()) {
    // The name's bytes shown as its characters.
    std::string text(1, tv::kCenterChar);
    text.append(tv::TextToCells(fileName));
    FileText->SetText(text);
    FileText->DrawView();
  }
  // A count of 0 passes the step test, so the emptied bar is drawn at once.
  AdvanceProgress(0);
}

void TCopyProgressDialog::AdvanceProgress(int16_t count) {
  // The block that reaches the end is drawn whatever the step: the last
  // step may fall short of the end, and a finished pass shows a full bar.
  const bool reachesEnd = Position < Total && Position + count >= Total;
  // reachesEnd is worked out before this addition because it compares the old position with the
  // new one. With a step of 2500 and blocks of 512, four blocks (2048) draw nothing and the fifth
  // (2560) redraws.
  Position += count;
  SinceDraw += count;
  if (SinceDraw < Step && count != 0 && !reachesEnd) return;
  SinceDraw = 0;
  // Bytes beyond the announced total, as from an input that grew, do not push the position past
  // the end.
  Position = std::min(Position, Total);
  BarText->SetText(BarString());
  BarText->DrawView();
}

void TCopyProgressDialog::HandleEvent(tv::TEvent& event) {
  // The base class goes first; what it has used up comes back as evNothing.
  TDialog::HandleEvent(event);
  if (event.What == tv::evNothing) return;
  if (event.What != tv::evCommand) {
    ClearEvent(event);
    return;
  }
  const char* name = ProcName.c_str();
  switch (event.Message.Command) {
    case cmLock: LockProcess(name); break;
    case cmUnlock: UnlockProcess(name); break;
    case cmSuspend: SuspendProcess(name, kActionSuspendMs); break;
    case cmResume: ResumeProcess(name); break;
    case cmDelete:
      // Cleared before Close, since the dialog must not be touched once it is closed; hence also
      // the direct return.
      ClearEvent(event);
      Close();  // the destructor deletes the process
      return;
    // Other commands stay uncleared for whoever handles them next.
    default: return;
  }
  ClearEvent(event);
}

}  // namespace quorin
