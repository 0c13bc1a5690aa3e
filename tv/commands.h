#pragma once
// Standard command numbers of the framework. Commands travel in
// TEvent::Message.Command of evCommand and evBroadcast events. Numbers below
// 1000 belong to the framework; applications number their own from 1000 up.
#include <cstdint>

namespace tv {

// Commands that modal views answer with, or that the program issues.
inline constexpr uint16_t cmValid   = 0;   // asked of a view before it is used
inline constexpr uint16_t cmQuit    = 1;   // ends TProgram::Run
inline constexpr uint16_t cmError   = 2;
inline constexpr uint16_t cmMenu    = 3;   // opens the menu bar (F10)
inline constexpr uint16_t cmClose   = 4;   // closes the focused window (Alt-F3)
inline constexpr uint16_t cmZoom    = 5;   // zooms the focused window (F5)
inline constexpr uint16_t cmResize  = 6;   // keyboard move/resize (Ctrl-F5)
inline constexpr uint16_t cmNext    = 7;   // next window (F6)
inline constexpr uint16_t cmPrev    = 8;   // previous window (Shift-F6)
inline constexpr uint16_t cmHelp    = 9;
inline constexpr uint16_t cmOK      = 10;
inline constexpr uint16_t cmCancel  = 11;
inline constexpr uint16_t cmYes     = 12;
inline constexpr uint16_t cmNo      = 13;
inline constexpr uint16_t cmDefault = 14;  // broadcast: press the default button
inline constexpr uint16_t cmTile    = 25;
inline constexpr uint16_t cmCascade = 26;
inline constexpr uint16_t cmCloseAll = 37;  // handled by the application itself

// Broadcasts among views.
inline constexpr uint16_t cmReceivedFocus      = 50;  // InfoPtr: the view
inline constexpr uint16_t cmReleasedFocus      = 51;  // InfoPtr: the view
inline constexpr uint16_t cmCommandSetChanged  = 52;  // the enabled set changed
inline constexpr uint16_t cmScrollBarChanged   = 53;  // InfoPtr: the scroll bar
inline constexpr uint16_t cmScrollBarClicked   = 54;  // InfoPtr: the scroll bar
inline constexpr uint16_t cmSelectWindowNum    = 55;  // InfoPtr: the number 1..9
inline constexpr uint16_t cmListItemSelected   = 56;  // InfoPtr: the list
inline constexpr uint16_t cmRecordHistory      = 60;
inline constexpr uint16_t cmGrabDefault        = 61;  // a button takes the default
inline constexpr uint16_t cmReleaseDefault     = 62;  // and gives it back

// Help contexts.
inline constexpr uint16_t hcNoContext = 0;
inline constexpr uint16_t hcDragging  = 1;

}  // namespace tv
