#pragma once
// TScrollBar: a horizontal or vertical bar with an arrow at each end, page
// areas and a thumb showing Value within Min..Max. A bar one column wide is
// vertical, any other is horizontal. The mouse works its arrows (ArStep),
// page areas (PgStep; both repeat while the button is held) and drags the
// thumb; with ofPostProcess it also takes the keys the focused view leaves
// (arrows, PgUp/PgDn, Ctrl+PgUp/PgDn, Home/End; horizontally Ctrl+arrows
// page). Every change of Value is broadcast to the owner as
// cmScrollBarChanged (InfoPtr: the bar); a press on the bar first broadcasts
// cmScrollBarClicked.
#include <cstdint>

#include "tv/view.h"

namespace tv {

// Options of TWindow::StandardScrollBar.
inline constexpr uint16_t sbHorizontal     = 0x0000;
inline constexpr uint16_t sbVertical       = 0x0001;
inline constexpr uint16_t sbHandleKeyboard = 0x0002;

// Parts of a bar, as ScrollStep takes them.
enum class TScrollPart { ArrowBack, ArrowForward, PageBack, PageForward, Thumb, None };

// Page area, arrows, thumb: into the window's (or dialog's) 4, 5, 5.
inline constexpr uint8_t cpScrollBar[3] = {4, 5, 5};

class TScrollBar : public TView {
 public:
  explicit TScrollBar(const TRect& bounds);

  void Draw() override;
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;

  // Takes all five at once: Max is raised to Min, Value clamped into
  // Min..Max. Redraws when anything changed and broadcasts when Value did.
  void SetParams(int value, int min, int max, int pgStep, int arStep);
  void SetRange(int min, int max) { SetParams(Value, min, max, PgStep, ArStep); }
  void SetStep(int pgStep, int arStep) { SetParams(Value, Min, Max, pgStep, arStep); }
  void SetValue(int value) { SetParams(value, Min, Max, PgStep, ArStep); }
  // The change of Value that a press on part asks for (0 for the thumb).
  int ScrollStep(TScrollPart part) const;
  // Broadcasts cmScrollBarChanged to the owner.
  virtual void ScrollDraw();

  bool Vertical() const { return Size.X == 1; }
  // Position of the thumb along the bar, counted from the first arrow (0).
  int ThumbPos() const;
  // Which part lies at local point p.
  TScrollPart PartAt(TPoint p) const;

  // The position within Min..Max, and the steps of a press on the page
  // area and on an arrow.
  int Value = 0, Min = 0, Max = 0, PgStep = 1, ArStep = 1;

 private:
  int Length() const { return Vertical() ? Size.Y : Size.X; }
  int Along(TPoint p) const { return Vertical() ? p.Y : p.X; }
  void TrackThumb(TEvent& event);
};

// Shows the bars (either may be nullptr) while view is active and visible,
// hides them otherwise: a list or scroller's bars belong to the active one.
void ShowScrollBars(const TView& view, TScrollBar* hScrollBar, TScrollBar* vScrollBar);

}  // namespace tv
