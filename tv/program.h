#pragma once
// TProgram and TApplication: the top view. The program owns the screen
// buffer, uses the installed screen driver (a headless 80x25 one of its own
// when none is installed), and holds the desktop, the menu bar and the status
// line as subviews.
//
// Event loop: Run executes the program modally. Every modal loop (Run,
// ExecView of a dialog, menus, dragging) reads events through the view chain
// up to the program's virtual GetEvent, so an application that overrides
// GetEvent, PutEvent and Idle feeds every loop. Once per loop turn the
// screen buffer goes to the driver (UpdateScreen). The base GetEvent takes
// a put-back event first, else a mouse event, else a key, else calls Idle and
// waits briefly for input; it hands key presses, and mouse presses whose
// top-most view is the status line, to the status line before returning
// them, so status-line keys act before anything else.
//
// C++ does not dispatch virtual calls to a derived class during a base
// constructor, so the constructor does not call the InitDesktop,
// InitStatusLine and InitMenuBar hooks: InitViews does, once, and Run,
// ExecuteDialog and InsertWindow call it when it has not run yet. A derived
// constructor that needs the views calls InitViews itself.
#include <deque>
#include <memory>

#include "tv/group.h"

namespace tv {

class TDesktop;
class TMenuBar;
class TStatusLine;
class TWindow;
class TDialog;

class TProgram : public TGroup {
 public:
  TProgram();
  ~TProgram() override;

  // Makes desktop, status line and menu bar through the hooks (once).
  void InitViews();
  virtual TDesktop* InitDesktop(TRect r);
  virtual TStatusLine* InitStatusLine(TRect r);
  virtual TMenuBar* InitMenuBar(TRect r);

  void GetEvent(TEvent& event) override;
  void PutEvent(TEvent& event) override;
  // Idle step: status line follows the help context; a changed command set
  // is broadcast (cmCommandSetChanged).
  virtual void Idle();
  void HandleEvent(TEvent& event) override;
  void EventError(TEvent& event) override;
  TPalette GetPalette() const override;

  // Runs until cmQuit.
  virtual void Run();
  // Inserts the window into the desktop if it is valid (moved inside when
  // its top left corner would lie off the desktop); else deletes it.
  // Returns the window or nullptr.
  TWindow* InsertWindow(TWindow* window);
  // Runs the dialog modally in the desktop (data: SetData before, GetData
  // after unless cancelled), deletes it and returns the closing command.
  uint16_t ExecuteDialog(TDialog* dialog, void* data = nullptr);
  // The area Tile and Cascade use: the desktop's extent.
  virtual TRect GetTileRect();

  // Takes a size change of the device, sends the buffer to the driver when
  // it changed and places the cursor of the focused view.
  void FlushScreen();
  bool HasPendingEvents() const { return !Pending_.empty(); }
  TScreenBuffer& Screen() { return Screen_; }
  TScreenDriver& Driver() { return *Driver_; }

  // The program object while it exists (set by its constructor), else
  // nullptr.
  static TProgram* Application;
  TDesktop* Desktop = nullptr;
  TMenuBar* MenuBar = nullptr;
  TStatusLine* StatusLine = nullptr;

 protected:
  // Waits until input arrives or a few milliseconds pass (drivers with an
  // input descriptor only).
  void WaitForInput();

 private:
  void PlaceCursor();
  std::unique_ptr<TScreenDriver> OwnDriver_;
  TScreenDriver* Driver_ = nullptr;
  TScreenBuffer Screen_;
  std::deque<TEvent> Pending_;
  bool ViewsMade_ = false;
  TPoint CursorShownAt_{-1, -1};
  bool CursorShown_ = false;
};

// TApplication adds the standard window commands cmTile and cmCascade.
// (cmCloseAll is left to the application, which decides what it closes.)
class TApplication : public TProgram {
 public:
  void HandleEvent(TEvent& event) override;
  void Tile();
  void Cascade();
};

}  // namespace tv
