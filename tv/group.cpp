#include "tv/group.h"

#include <algorithm>

namespace tv {

TGroup::TGroup(const TRect& bounds) : TView(bounds) {
  Options |= ofSelectable;
  // The group takes every event class, because Deliver applies each subview's own mask later.
  EventMask = 0xFFFF;
}

TGroup::~TGroup() { DestroySubviews(); }

void TGroup::DestroySubviews() {
  Current = nullptr;
  while (!Subviews_.empty()) {
    // The view leaves the list and loses its Owner before it is deleted at the end of the pass, so
    // its destructor cannot reach this group through Owner.
    std::unique_ptr<TView> view = std::move(Subviews_.back());
    Subviews_.pop_back();
    view->Owner = nullptr;
  }
}

void TGroup::Insert(TView* view) { InsertBefore(view, nullptr); }

void TGroup::InsertBefore(TView* view, TView* target) {
  // A null view or one that already has an owner is ignored, and ownership does not pass.
  if (view == nullptr || view->Owner != nullptr) return;
  if (view->Options & ofCenterX) view->Origin.X = short((Size.X - view->Size.X) / 2);
  if (view->Options & ofCenterY) view->Origin.Y = short((Size.Y - view->Size.Y) / 2);
  // In front of means one index higher. A null or unknown target gives 0, which the next line
  // turns into the end of the list, the front.
  int at = target != nullptr ? IndexOf(target) + 1 : 0;
  if (at <= 0) at = Count();
  bool visible = view->State & sfVisible;
  // The bit is cleared directly and set again through SetState once the view has its owner and
  // place, so becoming visible runs the view's normal reaction.
  view->State &= ~sfVisible;
  view->Owner = this;
  Subviews_.insert(Subviews_.begin() + at, std::unique_ptr<TView>(view));
  if (State & sfActive) view->SetState(sfActive, true);
  if (visible) view->SetState(sfVisible, true);
}

void TGroup::Remove(TView* view) {
  int at = IndexOf(view);
  if (at < 0) return;
  bool visible = view->State & sfVisible;
  if (visible) view->SetState(sfVisible, false);
  if (Current == view) SetCurrent(nullptr, TSelectMode::Normal);
  at = IndexOf(view);
  Subviews_[size_t(at)].release();
  Subviews_.erase(Subviews_.begin() + at);
  view->Owner = nullptr;
  if (visible) view->State |= sfVisible;
}

int TGroup::IndexOf(const TView* view) const {
  for (size_t i = 0; i < Subviews_.size(); ++i)
    if (Subviews_[i].get() == view) return int(i);
  return -1;
}

TView* TGroup::FirstMatch(uint16_t state, uint16_t options) const {
  for (auto it = Subviews_.rbegin(); it != Subviews_.rend(); ++it) {
    TView* v = it->get();
    if ((v->State & state) == state && (v->Options & options)) return v;
  }
  return nullptr;
}

void TGroup::SetCurrent(TView* view, TSelectMode mode) {
  if (Current == view) return;
  TView* old = Current;
  if (old != nullptr && (State & sfFocused)) old->SetState(sfFocused, false);
  if (old != nullptr && mode != TSelectMode::Enter) old->SetState(sfSelected, false);
  Current = view;
  if (view != nullptr && mode != TSelectMode::Leave) view->SetState(sfSelected, true);
  if (view != nullptr && (State & sfFocused)) view->SetState(sfFocused, true);
}

void TGroup::ResetCurrent() { SetCurrent(FirstMatch(sfVisible, ofSelectable), TSelectMode::Normal); }

void TGroup::SelectNext(bool forwards) {
  int n = Count();
  if (n == 0) return;
  // Without a current view the start is chosen so that the first step lands on index 0 going
  // forwards and on n - 1 going backwards.
  int start = Current != nullptr ? IndexOf(Current) : (forwards ? n - 1 : 0);
  for (int k = 1; k <= n; ++k) {
    // Adding n keeps the backward index from going negative: with n = 3, going back from 0 gives
    // (0 - 1 + 3) % 3 = 2. The last step, k = n, comes back to the start, so a lone candidate
    // stays current.
    int i = forwards ? (start + k) % n : (start - k + n) % n;
    TView* v = At(i);
    if ((v->State & sfVisible) && !(v->State & sfDisabled) && (v->Options & ofSelectable)) {
      if (v != Current) v->Select();
      return;
    }
  }
}

void TGroup::MoveInZOrder(TView* view, TView* target) {
  int from = IndexOf(view);
  if (from < 0 || view == target) return;
  std::unique_ptr<TView> owned = std::move(Subviews_[size_t(from)]);
  Subviews_.erase(Subviews_.begin() + from);
  // Looked up after the erase, which shifts positions: moving A in front of B in [A, B, C] finds B
  // at 0 and gives [B, A, C].
  int to = target != nullptr ? IndexOf(target) + 1 : 0;
  if (to <= 0) to = Count();
  Subviews_.insert(Subviews_.begin() + to, std::move(owned));
}

void TGroup::Draw() {
  for (auto& v : Subviews_) v->DrawView();
}

void TGroup::Unlock() {
  if (LockDepth > 0 && --LockDepth == 0) DrawView();
}

void TGroup::ChangeBounds(const TRect& bounds) {
  // The change in size has to be taken before SetBounds replaces Size; a move alone gives 0, 0 and
  // leaves the subviews' bounds untouched.
  TPoint delta{short(bounds.B.X - bounds.A.X - Size.X), short(bounds.B.Y - bounds.A.Y - Size.Y)};
  SetBounds(bounds);
  if (delta.X != 0 || delta.Y != 0) {
    Lock();
    for (auto& v : Subviews_) {
      TRect r;
      v->CalcBounds(r, delta);
      v->ChangeBounds(r);
    }
    // The lock is dropped without Unlock, which would redraw here and again at the DrawView below.
    --LockDepth;
  }
  DrawView();
}

void TGroup::SetState(uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if (uint16_t shared = state & (sfActive | sfDragging)) {
    for (auto& v : Subviews_) v->SetState(shared, enable);
  }
  // The focus goes down through Current alone, unlike the two shared bits above, which reach every
  // subview.
  if ((state & sfFocused) && Current != nullptr) Current->SetState(sfFocused, enable);
}

void TGroup::Deliver(TView* view, TEvent& event) {
  if (view == nullptr || event.What == evNothing) return;
  if ((view->State & sfDisabled) && (event.What & (kPositionalEvents | kFocusedEvents))) return;
  if (!(event.What & view->EventMask)) return;
  view->HandleEvent(event);
}

void TGroup::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.What == evNothing) return;
  if (event.What & kPositionalEvents) {
    for (auto it = Subviews_.rbegin(); it != Subviews_.rend(); ++it) {
      TView* v = it->get();
      if ((v->State & sfVisible) && v->MouseInView(event.Mouse.Where)) {
        Deliver(v, event);
        break;
      }
    }
    return;
  }
  // A handler may insert, remove or delete subviews: walk a copy of the
  // z-order and skip views that have left the group meanwhile.
  std::vector<TView*> views;
  views.reserve(Subviews_.size());
  for (auto it = Subviews_.rbegin(); it != Subviews_.rend(); ++it) views.push_back(it->get());
  auto each = [&](uint16_t option) {
    for (TView* v : views) {
      if (event.What == evNothing) return;
      // Membership first: a view that has left may be deleted already.
      if (IndexOf(v) >= 0 && (option == 0 || (v->Options & option))) Deliver(v, event);
    }
  };
  if (event.What & kFocusedEvents) {
    CurrentPhase = TPhase::PreProcess;
    each(ofPreProcess);
    CurrentPhase = TPhase::Focused;
    if (Current != nullptr && event.What != evNothing) Deliver(Current, event);
    CurrentPhase = TPhase::PostProcess;
    each(ofPostProcess);
    CurrentPhase = TPhase::Focused;
  } else {
    each(0);
  }
}

void TGroup::EndModal(uint16_t command) {
  // A group that is not modal itself leaves the request to TView's version.
  if (State & sfModal) EndState = command;
  else TView::EndModal(command);
}

uint16_t TGroup::Execute() {
  do {
    EndState = 0;
    do {
      UpdateScreen();
      TEvent event;
      GetEvent(event);
      HandleEvent(event);
      if (event.What != evNothing) EventError(event);
    } while (EndState == 0);
  } while (!Valid(EndState));
  return EndState;
}

uint16_t TGroup::ExecView(TView* view) {
  if (view == nullptr) return cmCancel;
  uint16_t saveOptions = view->Options;
  TGroup* saveOwner = view->Owner;
  TView* saveTop = TheTopView;
  TView* saveCurrent = Current;
  TCommandSet saveCommands = GetCommands();
  TheTopView = view;
  view->Options &= ~ofSelectable;
  view->SetState(sfModal, true);
  SetCurrent(view, TSelectMode::Enter);
  if (saveOwner == nullptr) Insert(view);
  uint16_t result = view->Execute();
  if (saveOwner == nullptr) Remove(view);
  // The view that was current may have been closed meanwhile.
  if (saveCurrent != nullptr && IndexOf(saveCurrent) < 0) saveCurrent = nullptr;
  SetCurrent(saveCurrent, TSelectMode::Leave);
  if (Current == nullptr) ResetCurrent();
  view->SetState(sfModal, false);
  view->Options = saveOptions;
  TheTopView = saveTop;
  SetCommands(saveCommands);
  return result;
}

bool TGroup::Valid(uint16_t command) {
  for (auto& v : Subviews_)
    if (!v->Valid(command)) return false;
  return true;
}

uint16_t TGroup::GetHelpCtx() {
  uint16_t h = Current != nullptr ? Current->GetHelpCtx() : hcNoContext;
  return h != hcNoContext ? h : TView::GetHelpCtx();
}

void TGroup::EventError(TEvent& event) {
  if (Owner != nullptr) Owner->EventError(event);
}

size_t TGroup::DataSize() {
  size_t n = 0;
  for (auto& v : Subviews_) n += v->DataSize();
  return n;
}

// The record is the subviews' data end to end, back to front: with sizes 2 and 4 the second starts
// at offset 2. rec must hold DataSize() bytes, and SetData walks the same order, so changing the
// z-order changes the layout.
void TGroup::GetData(void* rec) {
  auto* p = static_cast<char*>(rec);
  for (auto& v : Subviews_) {
    v->GetData(p);
    p += v->DataSize();
  }
}

void TGroup::SetData(const void* rec) {
  auto* p = static_cast<const char*>(rec);
  for (auto& v : Subviews_) {
    v->SetData(p);
    p += v->DataSize();
  }
}

}  // namespace tv
