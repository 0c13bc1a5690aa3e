/*
 * Turns the driver's raw events into the program's, working out double clicks and timed repeats
 * itself. GetMouseEvent reads raw events until one is worth passing on and updates the single
 * Mouse record, which later calls need for the held buttons, last press and next repeat. Repeats
 * arise only inside that call, so it has to be polled while a button is down.
 */
#include "tv/platform/input.h"

#include <ctime>

namespace tv {
namespace {

TScreenDriver* Driver = nullptr;
TMillisecondClock Clock = nullptr;

struct TMouseState {
  uint8_t Held = 0;
  TPoint Where{};
  uint64_t NextAuto = 0;
  // The last press, for double clicks; LastDownAt 0 means none counts.
  uint8_t LastDownButtons = 0;
  TPoint LastDownWhere{};
  uint64_t LastDownAt = 0;
  // Alone decides whether the LastDown fields count; a press at clock value 0 is an ordinary one.
  bool HaveLastDown = false;
};
TMouseState Mouse;

uint64_t Now() { return Clock != nullptr ? Clock() : MonotonicMs(); }

void Fill(TEvent& event, uint16_t what, uint8_t buttons, uint8_t flags, TPoint where) {
  event.What = what;
  event.Mouse = TMouseEvent{buttons, flags, where};
}

}  // namespace

uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

void SetScreenDriver(TScreenDriver* driver) {
  Driver = driver;
  // A button held under the old driver would otherwise go on repeating without its release.
  Mouse = TMouseState{};
}

TScreenDriver* InstalledScreenDriver() { return Driver; }

void SetInputClock(TMillisecondClock clock) { Clock = clock; }

uint8_t MouseButtonsHeld() { return Mouse.Held; }

bool InputMayWait() { return Driver != nullptr && (Mouse.Held != 0 || Driver->InputMayWait()); }

bool GetKeyEvent(TEvent& event) {
  if (Driver == nullptr || !Driver->PollKey(event)) {
    event.What = evNothing;
    return false;
  }
  return true;
}

bool GetMouseEvent(TEvent& event) {
  event.What = evNothing;
  if (Driver == nullptr) return false;
  TEvent raw;
  while (Driver->PollMouse(raw)) {
    uint64_t now = Now();
    TPoint where = raw.Mouse.Where;
    // The wheel is no button: whatever class the driver gives a wheel step,
    // it is passed on as a press that carries only the wheel flag.
    if (raw.Mouse.Flags & (meWheelUp | meWheelDown)) {
      // Mouse stays untouched, so a wheel step neither ends a hold nor breaks up a double click.
      Fill(event, evMouseDown, Mouse.Held, raw.Mouse.Flags & (meWheelUp | meWheelDown), where);
      return true;
    }
    switch (raw.What) {
      case evMouseDown: {
        uint8_t buttons = raw.Mouse.Buttons != 0 ? raw.Mouse.Buttons : mbLeftButton;
        uint8_t flags = 0;
        // Presses at 1000 and 1300 ms are 300 apart, within 440, and pair up; one at 1441 would
        // not.
        if (Mouse.HaveLastDown && buttons == Mouse.LastDownButtons &&
            where == Mouse.LastDownWhere && now - Mouse.LastDownAt <= kDoubleClickMs) {
          flags = meDoubleClick;
          Mouse.HaveLastDown = false;  // a third press starts afresh
        } else {
          Mouse.HaveLastDown = true;
          Mouse.LastDownButtons = buttons;
          Mouse.LastDownWhere = where;
          Mouse.LastDownAt = now;
        }
        Mouse.Held = buttons;
        Mouse.Where = where;
        Mouse.NextAuto = now + kRepeatDelayMs;
        Fill(event, evMouseDown, buttons, flags, where);
        return true;
      }
      case evMouseUp: {
        // The release names the buttons recorded at the press, and the driver's own bits only when
        // none was recorded.
        uint8_t released = Mouse.Held != 0 ? Mouse.Held : raw.Mouse.Buttons;
        Mouse.Held = 0;
        Mouse.Where = where;
        Fill(event, evMouseUp, released, 0, where);
        return true;
      }
      case evMouseMove:
        if (where == Mouse.Where) continue;
        Mouse.Where = where;
        Fill(event, evMouseMove, Mouse.Held, meMouseMoved, where);
        return true;
      default:
        continue;
    }
  }
  if (Mouse.Held != 0) {
    uint64_t now = Now();
    if (now >= Mouse.NextAuto) {
      // Counted from now, not from the missed time: with a repeat due at 1440 and a poll at 1500,
      // the next is due at 1555, so late polling causes no burst.
      Mouse.NextAuto = now + kAutoRepeatMs;
      Fill(event, evMouseAuto, Mouse.Held, 0, Mouse.Where);
      return true;
    }
  }
  return false;
}

}  // namespace tv
