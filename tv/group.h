#pragma once
// TGroup: a view made of subviews. It owns them, keeps their z-order (the
// last in Subviews() is in front), has one current (selected) subview, routes
// events to them and runs modal loops (Execute, ExecView).
//
// Routing: focused events (keys, commands) go first to the subviews with
// ofPreProcess, then to the current subview, then to those with
// ofPostProcess; mouse events go to the front-most visible subview under the
// mouse; everything else (broadcasts, the application's own classes) goes to
// every subview, front to back, until one clears it.
#include <memory>
#include <vector>

#include "tv/view.h"

namespace tv {

class TGroup : public TView {
 public:
  explicit TGroup(const TRect& bounds);
  // Deletes the subviews, the front-most first.
  ~TGroup() override;

  // Takes ownership of view and puts it in front (ofCenterX/ofCenterY centre
  // it); a visible selectable view becomes current.
  void Insert(TView* view);
  // Inserts view directly in front of target (nullptr: in front of all).
  void InsertBefore(TView* view, TView* target);
  // Takes view out of the group; the caller owns it afterwards.
  void Remove(TView* view);

  const std::vector<std::unique_ptr<TView>>& Subviews() const { return Subviews_; }
  // Position in the z-order (0 is the back), -1 if not a subview.
  int IndexOf(const TView* view) const;
  TView* At(int index) const { return Subviews_[size_t(index)].get(); }
  int Count() const { return int(Subviews_.size()); }
  // The front-most subview with all of the state bits and any option bit.
  TView* FirstMatch(uint16_t state, uint16_t options) const;

  // The selected subview (nullptr: none).
  TView* Current = nullptr;
  // Makes view current. The old one loses the focus and, unless mode is
  // Enter, sfSelected; the new one gains sfSelected unless mode is Leave,
  // and the focus when the group has it.
  void SetCurrent(TView* view, TSelectMode mode);
  // Makes the front-most visible selectable subview current.
  void ResetCurrent();
  // Selects the next selectable subview in tab order (forwards: towards the
  // views inserted later, wrapping round; backwards: the other way). On a
  // desktop of ofTopSelect windows, forwards brings the back-most window to
  // the front.
  void SelectNext(bool forwards);
  // Moves view within the z-order directly in front of target (nullptr: in
  // front of all).
  void MoveInZOrder(TView* view, TView* target);

  TGroup* AsGroup() override { return this; }
  void Draw() override;
  // Redraws the whole group.
  void Redraw() { DrawView(); }
  void ChangeBounds(const TRect& bounds) override;
  void SetState(uint16_t state, bool enable) override;
  void HandleEvent(TEvent& event) override;
  void EndModal(uint16_t command) override;
  uint16_t Execute() override;
  // Runs view modally inside this group (inserting it for the time if it
  // has no owner) and returns the command that ended it.
  uint16_t ExecView(TView* view);
  bool Valid(uint16_t command) override;
  uint16_t GetHelpCtx() override;
  // Passes an event the modal loop's view left unhandled to the owner.
  virtual void EventError(TEvent& event);

  size_t DataSize() override;
  void GetData(void* rec) override;
  void SetData(const void* rec) override;

  // While locked (Lock/Unlock nest), the group's subviews do not draw; the
  // last Unlock redraws the group once.
  void Lock() { ++LockDepth; }
  void Unlock();
  int LockDepth = 0;

  // The routing step a focused event is in: a subview handling it can tell
  // whether it sees it before, as or after the current subview.
  TPhase CurrentPhase = TPhase::Focused;
  // The command that ends the running modal loop (0 while it runs).
  uint16_t EndState = 0;

 protected:
  // Deletes every subview, the front-most first, without redrawing.
  void DestroySubviews();

 private:
  void Deliver(TView* view, TEvent& event);
  std::vector<std::unique_ptr<TView>> Subviews_;
};

}  // namespace tv
