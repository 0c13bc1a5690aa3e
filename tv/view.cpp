/*
 * Gives a view its default geometry, drawing, colours, state, events and modal behaviour, most of
 * it by climbing the chain of owners. Cells written by a view go through Expose, which moves them
 * into the owner's coordinates, while ExposeInGroup cuts them against the subviews in front, until
 * the rest reaches the screen buffer. Resizing takes two steps: CalcBounds works out bounds and
 * the next SetBounds applies them without recording them as a new placement. Writing cells only
 * marks ScreenChanged; the tracking loops call UpdateScreen before they read an event.
 */
#include "tv/view.h"

#include <algorithm>
#include <climits>

#include "tv/group.h"

namespace tv {

TView* TView::TheTopView = nullptr;
TView* TView::ScreenRoot = nullptr;
TScreenBuffer* TView::ScreenBuffer = nullptr;
bool TView::ScreenChanged = false;
bool TView::CommandSetChanged = false;

namespace {

// Built at the first call, so code that runs during static initialisation finds a filled set too.
TCommandSet& Commands() {
  static TCommandSet set = TView::InitialCommands();
  return set;
}

void ExposeInGroup(const TGroup* group, int firstInFront, int y, int x1, int x2, const TCell* row, int rowX,
                   bool shadowed);

// Puts the cells of row y between columns x1 and x2 (coordinates of view)
// wherever view is seen; row[i] belongs to column rowX + i. Shadowed: the
// span lies in the shadow of a view in front, and shows its characters in
// the shadow's attribute.
void Expose(const TView* view, int y, int x1, int x2, const TCell* row, int rowX, bool shadowed = false) {
  if (!(view->State & sfVisible) || y < 0 || y >= view->Size.Y) return;
  // Clipping moves x1 and x2 but leaves rowX alone, so row[x - rowX] still finds the right cell: a
  // row written at column -3 begins to show with row[3] at column 0.
  x1 = std::max(x1, 0);
  x2 = std::min(x2, int(view->Size.X));
  if (x1 >= x2) return;
  const TGroup* owner = view->Owner;
  if (owner == nullptr) {
    TScreenBuffer* screen = TView::ScreenBuffer;
    // A tree of views that does not hang from ScreenRoot has nowhere to draw, so its cells are
    // dropped.
    if (view != TView::ScreenRoot || screen == nullptr) return;
    int sy = y + view->Origin.Y;
    if (sy < 0 || sy >= screen->Height()) return;
    // Only a cell that now differs marks the screen for the next flush: a
    // redraw that puts back what is shown costs no flush at all.
    bool changed = false;
    for (int x = x1; x < x2; ++x) {
      int sx = x + view->Origin.X;
      if (sx < 0 || sx >= screen->Width()) continue;
      TCell& cell = screen->At(sx, sy);
      TCell next = row[x - rowX];
      if (shadowed) next.Attr = kShadowAttr;
      if (cell == next) continue;
      cell = next;
      changed = true;
    }
    if (changed) TView::ScreenChanged = true;
    return;
  }
  // A locked owner drops the span and does not queue it; the cells stay off the screen until
  // something draws them again.
  if (owner->LockDepth > 0) return;
  int dx = view->Origin.X, dy = view->Origin.Y;
  // A higher index lies further in front, so the search starts just past view. rowX shifts
  // together with the columns, which keeps x - rowX the same.
  ExposeInGroup(owner, owner->IndexOf(view) + 1, y + dy, x1 + dx, x2 + dx, row, rowX + dx, shadowed);
}

// Same, in group's coordinates, for a span that the subviews of group from
// index firstInFront on may cover, or darken with their shadows: a view
// with sfShadow casts one kShadowSize.X columns wide down its right side
// from its second row, and one row below it from its third column, both
// ending kShadowSize past its corner.
void ExposeInGroup(const TGroup* group, int firstInFront, int y, int x1, int x2, const TCell* row, int rowX,
                   bool shadowed) {
  for (int k = firstInFront; k < group->Count(); ++k) {
    const TView* front = group->At(k);
    if (!(front->State & sfVisible)) continue;
    const int top = front->Origin.Y, left = front->Origin.X;
    const int bottom = top + front->Size.Y, right = left + front->Size.X;
    // The view's cells and its shadow's on row y, each [from, to).
    int viewFrom = 0, viewTo = 0, shadeFrom = 0, shadeTo = 0;
    if (y >= top && y < bottom) {
      viewFrom = left;
      viewTo = right;
    }
    // For a view at column 5, row 2, 10 wide and 4 high, right is 15 and bottom is 6: rows 3 to 5
    // are shaded in columns 15 and 16, row 6 in columns 7 to 16.
    if (front->State & sfShadow) {
      if (y > top && y < bottom) {
        shadeFrom = right;
        shadeTo = right + kShadowSize.X;
      } else if (y >= bottom && y < bottom + kShadowSize.Y) {
        shadeFrom = left + kShadowSize.X;
        shadeTo = right + kShadowSize.X;
      }
    }
    const bool hidden = viewFrom < viewTo && x1 < viewTo && x2 > viewFrom;
    const bool shaded = shadeFrom < shadeTo && x1 < shadeTo && x2 > shadeFrom;
    if (!hidden && !shaded) continue;
    // The span in pieces at those edges: a piece under the view is not
    // seen, one under the shadow goes on darkened. Where a row has both,
    // the shadow begins at the view's right edge.
    const auto on = [&](int from, int to, bool dark) {
      from = std::max(from, x1);
      to = std::min(to, x2);
      // Empty pieces end here. The or keeps a span dark once one shadow has fallen on it, so two
      // overlapping shadows look like one.
      if (from < to) ExposeInGroup(group, k + 1, y, from, to, row, rowX, shadowed || dark);
    };
    // With that same view and a span over columns 0 to 19 on row 3, columns 0 to 4 go on as they
    // are, 5 to 14 are dropped, 15 and 16 go on darkened and 17 to 19 go on as they are.
    if (hidden) {
      on(x1, viewFrom, false);
      if (shaded) on(shadeFrom, shadeTo, true);
      on(shaded ? shadeTo : viewTo, x2, false);
    } else {
      on(x1, shadeFrom, false);
      on(shadeFrom, shadeTo, true);
      on(shadeTo, x2, false);
    }
    // The pieces have already passed the remaining subviews; going on with the loop would write
    // the uncut span over them.
    return;
  }
  // Nothing in front touches the span any more, so it goes up as part of the group itself, to be
  // clipped to the group's size and to whatever covers the group.
  Expose(group, y, x1, x2, row, rowX, shadowed);
}

}  // namespace

TView::TView(const TRect& bounds) { SetBounds(bounds); }

TView::~TView() {
  if (Owner != nullptr) Owner->Remove(this);
  // TheTopView does not own its view, so it must be cleared before the pointer goes stale.
  if (TheTopView == this) TheTopView = nullptr;
}

TRect TView::GetBounds() const {
  return TRect(Origin.X, Origin.Y, Origin.X + Size.X, Origin.Y + Size.Y);
}

void TView::SetBounds(const TRect& bounds) {
  Origin = bounds.A;
  Size = TPoint{short(bounds.B.X - bounds.A.X), short(bounds.B.Y - bounds.A.Y)};
  // The flag holds for one call. Bounds from CalcBounds may have been cut to the size limits, and
  // recording them would make that cut permanent.
  if (FromCalcBounds_) {
    FromCalcBounds_ = false;
    return;
  }
  Layout_ = bounds;
  // Without an owner there is no size to relate the bounds to, so the layout stays unknown and
  // CalcBounds fills it in when first called.
  LayoutIn_ = Owner != nullptr ? Owner->Size : TPoint{};
  LayoutKnown_ = Owner != nullptr;
}

void TView::ChangeBounds(const TRect& bounds) {
  SetBounds(bounds);
  DrawView();
}

void TView::CalcBounds(TRect& bounds, TPoint delta) {
  const TPoint now = Owner != nullptr ? Owner->Size : TPoint{};
  if (!LayoutKnown_) {
    Layout_ = GetBounds();
    // The owner must already have its new size when this runs. Taking delta off gives the size the
    // present bounds belong to: an owner grown from 80 to 100 passes 20, and 100 - 20 is 80.
    LayoutIn_ = TPoint{short(now.X - delta.X), short(now.Y - delta.Y)};
    LayoutKnown_ = true;
  }
  if (GrowMode & gfGrowRel) {
    // Scaled afresh from where the view was placed each time, so rounding
    // and squeezing never add up.
    bounds = Layout_;
    // Adding half of from rounds to the nearest cell: side 10 scaled from 80 to 100 gives (1000 +
    // 40) / 80 = 13, for an exact 12.5. Layout_ keeps the 10, so a return to 80 gives 10 again.
    auto scale = [](short& side, int to, int from) {
      side = short((side * to + from / 2) / from);
    };
    // The test for a positive size also keeps scale from dividing by zero.
    const bool alongX = LayoutIn_.X > 0 && Layout_.B.X - Layout_.A.X <= LayoutIn_.X;
    const bool alongY = LayoutIn_.Y > 0 && Layout_.B.Y - Layout_.A.Y <= LayoutIn_.Y;
    if (alongX && (GrowMode & gfGrowLoX)) scale(bounds.A.X, now.X, LayoutIn_.X);
    if (alongX && (GrowMode & gfGrowHiX)) scale(bounds.B.X, now.X, LayoutIn_.X);
    if (alongY && (GrowMode & gfGrowLoY)) scale(bounds.A.Y, now.Y, LayoutIn_.Y);
    if (alongY && (GrowMode & gfGrowHiY)) scale(bounds.B.Y, now.Y, LayoutIn_.Y);
  } else {
    // Deltas add up in Layout_ unfitted, even to a negative size. A view from 0 to 40 with
    // gfGrowHiX and a delta of -50 gets a right side of -10; only the copy in bounds is fitted,
    // and a later delta of 50 brings back 40.
    if (GrowMode & gfGrowLoX) Layout_.A.X = short(Layout_.A.X + delta.X);
    if (GrowMode & gfGrowHiX) Layout_.B.X = short(Layout_.B.X + delta.X);
    if (GrowMode & gfGrowLoY) Layout_.A.Y = short(Layout_.A.Y + delta.Y);
    if (GrowMode & gfGrowHiY) Layout_.B.Y = short(Layout_.B.Y + delta.Y);
    LayoutIn_ = now;
    bounds = Layout_;
  }
  FitSizeLimits(bounds);
  // The result has to be passed to SetBounds next, or the following ordinary placement is taken
  // for a derived one and goes unrecorded.
  FromCalcBounds_ = true;
}

void TView::FitSizeLimits(TRect& bounds) {
  TPoint min, max;
  SizeLimits(min, max);
  // std::clamp needs a low bound that is not above the high one, so max is raised to min first.
  max.X = std::max(max.X, min.X);
  max.Y = std::max(max.Y, min.Y);
  bounds.B.X = short(bounds.A.X + std::clamp(bounds.B.X - bounds.A.X, int(min.X), int(max.X)));
  bounds.B.Y = short(bounds.A.Y + std::clamp(bounds.B.Y - bounds.A.Y, int(min.Y), int(max.Y)));
}

void TView::SizeLimits(TPoint& min, TPoint& max) {
  min = TPoint{0, 0};
  max = Owner ? Owner->Size : TPoint{SHRT_MAX, SHRT_MAX};
}

void TView::Locate(TRect bounds) {
  const TRect wanted = bounds;
  FitSizeLimits(bounds);
  if (bounds != GetBounds()) {
    ChangeBounds(bounds);
    // ChangeBounds draws the view at its new place only; the owner draws as well to restore what
    // the old place covered.
    if (Owner != nullptr && (State & sfVisible)) Owner->DrawView();
  }
  // What was asked for, not what the owner's size allowed, is what the
  // view grows back to.
  if (Owner != nullptr) {
    // Replaces the fitted bounds that SetBounds has just recorded, and runs even when the view did
    // not move.
    Layout_ = wanted;
    LayoutIn_ = Owner->Size;
    LayoutKnown_ = true;
  }
}

void TView::MoveTo(int x, int y) { Locate(TRect(x, y, x + Size.X, y + Size.Y)); }

void TView::GrowTo(int x, int y) {
  Locate(TRect(Origin.X, Origin.Y, Origin.X + x, Origin.Y + y));
}

TPoint TView::MakeGlobal(TPoint p) const {
  for (const TView* v = this; v != nullptr; v = v->Owner) {
    p.X = short(p.X + v->Origin.X);
    p.Y = short(p.Y + v->Origin.Y);
  }
  return p;
}

TPoint TView::MakeLocal(TPoint p) const {
  // The global position of the view's own corner is the whole shift between the two systems, so
  // one subtraction reverses the climb in MakeGlobal.
  TPoint origin = MakeGlobal(TPoint{0, 0});
  return TPoint{short(p.X - origin.X), short(p.Y - origin.Y)};
}

bool TView::MouseInView(TPoint global) const { return GetExtent().Contains(MakeLocal(global)); }

void TView::DragView(TEvent& event, uint8_t mode, TRect limits, TPoint minSize,
                     TPoint maxSize) {
  // Puts the view at p with size s, keeping it within the limits.
  auto place = [&](TPoint p, TPoint s) {
    s.X = short(std::clamp(int(s.X), int(minSize.X), std::max(int(minSize.X), int(maxSize.X))));
    s.Y = short(std::clamp(int(s.Y), int(minSize.Y), std::max(int(minSize.Y), int(maxSize.Y))));
    // At least one column and row stay inside the limits whatever the mode.
    p.X = short(std::min(std::max(int(p.X), limits.A.X - s.X + 1), limits.B.X - 1));
    p.Y = short(std::min(std::max(int(p.Y), limits.A.Y - s.Y + 1), limits.B.Y - 1));
    if (mode & dmLimitLoX) p.X = std::max(p.X, limits.A.X);
    if (mode & dmLimitLoY) p.Y = std::max(p.Y, limits.A.Y);
    // The high limits come after the low ones and win when the view is larger than the limits:
    // size 30 within 0 to 20 ends at position -10, with the near side outside.
    if (mode & dmLimitHiX) p.X = short(std::min(int(p.X), limits.B.X - s.X));
    if (mode & dmLimitHiY) p.Y = short(std::min(int(p.Y), limits.B.Y - s.Y));
    Locate(TRect(p.X, p.Y, p.X + s.X, p.Y + s.Y));
  };
  SetState(sfDragging, true);
  // Events are held until this function returns, after sfDragging is cleared. Put back inside the
  // loop, they could be read again by the very next GetEvent.
  TEventStash stash(this);
  if (event.What == evMouseDown) {
    TPoint where = event.Mouse.Where;
    if (mode & dmDragMove) {
      // Keeps the grabbed cell under the pointer and absorbs the shift between global and owner
      // coordinates: a view at 10 pressed at 13 gives -3, and a pointer at 20 then puts it at 17.
      TPoint offset{short(Origin.X - where.X), short(Origin.Y - where.Y)};
      do {
        where = event.Mouse.Where;
        place(TPoint{short(where.X + offset.X), short(where.Y + offset.Y)}, Size);
      } while (MouseEvent(event, evMouseMove, stash));
    } else if (mode & dmDragGrow) {
      TPoint offset{short(Size.X - where.X), short(Size.Y - where.Y)};
      do {
        where = event.Mouse.Where;
        place(Origin, TPoint{short(where.X + offset.X), short(where.Y + offset.Y)});
      } while (MouseEvent(event, evMouseMove, stash));
    }
  } else {
    TRect saved = GetBounds();
    for (bool done = false; !done;) {
      UpdateScreen();
      GetEvent(event);
      if (event.What != evKeyDown) {
        // Keep takes message classes only, so mouse events read during a keyboard drag are
        // dropped.
        stash.Keep(event);
        continue;
      }
      TPoint p = Origin, s = Size;
      // With both modes allowed, Shift chooses sizing and plain arrows move; with dmDragGrow
      // alone, plain arrows size.
      bool grow = (mode & dmDragGrow) && ((event.KeyDown.Shift & kbShiftState) || !(mode & dmDragMove));
      bool move = (mode & dmDragMove) && !grow;
      switch (event.KeyDown.KeyCode) {
        case kbLeft: if (grow) --s.X; else if (move) --p.X; break;
        case kbRight: if (grow) ++s.X; else if (move) ++p.X; break;
        case kbUp: if (grow) --s.Y; else if (move) --p.Y; break;
        case kbDown: if (grow) ++s.Y; else if (move) ++p.Y; break;
        case kbHome: if (move) p.X = limits.A.X; break;
        case kbEnd: if (move) p.X = short(limits.B.X - s.X); break;
        case kbPgUp: if (move) p.Y = limits.A.Y; break;
        case kbPgDn: if (move) p.Y = short(limits.B.Y - s.Y); break;
        case kbEnter: done = true; break;
        case kbEsc: Locate(saved); done = true; break;
        default: break;
      }
      // After Esc, p and s still hold the bounds from before the key, and placing them would undo
      // the return to saved.
      if (!done) place(p, s);
    }
  }
  SetState(sfDragging, false);
}

void TView::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, ' ', MapColor(1), Size.X);
  WriteLine(0, 0, Size.X, Size.Y, b);
}

void TView::DrawView() {
  if (Exposed()) Draw();
}

bool TView::Exposed() const {
  for (const TView* v = this;; v = v->Owner) {
    if (!(v->State & sfVisible)) return false;
    // The top of the chain counts only when it is ScreenRoot, so a detached tree does not draw.
    if (v->Owner == nullptr) return v == ScreenRoot;
    if (v->Owner->LockDepth > 0) return false;
  }
}

void TView::WriteBuf(int x, int y, int w, int h, const TCell* cells) {
  for (int r = 0; r < h; ++r) Expose(this, y + r, x, x + w, cells + size_t(r) * w, x);
}

void TView::WriteChar(int x, int y, uint8_t c, uint8_t colorIndex, int count) {
  TDrawBuffer b;
  b.MoveChar(0, c, MapColor(colorIndex), count);
  // The buffer holds kMaxWidth cells; a larger count is cut here so that WriteBuf does not read
  // past its end.
  WriteBuf(x, y, std::min(count, TDrawBuffer::kMaxWidth), 1, b.Data());
}

void TView::WriteStr(int x, int y, std::string_view text, uint8_t colorIndex) {
  TDrawBuffer b;
  b.MoveStr(0, text, MapColor(colorIndex));
  WriteBuf(x, y, std::min(int(text.size()), TDrawBuffer::kMaxWidth), 1, b.Data());
}

TPalette TView::GetPalette() const { return {}; }

// Index 3 picks the third byte of the view's palette, say 20, which picks the twentieth byte of
// the next owner that has a palette, and so on; what remains at the top is the attribute. Palettes
// count from 1, so 0 gives kErrorAttr, as does an index past a palette's end.
uint8_t TView::MapColor(uint8_t index) const {
  if (index == 0) return kErrorAttr;
  for (const TView* v = this; v != nullptr; v = v->Owner) {
    TPalette p = v->GetPalette();
    if (p.empty()) continue;
    if (index > p.size()) return kErrorAttr;
    index = p[index - 1];
    if (index == 0) return kErrorAttr;
  }
  return index;
}

uint16_t TView::GetColor(uint16_t indices) const {
  uint16_t result = MapColor(indices & 0xFF);
  // A zero high byte means that no second colour was asked for; it stays 0 and does not become
  // kErrorAttr.
  if (indices >> 8) result = uint16_t(result | (MapColor(indices >> 8) << 8));
  return result;
}

void TView::SetState(uint16_t state, bool enable) {
  if (enable) State |= state;
  else State &= ~state;
  if (Owner == nullptr) return;
  // Hiding has to go through the owner: without sfVisible the view fails Exposed, and what it
  // covered must be drawn again.
  if (state & sfVisible) {
    // A view that casts a shadow darkens what lies behind it: the owner
    // draws that part again.
    if (enable && !(State & sfShadow)) DrawView();
    else Owner->DrawView();
    if (Options & ofSelectable) Owner->ResetCurrent();
  }
  // Sent after State has changed, so a handler that looks at the view sees its new focus state.
  if (state & sfFocused)
    Message(Owner, evBroadcast, enable ? cmReceivedFocus : cmReleasedFocus, this);
}

void TView::Select() {
  if (!(Options & ofSelectable)) return;
  if (Options & ofTopSelect) MakeFirst();
  if (Owner != nullptr) Owner->SetCurrent(this, TSelectMode::Normal);
}

// Owners take the focus first, from the outside in, and a view already selected or modal ends the
// climb. On false, owners that have already been selected stay so.
bool TView::Focus() {
  if (!(State & (sfSelected | sfModal)) && Owner != nullptr) {
    if (!Owner->Focus()) return false;
    // A current view with ofValidate can hold on to the focus by refusing cmReleasedFocus.
    if (Owner->Current != nullptr && (Owner->Current->Options & ofValidate) &&
        !Owner->Current->Valid(cmReleasedFocus))
      return false;
    Select();
  }
  return true;
}

void TView::MakeFirst() { PutInFrontOf(nullptr); }

void TView::PutInFrontOf(TView* target) {
  // A null target means the very front. A target under another owner is ignored, since the order
  // exists only among the subviews of one group.
  if (Owner == nullptr || target == this) return;
  if (target != nullptr && target->Owner != Owner) return;
  Owner->MoveInZOrder(this, target);
  if (State & sfVisible) Owner->DrawView();
}

void TView::HandleEvent(TEvent& event) {
  if (event.What != evMouseDown) return;
  if (!(State & (sfSelected | sfDisabled)) && (Options & ofSelectable)) {
    // The press is used up by the selection unless ofFirstClick is set. A refused focus uses it up
    // too, so the view does not act on a press without having the focus.
    if (!Focus() || !(Options & ofFirstClick)) ClearEvent(event);
  }
}

void TView::GetEvent(TEvent& event) {
  if (Owner != nullptr) Owner->GetEvent(event);
  else event.What = evNothing;
}

void TView::PutEvent(TEvent& event) {
  if (Owner != nullptr) Owner->PutEvent(event);
}

void TView::PutCommand(uint16_t command, void* info, uint16_t what) {
  TEvent e;
  e.What = what;
  e.Message = TMessageEvent{command, info};
  PutEvent(e);
}

void TView::ClearEvent(TEvent& event) const {
  event.What = evNothing;
  event.Message.InfoPtr = const_cast<TView*>(this);
}

bool TView::MouseEvent(TEvent& event, uint16_t mask, TEventStash& stash) {
  for (;;) {
    UpdateScreen();
    GetEvent(event);
    if (event.What & (mask | evMouseUp)) break;
    // Key presses and mouse events outside mask are not kept and are lost here.
    stash.Keep(event);
  }
  return event.What != evMouseUp;
}

uint16_t TView::Execute() { return cmCancel; }

void TView::EndModal(uint16_t command) {
  TView* top = TopView();
  // The comparison with this stops the base method from calling itself without end when the view
  // is itself the top one.
  if (top != nullptr && top != this) top->EndModal(command);
}

bool TView::Valid(uint16_t) { return true; }

uint16_t TView::GetHelpCtx() { return (State & sfDragging) ? hcDragging : HelpCtx; }

TView* TView::TopView() {
  if (TheTopView != nullptr) return TheTopView;
  for (TView* v = this; v != nullptr; v = v->Owner)
    if (v->State & sfModal) return v;
  return nullptr;
}

size_t TView::DataSize() { return 0; }
void TView::GetData(void*) {}
void TView::SetData(const void*) {}

bool TView::CommandEnabled(uint16_t command) { return Commands().Has(command); }

void TView::EnableCommand(uint16_t command) {
  // Tested before the change, so enabling a command that is already enabled raises no flag. The
  // flag is not taken back if a later call reverses the change.
  if (!Commands().Has(command)) CommandSetChanged = true;
  Commands().EnableCmd(command);
}

void TView::DisableCommand(uint16_t command) {
  if (Commands().Has(command)) CommandSetChanged = true;
  Commands().DisableCmd(command);
}

void TView::EnableCommands(const TCommandSet& commands) {
  TCommandSet before = Commands();
  Commands() += commands;
  if (!(before == Commands())) CommandSetChanged = true;
}

void TView::DisableCommands(const TCommandSet& commands) {
  TCommandSet before = Commands();
  Commands() -= commands;
  if (!(before == Commands())) CommandSetChanged = true;
}

TCommandSet TView::GetCommands() { return Commands(); }

TCommandSet TView::InitialCommands() {
  TCommandSet s;
  s.EnableAll();
  for (uint16_t c : {cmZoom, cmClose, cmResize, cmNext, cmPrev}) s.DisableCmd(c);
  return s;
}

void TView::SetCommands(const TCommandSet& commands) {
  if (!(Commands() == commands)) CommandSetChanged = true;
  Commands() = commands;
}

void Destroy(TView* view) {
  if (view == nullptr) return;
  // Remove runs while the view is still whole. Left to ~TView, it would run after the derived
  // parts are gone, when virtual calls no longer reach them.
  if (view->Owner != nullptr) view->Owner->Remove(view);
  delete view;
}

void* Message(TView* receiver, uint16_t what, uint16_t command, void* info) {
  if (receiver == nullptr) return nullptr;
  TEvent event;
  event.What = what;
  event.Message = TMessageEvent{command, info};
  receiver->HandleEvent(event);
  // A handler that sets What to evNothing without ClearEvent leaves InfoPtr as it was, and the
  // caller gets its own info back.
  return event.What == evNothing ? event.Message.InfoPtr : nullptr;
}

TEventStash::~TEventStash() {
  // Events go back in the order they were read. The view must outlive the stash, which holds only
  // a plain pointer to it.
  for (TEvent& e : Kept_) View_->PutEvent(e);
}

bool TEventStash::Keep(const TEvent& event) {
  if (!(event.What & evMessage)) return false;
  Kept_.push_back(event);
  return true;
}

}  // namespace tv
