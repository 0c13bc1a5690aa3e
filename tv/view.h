#pragma once
// TView: the base of everything shown on the screen. A view has bounds in
// its owner's coordinates, state flags, options, a grow mode, an event mask,
// a cursor and a palette. It draws itself into the program's screen buffer
// through WriteBuf/WriteLine, which clip against its owners and against the
// views in front of it, so a view can redraw itself at any time.
//
// Views belong to the UI context. Code elsewhere (a kernel process) that
// changes or draws a view must hold the kernel's switch lock meanwhile.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tv/command_set.h"
#include "tv/commands.h"
#include "tv/draw_buffer.h"
#include "tv/platform/event.h"
#include "tv/palette.h"
#include "tv/platform/point.h"
#include "tv/platform/screen.h"
#include "tv/view_flags.h"

namespace tv {

class TGroup;

// The shadow of a view with sfShadow (windows, dialogs, drop-down menus):
// kShadowSize.X columns down its right side from its second row and
// kShadowSize.Y rows below it from its third column. What lies beneath,
// inside the owner, shows its characters in kShadowAttr.
inline constexpr TPoint kShadowSize{2, 1};
inline constexpr uint8_t kShadowAttr = 0x08;

class TView {
 public:
  explicit TView(const TRect& bounds);
  // Removes the view from its owner if it still has one.
  virtual ~TView();
  TView(const TView&) = delete;
  TView& operator=(const TView&) = delete;

  // --- Geometry ----------------------------------------------------------
  TRect GetBounds() const;
  TRect GetExtent() const { return TRect(0, 0, Size.X, Size.Y); }
  // Sets the bounds without drawing.
  void SetBounds(const TRect& bounds);
  // Takes new bounds and redraws; groups also move and size their subviews.
  virtual void ChangeBounds(const TRect& bounds);
  // New bounds for an owner whose size changed by delta, by GrowMode. The
  // sides move from the bounds the view was last given (or grew to)
  // before they were fitted to its size limits, so a view squeezed by a
  // small owner gets its size back when the owner grows again. Relative
  // sides (gfGrowRel) scale from the owner size at which the view was last
  // placed, in each direction where the view fitted that owner; where it
  // did not, they stay.
  virtual void CalcBounds(TRect& bounds, TPoint delta);
  // Smallest and largest size the view may take (dragging, zooming).
  virtual void SizeLimits(TPoint& min, TPoint& max);
  // Cuts the size of bounds (its A corner stays) to SizeLimits; when the
  // owner is smaller than the smallest size, the smallest size wins.
  void FitSizeLimits(TRect& bounds);
  // Moves and sizes within SizeLimits and redraws what changed; the bounds
  // asked for are those the view grows back to (CalcBounds).
  void Locate(TRect bounds);
  void MoveTo(int x, int y);
  void GrowTo(int x, int y);
  TPoint MakeGlobal(TPoint local) const;
  TPoint MakeLocal(TPoint global) const;
  bool MouseInView(TPoint global) const;
  // Moves or sizes the view by the mouse (event is the mouse press) or by
  // the keyboard (any other event): arrows move, Shift+arrows size, Enter
  // ends, Esc puts the view back. The view stays within limits (owner
  // coordinates) on the sides that mode's dmLimit* bits name.
  void DragView(TEvent& event, uint8_t mode, TRect limits, TPoint minSize, TPoint maxSize);

  // This view as a group, or nullptr: the cursor's walk down the focus
  // chain asks it on every pass of the event loop, where a dynamic_cast
  // would cost more than everything else the idle pass does.
  virtual TGroup* AsGroup() { return nullptr; }

  // --- Drawing -----------------------------------------------------------
  virtual void Draw();
  // Draws the view if it can be seen.
  void DrawView();
  // True when the view and all its owners are visible up to the program.
  bool Exposed() const;
  // Writes w*h cells (rows of w) at (x, y), clipped.
  void WriteBuf(int x, int y, int w, int h, const TCell* cells);
  // Writes the same row of w cells on h rows from (x, y), clipped; a row
  // wider than the buffer is cut at its end.
  void WriteLine(int x, int y, int w, int h, const TDrawBuffer& b) {
    w = std::min(w, TDrawBuffer::kMaxWidth);
    for (int i = 0; i < h; ++i) WriteBuf(x, y + i, w, 1, b.Data());
  }
  void WriteChar(int x, int y, uint8_t c, uint8_t colorIndex, int count);
  void WriteStr(int x, int y, std::string_view text, uint8_t colorIndex);

  // --- Cursor --------------------------------------------------------------
  void SetCursor(int x, int y) { Cursor = TPoint{short(x), short(y)}; }
  void ShowCursor() { SetState(sfCursorVis, true); }
  void HideCursor() { SetState(sfCursorVis, false); }
  void NormalCursor() { SetState(sfCursorIns, false); }
  void BlockCursor() { SetState(sfCursorIns, true); }

  // --- Colours -----------------------------------------------------------
  // The view's palette; empty passes indices through to the owner.
  virtual TPalette GetPalette() const;
  // The attribute of one of the view's colour indices, through the
  // palettes of the view and its owners down to the application's.
  uint8_t MapColor(uint8_t index) const;
  // Two indices at once (low and high byte), for MoveCStr.
  uint16_t GetColor(uint16_t indices) const;

  // --- State ---------------------------------------------------------------
  virtual void SetState(uint16_t state, bool enable);
  bool GetState(uint16_t state) const { return (State & state) == state; }
  void Show() { if (!(State & sfVisible)) SetState(sfVisible, true); }
  void Hide() { if (State & sfVisible) SetState(sfVisible, false); }
  // Makes the view its owner's current view (front-most first when it has
  // ofTopSelect).
  void Select();
  // Selects the view and its owners up to the top, so it gets the focus.
  bool Focus();
  // Brings the view to the front of its owner, or puts it just in front of
  // target (which must share the owner), redrawing what changed.
  void MakeFirst();
  void PutInFrontOf(TView* target);

  // --- Events and modality ----------------------------------------------
  // Mouse presses select a selectable view (ofFirstClick: the press goes on
  // to be handled too).
  virtual void HandleEvent(TEvent& event);
  // The next event; a view asks its owner, so every loop in the framework
  // ends at the program's GetEvent.
  virtual void GetEvent(TEvent& event);
  virtual void PutEvent(TEvent& event);
  // Puts an event of class what (evCommand by default) with command and info.
  void PutCommand(uint16_t command, void* info = nullptr, uint16_t what = evCommand);
  void ClearEvent(TEvent& event) const;
  // Reads events until one of the classes in mask or a mouse release;
  // false on the release. Message events read meanwhile go to stash.
  bool MouseEvent(TEvent& event, uint16_t mask, class TEventStash& stash);
  // Modal run of the view; views that are not groups return cmCancel.
  virtual uint16_t Execute();
  // Ends the innermost modal view with command.
  virtual void EndModal(uint16_t command);
  // Whether the view agrees to command (cmValid, cmClose, cmQuit...).
  virtual bool Valid(uint16_t command);
  virtual uint16_t GetHelpCtx();
  // The innermost modal view.
  TView* TopView();

  // Data exchange with dialogs (ExecuteDialog); nothing by default.
  virtual size_t DataSize();
  virtual void GetData(void* rec);
  virtual void SetData(const void* rec);

  // --- Commands (one set for the whole program) ---------------------------
  static bool CommandEnabled(uint16_t command);
  static void EnableCommand(uint16_t command);
  static void DisableCommand(uint16_t command);
  static void EnableCommands(const TCommandSet& commands);
  static void DisableCommands(const TCommandSet& commands);
  static TCommandSet GetCommands();
  // All commands enabled but the window commands, which windows enable while
  // they are selected; a new program starts with this set.
  static TCommandSet InitialCommands();
  static void SetCommands(const TCommandSet& commands);
  // Set whenever the set changes; the program's Idle broadcasts
  // cmCommandSetChanged and clears it.
  static bool CommandSetChanged;

  // --- Fields --------------------------------------------------------------
  TGroup* Owner = nullptr;
  TPoint Origin{}, Size{}, Cursor{};
  uint8_t GrowMode = 0;
  uint8_t DragMode = dmLimitLoY;
  uint16_t HelpCtx = hcNoContext;
  uint16_t State = sfVisible;
  uint16_t Options = 0;
  uint16_t EventMask = evMouseDown | evKeyDown | evCommand;

  // The innermost modal view while ExecView runs one (else the walk up the
  // owners for sfModal decides).
  static TView* TheTopView;
  // Where the top view draws: set by the program for itself.
  static TView* ScreenRoot;
  static TScreenBuffer* ScreenBuffer;
  // Set by every write to the screen buffer; cleared by the program when it
  // sends the buffer to the driver.
  static bool ScreenChanged;

 private:
  // The bounds as placed or grown, before fitting, and the owner's size
  // they were placed in (see CalcBounds); Layout is known once the view has
  // an owner. SetBounds records them unless they come from CalcBounds.
  TRect Layout_{};
  TPoint LayoutIn_{};
  bool LayoutKnown_ = false;
  bool FromCalcBounds_ = false;
};

// Sends the screen buffer to the driver if it changed (the program does
// this; a no-op without a program). Every modal and tracking loop calls it
// once per turn, before it waits for the next event.
void UpdateScreen();

// Removes the view from its owner and deletes it.
void Destroy(TView* view);

// Sends an event of class what with command and info to receiver and returns
// the InfoPtr of the event if a view handled (cleared) it, else nullptr.
// A handler that clears an event with ClearEvent leaves itself in InfoPtr.
void* Message(TView* receiver, uint16_t what, uint16_t command, void* info);

// Keeps the commands, broadcasts and application event classes that a
// tracking loop (menu, drag, button press) reads but does not use, and puts
// them back into the program's queue when the loop ends, so none is lost.
class TEventStash {
 public:
  explicit TEventStash(TView* view) : View_(view) {}
  ~TEventStash();
  TEventStash(const TEventStash&) = delete;
  TEventStash& operator=(const TEventStash&) = delete;
  // Keeps event if it is a message class; true when it was kept.
  bool Keep(const TEvent& event);

 private:
  TView* View_;
  std::vector<TEvent> Kept_;
};

}  // namespace tv
