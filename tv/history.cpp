#include "tv/history.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "tv/group.h"
#include "tv/input_line.h"
#include "tv/platform/cp437.h"
#include "tv/scroll_bar.h"

namespace tv {

namespace {
// Constant-initialised (no code runs before main or on first use).
std::array<std::vector<std::string>, 256> HistoryLists;
}  // namespace

void HistoryAdd(uint8_t id, std::string_view text) {
  if (text.empty()) return;
  auto& list = HistoryLists[id];
  auto same = std::find(list.begin(), list.end(), text);
  if (same != list.end()) list.erase(same);
  list.insert(list.begin(), std::string(text));
  if (list.size() > size_t(kHistoryDepth)) list.resize(size_t(kHistoryDepth));
}

int HistoryCount(uint8_t id) { return int(HistoryLists[id].size()); }

std::string_view HistoryStr(uint8_t id, int index) {
  const auto& list = HistoryLists[id];
  if (index < 0 || size_t(index) >= list.size()) return {};
  return list[size_t(index)];
}

void ClearHistory() {
  for (auto& list : HistoryLists) list.clear();
}

// --- THistory --------------------------------------------------------------

THistory::THistory(const TRect& bounds, TInputLine* link, uint8_t historyId)
    : TView(bounds), Link(link), HistoryId(historyId) {
  // The link sees a key before this view does, so the down arrow arrives here only if the link
  // left it unused.
  Options |= ofPostProcess;
  EventMask |= evBroadcast;
}

TPalette THistory::GetPalette() const { return cpHistory; }

void THistory::Draw() {
  TDrawBuffer b;
  b.MoveCStr(0, "\xDE~\x19~\xDD", GetColor(0x0102));
  WriteLine(0, 0, Size.X, Size.Y, b);
}

void THistory::Open() {
  if (Link == nullptr || Owner == nullptr || !Link->Focus()) return;
  // Recording the current text first puts it at index 0, unless it is empty; the viewer counts on
  // this when it starts at item 1.
  HistoryAdd(HistoryId, Link->Data);
  TRect r = Link->GetBounds();
  // The window surrounds the link so that its first list row lies over the link's text. A link in
  // columns 10..29 of row 5 gives columns 9..30 and rows 4..11; near the bottom the owner's extent
  // cuts this, leaving the owner's last row free.
  r.A.X -= 1;
  r.B.X += 1;
  r.A.Y -= 1;
  r.B.Y += 7;
  r.Intersect(Owner->GetExtent());
  r.B.Y -= 1;
  auto* window = new THistoryWindow(r, HistoryId);
  uint16_t command = Owner->ExecView(window);
  if (command == cmOK) {
    // Selection asks the window's viewer, so it has to be read before the window is deleted.
    Link->SetText(window->Selection());
    Link->DrawView();
  }
  delete window;
}

void THistory::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (Link == nullptr) return;
  bool open = event.What == evMouseDown ||
              (event.What == evKeyDown && event.KeyDown.KeyCode == kbDown && (Link->State & sfFocused));
  if (open) {
    // Cleared first, because Open runs a whole modal loop before it returns.
    ClearEvent(event);
    Open();
  } else if (event.What == evBroadcast &&
             ((event.Message.Command == cmReleasedFocus && event.Message.InfoPtr == Link) ||
              event.Message.Command == cmRecordHistory)) {
    HistoryAdd(HistoryId, Link->Data);
  }
}

// --- The history window ----------------------------------------------------

THistoryViewer::THistoryViewer(const TRect& bounds, TScrollBar* hScrollBar,
                               TScrollBar* vScrollBar, uint8_t historyId)
    : TListViewer(bounds, 1, hScrollBar, vScrollBar), HistoryId(historyId) {
  SetRange(HistoryCount(historyId));
  if (Range > 1) FocusItem(1);  // the newest is what the line holds already
  if (HScrollBar != nullptr) {
    int widest = 0;
    for (int i = 0; i < Range; ++i) widest = std::max(widest, int(HistoryStr(historyId, i).size()));
    // With a widest text of 30 and a view 18 wide the bar runs to 30 - 18 + 3 = 15; texts that fit
    // well inside give 0.
    HScrollBar->SetRange(0, std::max(0, widest - Size.X + 3));
  }
}

TPalette THistoryViewer::GetPalette() const { return cpHistoryViewer; }

void THistoryViewer::GetText(std::string& dest, int item, int) {
  dest = TextToCells(HistoryStr(HistoryId, item));
}

void THistoryViewer::SelectItem(int) { EndModal(cmOK); }

void THistoryViewer::HandleEvent(TEvent& event) {
  // Esc is taken before the list viewer can handle it.
  if (event.What == evKeyDown && event.KeyDown.KeyCode == kbEsc) {
    EndModal(cmCancel);
    ClearEvent(event);
    return;
  }
  TListViewer::HandleEvent(event);
}

THistoryWindow::THistoryWindow(const TRect& bounds, uint8_t historyId)
    : TWindow(bounds, "", wnNoNumber) {
  Flags = wfClose;
  TRect r = GetExtent();
  r.Grow(-1, -1);
  Viewer = new THistoryViewer(r, StandardScrollBar(sbHorizontal | sbHandleKeyboard),
                              StandardScrollBar(sbVertical | sbHandleKeyboard), historyId);
  // The window now owns the viewer; Viewer is just a plain pointer to it.
  Insert(Viewer);
}

TPalette THistoryWindow::GetPalette() const { return cpHistoryWindow; }

void THistoryWindow::HandleEvent(TEvent& event) {
  // A press outside the window cancels instead of reaching the views inside.
  if (event.What == evMouseDown && !MouseInView(event.Mouse.Where)) {
    EndModal(cmCancel);
    ClearEvent(event);
    return;
  }
  TWindow::HandleEvent(event);
  if (event.What == evCommand &&
      (event.Message.Command == cmCancel || event.Message.Command == cmOK) && (State & sfModal)) {
    EndModal(event.Message.Command);
    ClearEvent(event);
  }
}

// The index is resolved at the time of the call, so a text added after the choice would shift
// which entry it names.
std::string_view THistoryWindow::Selection() const { return HistoryStr(Viewer->HistoryId, Viewer->Focused); }

}  // namespace tv
