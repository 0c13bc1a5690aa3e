/*
 * Shows the items that fit the current help context and turns keys and clicks into their commands.
 * FindItems picks the definition and leaves Items_ pointing into Defs, so the elements of Defs
 * must stay in place while it is in use. Update changes the choice when the context changes. Keys
 * are rewritten into commands in the event itself, while clicks post theirs with PutCommand.
 */
#include "tv/status_line.h"

#include "tv/group.h"
#include "tv/platform/keys.h"

namespace tv {

std::vector<TStatusItem> StandardStatusKeys() {
  return {
      {"", kbF10, cmMenu},   {"", kbAltF3, cmClose}, {"", kbF5, cmZoom},
      {"", kbCtrlF5, cmResize}, {"", kbF6, cmNext},  {"", kbShiftF6, cmPrev},
  };
}

TStatusDef StandardStatusDef() {
  TStatusDef def;
  def.Items.push_back({"~Alt-X~ Exit", kbAltX, cmQuit});
  for (TStatusItem& item : StandardStatusKeys()) def.Items.push_back(item);
  return def;
}

TStatusLine::TStatusLine(const TRect& bounds, std::vector<TStatusDef> defs)
    : TView(bounds), Defs(std::move(defs)) {
  Options |= ofPreProcess;
  // Broadcasts are needed to hear cmCommandSetChanged, which redraws items whose commands were
  // switched on or off.
  EventMask |= evBroadcast;
  GrowMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
  FindItems();
}

TPalette TStatusLine::GetPalette() const { return cpStatusLine; }

std::string TStatusLine::Hint(uint16_t) { return {}; }

void TStatusLine::FindItems() {
  Items_ = nullptr;
  // The first matching range wins, so a definition with a narrow range must stand before one that
  // covers everything.
  for (const TStatusDef& def : Defs)
    if (HelpCtx_ >= def.Min && HelpCtx_ <= def.Max) {
      Items_ = &def.Items;
      break;
    }
}

void TStatusLine::Update() {
  TView* top = TopView();
  uint16_t h = top != nullptr ? top->GetHelpCtx() : hcNoContext;
  // Idle calls this constantly; without the early return the line would be redrawn each time.
  if (h == HelpCtx_) return;
  HelpCtx_ = h;
  FindItems();
  DrawView();
}

int TStatusLine::ItemAt(int x) const {
  if (Items_ == nullptr) return -1;
  int at = 0;
  for (int i = 0; i < int(Items_->size()); ++i) {
    const TStatusItem& item = (*Items_)[size_t(i)];
    if (item.Text.empty()) continue;
    // One blank on either side of the text, as Draw lays it out: a 10-column text takes columns 0
    // to 11 and the next item starts at 12. The two must agree, or clicks hit the wrong item.
    int w = CStrLen(item.Text) + 2;
    if (x >= at && x < at + w) return i;
    at += w;
  }
  return -1;
}

int TStatusLine::ItemsWidth() const {
  int width = 0;
  if (Items_ != nullptr)
    for (const TStatusItem& item : *Items_)
      if (!item.Text.empty()) width += CStrLen(item.Text) + 2;
  return width;
}

bool TStatusLine::Issues(uint16_t command) const {
  if (Items_ == nullptr) return false;
  for (const TStatusItem& item : *Items_)
    if (item.Command == command) return true;
  return false;
}

void TStatusLine::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, ' ', MapColor(1), Size.X);
  int x = 0;
  if (Items_ != nullptr) {
    for (int i = 0; i < int(Items_->size()); ++i) {
      const TStatusItem& item = (*Items_)[size_t(i)];
      if (item.Text.empty()) continue;
      bool disabled = !CommandEnabled(item.Command);
      // The low byte colours plain text and the blanks around it, the high byte the highlighted
      // part. Disabled pairs repeat one value, so their key does not stand out.
      uint16_t colors = GetColor(i == Selected_ ? (disabled ? 0x0505 : 0x0604)
                                                : (disabled ? 0x0202 : 0x0301));
      int w = CStrLen(item.Text) + 2;
      b.MoveChar(x, ' ', colors & 0xFF, w);
      b.MoveCStr(x + 1, item.Text, colors);
      x += w;
    }
  }
  std::string hint = Hint(HelpCtx_);
  // The hint needs a column for the bar, a blank and at least one for text; with items up to x =
  // 12 it starts at 14.
  if (!hint.empty() && x + 2 < Size.X) {
    b.MoveChar(x, 0xB3, MapColor(1), 1);
    b.MoveStr(x + 2, hint, MapColor(1));
  }
  WriteLine(0, 0, Size.X, 1, b);
}

void TStatusLine::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  switch (event.What) {
    case evMouseDown: {
      TEventStash stash(this);
      do {
        int i = MouseInView(event.Mouse.Where) ? ItemAt(MakeLocal(event.Mouse.Where).X) : -1;
        if (i != Selected_) {
          Selected_ = i;
          DrawView();
        }
      } while (MouseEvent(event, evMouseMove | evMouseAuto, stash));
      // The release position decides, so letting go outside the items cancels the click.
      int chosen = MouseInView(event.Mouse.Where) ? ItemAt(MakeLocal(event.Mouse.Where).X) : -1;
      Selected_ = -1;
      DrawView();
      ClearEvent(event);
      if (chosen >= 0 && Items_ != nullptr) {
        uint16_t command = (*Items_)[size_t(chosen)].Command;
        if (CommandEnabled(command)) PutCommand(command);
      }
      break;
    }
    case evKeyDown:
      if (Items_ == nullptr) break;
      for (const TStatusItem& item : *Items_) {
        // A disabled item does not end the search: a later one with the same key may still act.
        // With no match the key press passes on unchanged.
        if (item.KeyCode == event.KeyDown.KeyCode && CommandEnabled(item.Command)) {
          event.What = evCommand;
          event.Message = TMessageEvent{item.Command, nullptr};
          return;
        }
      }
      break;
    case evBroadcast:
      if (event.Message.Command == cmCommandSetChanged) DrawView();
      break;
    default:
      break;
  }
}

}  // namespace tv
