/*
 * Joins the view tree to a screen driver and a queue of put-back events. The constructor publishes
 * the program and its buffer through globals, and the destructor withdraws them if they still
 * point here. Events enter through GetEvent, where the status line may change them, and
 * HandleEvent then acts on what the subviews leave. Output goes the other way: FlushScreen hands
 * Screen_ to the driver when ScreenChanged is set, then places the cursor. Desktop, StatusLine and
 * MenuBar stay null until InitViews has run, and a hook may leave one null for good, so code that
 * uses them checks first.
 */
#include "tv/program.h"

#include <poll.h>

#include <cstdint>

#include "tv/desktop.h"
#include "tv/dialog.h"
#include "tv/platform/headless_driver.h"
#include "tv/platform/input.h"
#include "tv/platform/keys.h"
#include "tv/menu_view.h"
#include "tv/status_line.h"
#include "tv/window.h"

namespace tv {

TProgram* TProgram::Application = nullptr;

void UpdateScreen() {
  if (TProgram::Application != nullptr) TProgram::Application->FlushScreen();
}

TProgram::TProgram() : TGroup(TRect(0, 0, 0, 0)) {
  Application = this;
  Driver_ = InstalledScreenDriver();
  if (Driver_ == nullptr) {
    OwnDriver_ = std::make_unique<THeadlessDriver>();
    Driver_ = OwnDriver_.get();
    SetScreenDriver(Driver_);
  }
  // Drops a resize that is already pending, since the size is read right after; otherwise the
  // first FlushScreen would take it and lay everything out again.
  Driver_->TakeResize();
  Screen_.Resize(Driver_->Width(), Driver_->Height());
  SetBounds(TRect(0, 0, Driver_->Width(), Driver_->Height()));
  State = sfVisible | sfSelected | sfFocused | sfModal | sfExposed;
  Options = 0;
  ScreenRoot = this;
  ScreenBuffer = &Screen_;
  ScreenChanged = true;
  SetCommands(InitialCommands());
}

TProgram::~TProgram() {
  // The windows go while the program still exists: their destructors may
  // use it.
  DestroySubviews();
  Desktop = nullptr;
  MenuBar = nullptr;
  StatusLine = nullptr;
  if (ScreenRoot == this) {
    ScreenRoot = nullptr;
    ScreenBuffer = nullptr;
  }
  // OwnDriver_ is freed after this body ends, so it is uninstalled first, and only if nobody has
  // installed another driver since.
  if (OwnDriver_ != nullptr && InstalledScreenDriver() == OwnDriver_.get()) SetScreenDriver(nullptr);
  if (Application == this) Application = nullptr;
}

void TProgram::InitViews() {
  if (ViewsMade_) return;
  // Set before the hooks run, so that a hook that calls InitViews again does not make a second set
  // of views.
  ViewsMade_ = true;
  if ((Desktop = InitDesktop(GetExtent())) != nullptr) Insert(Desktop);
  if ((StatusLine = InitStatusLine(GetExtent())) != nullptr) Insert(StatusLine);
  if ((MenuBar = InitMenuBar(GetExtent())) != nullptr) Insert(MenuBar);
}

TDesktop* TProgram::InitDesktop(TRect r) {
  // B is exclusive: with 25 rows the desktop gets A.Y = 1 and B.Y = 24, which is rows 1 to 23,
  // leaving row 0 to the menu bar and row 24 to the status line.
  ++r.A.Y;
  --r.B.Y;
  return new TDesktop(r);
}

TStatusLine* TProgram::InitStatusLine(TRect r) {
  r.A.Y = short(r.B.Y - 1);
  return new TStatusLine(r, {StandardStatusDef()});
}

TMenuBar* TProgram::InitMenuBar(TRect r) {
  r.B.Y = short(r.A.Y + 1);
  return new TMenuBar(r, TMenu{});
}

void TProgram::GetEvent(TEvent& event) {
  // Put-back events come out in the order they went in, and pass the status line check below like
  // fresh ones.
  if (!Pending_.empty()) {
    event = Pending_.front();
    Pending_.pop_front();
  } else if (!GetMouseEvent(event) && !GetKeyEvent(event)) {
    event.What = evNothing;
    Idle();
    WaitForInput();
  }
  if (StatusLine == nullptr) return;
  bool toStatusLine = event.What == evKeyDown;
  if (event.What == evMouseDown) {
    // Higher indexes lie in front, so the first visible view found under the mouse is the one that
    // was hit. A view covering the status line keeps the press from it.
    for (int i = Count() - 1; i >= 0; --i) {
      TView* v = At(i);
      if ((v->State & sfVisible) && v->MouseInView(event.Mouse.Where)) {
        toStatusLine = v == StatusLine;
        break;
      }
    }
  }
  if (toStatusLine) StatusLine->HandleEvent(event);
}

void TProgram::PutEvent(TEvent& event) { Pending_.push_back(event); }

void TProgram::WaitForInput() {
  int fd = Driver_->InputFd();
  // Without a descriptor there is nothing to wait on, so GetEvent returns at once.
  if (fd < 0) return;
  // While a button is held the mouse service has repeat events to give.
  int timeoutMs = MouseButtonsHeld() != 0 ? 10 : 20;
  pollfd p{fd, POLLIN, 0};
  poll(&p, 1, timeoutMs);  // an interrupted wait just ends early
}

void TProgram::Idle() {
  if (StatusLine != nullptr) StatusLine->Update();
  if (CommandSetChanged) {
    // Cleared before the broadcast, so that a change made by a receiver sets it again and is
    // announced on the next idle step.
    CommandSetChanged = false;
    Message(this, evBroadcast, cmCommandSetChanged, nullptr);
  }
}

void TProgram::HandleEvent(TEvent& event) {
  if (event.What == evKeyDown) {
    char c = GetAltChar(event.KeyDown.KeyCode);
    if (c >= '1' && c <= '9' && Desktop != nullptr) {
      // The window number travels in the pointer itself: Alt-3 sends the value 3, not an address.
      // A null reply means nobody took it, and the key then goes on to the subviews.
      if (Message(Desktop, evBroadcast, cmSelectWindowNum,
                  reinterpret_cast<void*>(intptr_t(c - '0'))) != nullptr)
        ClearEvent(event);
    }
  }
  TGroup::HandleEvent(event);
  // Tested after the subviews have seen the event, so one of them can clear cmQuit and keep the
  // program running.
  if (event.What == evCommand && event.Message.Command == cmQuit) {
    EndModal(cmQuit);
    ClearEvent(event);
  }
}

void TProgram::EventError(TEvent&) {}

TPalette TProgram::GetPalette() const { return cpAppColor; }

void TProgram::Run() {
  InitViews();
  DrawView();
  Execute();
}

TWindow* TProgram::InsertWindow(TWindow* window) {
  InitViews();
  if (window == nullptr) return nullptr;
  // The window is owned from here on: on a null return it has been deleted and the caller must not
  // touch it.
  if (Desktop == nullptr || !window->Valid(cmValid)) {
    delete window;
    return nullptr;
  }
  Desktop->Insert(window);
  // Placed for a larger screen, it would be out of reach on this one.
  window->KeepReachable();
  return window;
}

uint16_t TProgram::ExecuteDialog(TDialog* dialog, void* data) {
  InitViews();
  if (dialog == nullptr) return cmCancel;
  if (Desktop == nullptr || !dialog->Valid(cmValid)) {
    delete dialog;
    return cmCancel;
  }
  if (data != nullptr) dialog->SetData(data);
  uint16_t result = Desktop->ExecView(dialog);
  // Must come before Destroy, as the values are read from the dialog's own controls. After
  // cmCancel the caller's data stays as it was.
  if (result != cmCancel && data != nullptr) dialog->GetData(data);
  Destroy(dialog);
  return result;
}

TRect TProgram::GetTileRect() { return Desktop != nullptr ? Desktop->GetExtent() : GetExtent(); }

void TProgram::FlushScreen() {
  if (Driver_->TakeResize()) {
    // The buffer takes the new size before the views do, because they draw into it.
    Screen_.Resize(Driver_->Width(), Driver_->Height());
    ChangeBounds(TRect(0, 0, Driver_->Width(), Driver_->Height()));
    DrawView();
    // What the terminal shows is unknown now: sent whole even when every
    // cell of the buffer came out as it was.
    ScreenChanged = true;
  }
  if (ScreenChanged) {
    ScreenChanged = false;
    Driver_->Flush(Screen_);
  }
  PlaceCursor();
}

// The cursor shows where the focused view wants it when that view shows a
// cursor and the cell is not covered by any view in front.
void TProgram::PlaceCursor() {
  TView* focused = this;
  // Follows Current down to the innermost view, stopping at a group that has none.
  while (TGroup* g = focused->AsGroup()) {
    if (g->Current == nullptr) break;
    focused = g->Current;
  }
  bool show = (focused->State & sfCursorVis) && focused->Exposed();
  TPoint p = focused->Cursor;
  for (const TView* v = focused; show && v->Owner != nullptr; v = v->Owner) {
    if (!v->GetExtent().Contains(p)) show = false;
    // Turns p from v's coordinates into its owner's. A cursor at (2, 1) in a view at (5, 3) is (7,
    // 4) in the window; with the window at (10, 4) it becomes (17, 8) one level up. The siblings
    // in front are tested in those same owner coordinates.
    p = TPoint{short(p.X + v->Origin.X), short(p.Y + v->Origin.Y)};
    const TGroup* g = v->Owner;
    for (int k = g->IndexOf(v) + 1; show && k < g->Count(); ++k) {
      const TView* front = g->At(k);
      if ((front->State & sfVisible) && front->GetBounds().Contains(p)) show = false;
    }
  }
  if (show && !GetExtent().Contains(p)) show = false;
  // A hidden cursor has one fixed position, so its moves do not reach the driver.
  if (!show) p = TPoint{0, 0};
  // CursorShownAt_ starts at (-1, -1), which no outcome here equals on the first call, so the
  // driver is told at least once.
  if (show == CursorShown_ && p == CursorShownAt_) return;
  CursorShown_ = show;
  CursorShownAt_ = p;
  Driver_->SetCursor(p, show);
}

void TApplication::HandleEvent(TEvent& event) {
  TProgram::HandleEvent(event);
  // A command the base class has handled was cleared there and stops here.
  if (event.What != evCommand) return;
  switch (event.Message.Command) {
    case cmTile:
      Tile();
      ClearEvent(event);
      break;
    case cmCascade:
      Cascade();
      ClearEvent(event);
      break;
    default:
      break;
  }
}

void TApplication::Tile() {
  if (Desktop != nullptr) Desktop->Tile(GetTileRect());
}

void TApplication::Cascade() {
  if (Desktop != nullptr) Desktop->Cascade(GetTileRect());
}

}  // namespace tv
