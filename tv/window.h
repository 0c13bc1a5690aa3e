#pragma once
// TWindow: a movable, resizable group with a frame, a title and a number
// (Alt-1..9 select it). While selected it enables the window commands its
// flags allow (cmClose, cmZoom, cmResize, cmNext, cmPrev) and handles them:
// cmClose closes it (a modal window answers cmCancel instead), cmZoom toggles
// between its size and the largest, cmResize moves and sizes it by the
// keyboard (arrows, Shift+arrows, Enter, Esc). Tab and Shift-Tab move the
// focus among its subviews.
//
// Scroll bars on the frame (the standard horizontal and vertical ones) come
// from the scroll bar widget: they are subviews inserted over the bottom row
// and right column with gfGrow modes that keep them on the frame.
#include <string>
#include <string_view>

#include "tv/group.h"

namespace tv {

class TFrame;
class TScrollBar;

inline constexpr uint8_t wfMove  = 0x01;
inline constexpr uint8_t wfGrow  = 0x02;
inline constexpr uint8_t wfClose = 0x04;
inline constexpr uint8_t wfZoom  = 0x08;

inline constexpr int wnNoNumber = 0;

enum class TWindowPalette { Blue, Cyan, Gray };

// The smallest window DragView and Zoom allow.
inline constexpr TPoint kMinWinSize{16, 6};

class TWindow : public TGroup {
 public:
  TWindow(const TRect& bounds, std::string_view title, int number);

  // The frame made by the constructor; a subclass may replace it with
  // its own after construction (remove, delete, insert the new one first).
  virtual TFrame* InitFrame(const TRect& bounds);
  // Closes and deletes the window if Valid(cmClose) agrees. Nothing of the
  // window may be used afterwards.
  virtual void Close();
  // Fills the owner (within the size limits), or goes back to ZoomRect
  // when it fills it already.
  virtual void Zoom();
  // The title to show, cut to maxSize characters.
  virtual std::string_view GetTitle(int maxSize) const;
  // Moves (dmDragMove) or sizes (dmDragGrow) the window within its owner,
  // by the mouse or the keyboard (DragView).
  void DragWindow(TEvent& event, uint8_t mode);
  // Makes one of the standard scroll bars on the frame (sbVertical or
  // sbHorizontal, plus sbHandleKeyboard), inserts it and returns it.
  // Defined with the scroll bar.
  TScrollBar* StandardScrollBar(uint16_t options);

  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;
  void SizeLimits(TPoint& min, TPoint& max) override;
  // Moves the window inside its owner (see CalcBounds) when its top left
  // corner lies outside it, so it can be reached; else leaves it.
  void KeepReachable();
  // Grown or squeezed with its owner, and then moved inside it where it
  // fits (else to its top left corner), so its title bar stays on screen.
  void CalcBounds(TRect& bounds, TPoint delta) override;

  uint8_t Flags = wfMove | wfGrow | wfClose | wfZoom;
  TRect ZoomRect;  // the bounds before the last zoom
  int Number;      // 1..9: shown in the frame, Alt+digit selects it; wnNoNumber for none
  TWindowPalette Palette = TWindowPalette::Blue;
  TFrame* Frame = nullptr;
  std::string Title;
};

}  // namespace tv
