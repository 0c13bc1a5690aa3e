/*
 * Draws a push button and turns clicks, keys and broadcasts into a call of Press. HandleEvent
 * first brings sfDisabled in line with the command set, then decides whether the event is a hit.
 * DrawState paints both looks, so a held mouse button can switch between them. Which button Enter
 * presses is settled by broadcasts through the owner: a button gaining focus takes AmDefault from
 * the bfDefault one and hands it back on losing focus.
 */
#include "tv/button.h"

#include <cctype>

#include "tv/group.h"
#include "tv/platform/keys.h"

namespace tv {

TButton::TButton(const TRect& bounds, std::string_view title, uint16_t command, uint8_t flags)
    : TView(bounds), Title(title), Command(command), Flags(flags), AmDefault(flags & bfDefault) {
  Options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  EventMask |= evBroadcast;
  if (!CommandEnabled(command)) State |= sfDisabled;
}

TPalette TButton::GetPalette() const { return cpButton; }

void TButton::Draw() { DrawState(false); }

// The face spans all columns but the last and all rows but the last; the
// shadow lies to the right and below. Pressed, the face moves one column
// right and the shadow goes.
void TButton::DrawState(bool down) {
  uint16_t colors;
  // The low byte colours the face and plain title text, the high byte the hot letter. Disabled
  // outranks selected, which outranks default.
  if (State & sfDisabled) colors = GetColor(0x0404);
  else if (State & sfSelected) colors = GetColor(0x0703);
  else if (AmDefault) colors = GetColor(0x0602);
  else colors = GetColor(0x0501);
  uint8_t face = colors & 0xFF, shadow = MapColor(8);
  int w = Size.X, faceWidth = w - 1;
  int faceRows = Size.Y > 1 ? Size.Y - 1 : 1, titleRow = (faceRows - 1) / 2;
  TDrawBuffer b;
  for (int y = 0; y < faceRows; ++y) {
    b.MoveChar(0, ' ', face, w);
    int left = 0;
    if (down) {
      b.MoveChar(0, ' ', shadow, 1);
      left = 1;
    } else {
      b.MoveChar(w - 1, y == 0 ? 0xDC : 0xDB, shadow, 1);
    }
    if (y == titleRow) {
      int len = CStrLen(Title);
      // With Size.X 12 the face is 11 wide, so a 4-character title starts at (11 - 4) / 2 = 3. A
      // title longer than the face would start below 0 and is set to 0.
      int x = (Flags & bfLeftJust) ? 1 : (faceWidth - len) / 2;
      if (x < 0) x = 0;
      b.MoveCStr(left + x, Title, colors);
    }
    WriteLine(0, y, w, 1, b);
  }
  if (Size.Y >= 2) {
    b.MoveChar(0, ' ', shadow, w);
    if (!down) b.MoveChar(1, 0xDF, shadow, w - 1);
    WriteLine(0, Size.Y - 1, w, 1, b);
  }
}

void TButton::HandleEvent(TEvent& event) {
  // Follow the command set at once, not only when its change is broadcast.
  if (bool enabled = CommandEnabled(Command); enabled == bool(State & sfDisabled)) {
    SetState(sfDisabled, !enabled);
    DrawView();
  }
  TRect face(0, 0, Size.X - 1, Size.Y > 1 ? Size.Y - 1 : 1);
  // A press on the shadow is used up before TView::HandleEvent can act on it.
  if (event.What == evMouseDown && !face.Contains(MakeLocal(event.Mouse.Where))) {
    ClearEvent(event);
    return;
  }
  if (Flags & bfGrabFocus) TView::HandleEvent(event);
  switch (event.What) {
    case evMouseDown: {
      if (State & sfDisabled) break;
      bool down = true;
      DrawState(true);
      {
        // Gives back what it kept before the press, which may delete the
        // button.
        TEventStash stash(this);
        while (MouseEvent(event, evMouseMove | evMouseAuto, stash)) {
          bool inside = face.Contains(MakeLocal(event.Mouse.Where));
          // Redraws only when the pointer crosses the edge of the face.
          if (inside != down) DrawState(down = inside);
        }
      }
      down = face.Contains(MakeLocal(event.Mouse.Where));
      DrawState(false);
      ClearEvent(event);
      if (down) Press();  // after the press the button may be gone
      return;
    }
    case evKeyDown: {
      char c = HotKey(Title);
      uint16_t key = event.KeyDown.KeyCode;
      char typed = char(std::toupper(event.KeyDown.CharCode()));
      // A title without a hot letter gives 0, which must not match keys whose character code is 0.
      // The plain letter counts only in the post-process phase.
      bool hit = (c != 0 && key == GetAltCode(c)) ||
                 (c != 0 && Owner != nullptr && Owner->CurrentPhase == TPhase::PostProcess && typed == c) ||
                 ((State & sfFocused) && event.KeyDown.CharCode() == ' ');
      if (hit && !(State & sfDisabled)) {
        ClearEvent(event);
        Press();
      }
      break;
    }
    case evBroadcast:
      switch (event.Message.Command) {
        case cmDefault:
          if (AmDefault && !(State & sfDisabled)) {
            ClearEvent(event);
            Press();
          }
          break;
        case cmGrabDefault:
        case cmReleaseDefault:
          // Only the bfDefault button answers; the focused sender sets its own AmDefault in
          // MakeDefault.
          if (Flags & bfDefault) {
            AmDefault = event.Message.Command == cmReleaseDefault;
            DrawView();
          }
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

void TButton::SetState(uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if (state & (sfSelected | sfActive)) DrawView();
  if (state & sfFocused) MakeDefault(enable);
}

void TButton::MakeDefault(bool enable) {
  if (Flags & bfDefault) return;
  if (Owner != nullptr)
    Message(Owner, evBroadcast, enable ? cmGrabDefault : cmReleaseDefault, this);
  AmDefault = enable;
  DrawView();
}

void TButton::Press() {
  // Sent before the command, so views that answer it have done so when the command is acted on.
  Message(Owner, evBroadcast, cmRecordHistory, nullptr);
  if (Flags & bfBroadcast) {
    Message(Owner, evBroadcast, Command, this);
  } else {
    PutCommand(Command, this);
  }
}

}  // namespace tv
