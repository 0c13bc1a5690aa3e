/*
 * Draws a one-row caption whose colours follow the focus of Link, and turns a click or a hot key
 * into focus for Link; focus broadcasts keep the Light flag current, and Draw reads it.
 */
#include "tv/label.h"

#include <cctype>

#include "tv/group.h"
#include "tv/platform/keys.h"

namespace tv {

TLabel::TLabel(const TRect& bounds, std::string_view text, TView* link)
    : TStaticText(bounds, text), Link(link) {
  // Alt with the letter is accepted in either phase, but the bare letter only in post-processing,
  // after the focused view has had its chance to consume it.
  Options |= ofPreProcess | ofPostProcess;
  EventMask |= evBroadcast;
}

TPalette TLabel::GetPalette() const { return cpLabel; }

void TLabel::Draw() {
  uint16_t colors = Light ? GetColor(0x0402) : GetColor(0x0301);
  TDrawBuffer b;
  b.MoveChar(0, ' ', colors & 0xFF, Size.X);
  b.MoveCStr(1, Text, colors);
  WriteLine(0, 0, Size.X, 1, b);
}

void TLabel::FocusLink(TEvent& event) {
  if (Link != nullptr && (Link->Options & ofSelectable) && !(Link->State & sfDisabled)) Link->Focus();
  ClearEvent(event);
}

void TLabel::HandleEvent(TEvent& event) {
  TStaticText::HandleEvent(event);
  if (event.What == evMouseDown) {
    FocusLink(event);
  } else if (event.What == evKeyDown) {
    char c = HotKey(Text);
    if (c == 0) return;
    bool alone = Owner != nullptr && Owner->CurrentPhase == TPhase::PostProcess &&
                 char(std::toupper(event.KeyDown.CharCode())) == c;
    if (event.KeyDown.KeyCode == GetAltCode(c) || alone) FocusLink(event);
  } else if (event.What == evBroadcast && Link != nullptr &&
             (event.Message.Command == cmReceivedFocus || event.Message.Command == cmReleasedFocus)) {
    // The state is read from Link itself, so a broadcast about another view changes nothing here.
    bool light = Link->State & sfFocused;
    if (light != Light) {
      Light = light;
      DrawView();
    }
  }
}

}  // namespace tv
