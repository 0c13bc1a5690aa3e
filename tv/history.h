#pragma once
// History lists: the texts entered into input lines, kept per identifier
// (0..255) for the whole run, newest first. Adding a text that is already
// there moves it to the front; empty texts are not kept; each list keeps its
// kHistoryDepth newest texts.
//
// THistory: the small icon to the right of an input line (its link). A
// click on it, or the down arrow while the link has the focus, opens the
// link's history under it; choosing a text (Enter, double click) puts it into
// the link, Esc or a click elsewhere leaves the link as it was. The link's
// text is recorded when the link loses the focus and when a button is pressed
// (cmRecordHistory).
#include <cstdint>
#include <string_view>

#include "tv/list_viewer.h"
#include "tv/window.h"

namespace tv {

class TInputLine;

inline constexpr int kHistoryDepth = 20;

// Records text at the front of list id (see above).
void HistoryAdd(uint8_t id, std::string_view text);
// The number of texts in list id.
int HistoryCount(uint8_t id);
// Text number index of list id, 0 the newest; empty when there is none.
std::string_view HistoryStr(uint8_t id, int index);
// Empties every list.
void ClearHistory();

// Arrow, sides: the dialog's history entries 22 and 23.
inline constexpr uint8_t cpHistory[2] = {22, 23};
// Frame passive, active, icons, bar page, bar icons, list text, list
// focused: the dialog's input and history entries.
inline constexpr uint8_t cpHistoryWindow[7] = {19, 19, 21, 24, 25, 19, 20};
// Into the history window: the list text and focused entries.
inline constexpr uint8_t cpHistoryViewer[5] = {6, 6, 7, 6, 6};

class THistory : public TView {
 public:
  THistory(const TRect& bounds, TInputLine* link, uint8_t historyId);
  void Draw() override;
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  // Opens the history list under the link and runs it modally.
  void Open();

  TInputLine* Link;
  uint8_t HistoryId;
};

// The list inside the history window; selecting an item ends it with cmOK.
class THistoryViewer : public TListViewer {
 public:
  THistoryViewer(const TRect& bounds, TScrollBar* hScrollBar, TScrollBar* vScrollBar,
                 uint8_t historyId);
  TPalette GetPalette() const override;
  void GetText(std::string& dest, int item, int maxLen) override;
  void SelectItem(int item) override;
  void HandleEvent(TEvent& event) override;
  uint8_t HistoryId;
};

class THistoryWindow : public TWindow {
 public:
  THistoryWindow(const TRect& bounds, uint8_t historyId);
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  // The chosen text.
  std::string_view Selection() const;
  THistoryViewer* Viewer = nullptr;
};

}  // namespace tv
