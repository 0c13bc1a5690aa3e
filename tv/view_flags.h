#pragma once
// State flags, options, grow modes and drag modes of views.
#include <cstdint>

namespace tv {

// TView::State.
inline constexpr uint16_t sfVisible   = 0x0001;
inline constexpr uint16_t sfCursorVis = 0x0002;
inline constexpr uint16_t sfCursorIns = 0x0004;  // block cursor
inline constexpr uint16_t sfShadow    = 0x0008;
inline constexpr uint16_t sfActive    = 0x0010;  // inside the active window
inline constexpr uint16_t sfSelected  = 0x0020;  // current view of its owner
inline constexpr uint16_t sfFocused   = 0x0040;  // on the chain of focus
inline constexpr uint16_t sfDragging  = 0x0080;
inline constexpr uint16_t sfDisabled  = 0x0100;
inline constexpr uint16_t sfModal     = 0x0200;
inline constexpr uint16_t sfDefault   = 0x0400;
inline constexpr uint16_t sfExposed   = 0x0800;

// TView::Options.
inline constexpr uint16_t ofSelectable  = 0x0001;
inline constexpr uint16_t ofTopSelect   = 0x0002;  // selecting brings it to front
inline constexpr uint16_t ofFirstClick  = 0x0004;  // the selecting click is handled too
inline constexpr uint16_t ofFramed      = 0x0008;  // the window frame outlines it
inline constexpr uint16_t ofPreProcess  = 0x0010;  // sees focused events first
inline constexpr uint16_t ofPostProcess = 0x0020;  // sees focused events last
inline constexpr uint16_t ofBuffered    = 0x0040;
inline constexpr uint16_t ofTileable    = 0x0080;
inline constexpr uint16_t ofCenterX     = 0x0100;
inline constexpr uint16_t ofCenterY     = 0x0200;
inline constexpr uint16_t ofCentered    = 0x0300;
inline constexpr uint16_t ofValidate    = 0x0400;

// TView::GrowMode: which sides follow the owner's lower right corner when
// the owner changes size. gfGrowLoX | gfGrowHiX keeps a view at a fixed
// distance from the owner's right edge.
inline constexpr uint8_t gfGrowLoX = 0x01;
inline constexpr uint8_t gfGrowLoY = 0x02;
inline constexpr uint8_t gfGrowHiX = 0x04;
inline constexpr uint8_t gfGrowHiY = 0x08;
inline constexpr uint8_t gfGrowAll = 0x0F;
inline constexpr uint8_t gfGrowRel = 0x10;  // sides scale with the owner

// TView::DragMode and DragView's mode argument.
inline constexpr uint8_t dmDragMove = 0x01;
inline constexpr uint8_t dmDragGrow = 0x02;
inline constexpr uint8_t dmLimitLoX = 0x10;
inline constexpr uint8_t dmLimitLoY = 0x20;
inline constexpr uint8_t dmLimitHiX = 0x40;
inline constexpr uint8_t dmLimitHiY = 0x80;
inline constexpr uint8_t dmLimitAll = 0xF0;

// Ways TGroup::SetCurrent changes the selection (ExecView enters and leaves
// a modal view without deselecting what was current before).
enum class TSelectMode { Normal, Enter, Leave };

// Phases of a focused event's passage through a group.
enum class TPhase { Focused, PreProcess, PostProcess };

// Event classes that are routed to the focused view, and those routed by
// position; everything else is delivered to all subviews.
inline constexpr uint16_t kFocusedEvents    = 0x0010 | 0x0100;  // keyboard, command
inline constexpr uint16_t kPositionalEvents = 0x000F;           // mouse

}  // namespace tv
