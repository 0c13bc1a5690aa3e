#pragma once
// The keyboard and mouse services over the installed screen driver. Both
// return at once with one event or nothing, so they can be polled from the
// UI context or from a kernel process. They keep state of their own (held
// buttons, repeat times) and are not reentrant: callers serialise them (the
// kernel's switch lock does).
#include <cstdint>

#include "tv/platform/event.h"
#include "tv/platform/screen.h"

namespace tv {

// Delays of the mouse service, in milliseconds: the first evMouseAuto comes
// kRepeatDelayMs after a press, then one every kAutoRepeatMs while a button is
// held; a press within kDoubleClickMs of the last one, at the same place and
// with the same buttons, is a double click.
inline constexpr uint64_t kRepeatDelayMs = 440;
inline constexpr uint64_t kAutoRepeatMs = 55;
inline constexpr uint64_t kDoubleClickMs = 440;

// The driver the services (and the program) use; nullptr for none.
void SetScreenDriver(TScreenDriver* driver);
TScreenDriver* InstalledScreenDriver();

// A key press (evKeyDown) or false.
bool GetKeyEvent(TEvent& event);
// A mouse event: evMouseDown (meDoubleClick when it is one), evMouseUp,
// evMouseMove only when the position changed, evMouseAuto while a button is
// held; or false.
bool GetMouseEvent(TEvent& event);
// Buttons the service holds as pressed.
uint8_t MouseButtonsHeld();
// False only when GetKeyEvent and GetMouseEvent would both certainly give
// nothing now (no driver, or a driver with nothing to give and no button
// held for the mouse's repeats).
bool InputMayWait();

// The clock the mouse service measures with: milliseconds on a monotonic
// clock. Tests install their own; nullptr restores CLOCK_MONOTONIC.
using TMillisecondClock = uint64_t (*)();
void SetInputClock(TMillisecondClock clock);
uint64_t MonotonicMs();

}  // namespace tv
