#pragma once
// Palettes. A view's palette maps its colour indices (1-based) to indices of
// its owner's palette; the application's palette at the top maps them to
// colour attributes (foreground low nibble, background high nibble). A view
// with an empty palette passes indices through unchanged.
//
// The application palette, by index:
//   1       desktop background
//   2..7    menus and status line: normal, disabled, shortcut, selected,
//           selected disabled, selected shortcut
//   8..15   blue window  \  each: frame passive, frame active, frame icon,
//   16..23  cyan window   > scroll bar page, scroll bar controls, scroller
//   24..31  gray window  /  normal text, scroller selected text, reserved
//   32..63  gray dialog, by dialog index (entry 32 + i - 1 for index i):
//           1 frame passive   2 frame active     3 frame icon
//           4 scroll bar page 5 scroll bar ctrl  6 static text
//           7 label normal    8 label selected   9 label shortcut
//           10 button normal  11 button default  12 button selected
//           13 button disabled 14 button shortcut 15 button shadow
//           16 cluster normal 17 cluster selected 18 cluster shortcut
//           19 input normal   20 input selected  21 input arrow
//           22 history button 23 history sides   24 history bar page
//           25 history bar icons 26 list normal  27 list focused
//           28 list selected  29 list divider    30 info pane
//           31 cluster disabled 32 reserved
// The scroll bar, scroller, label, cluster, input line, history and list
// entries are reserved for those widgets, which map into them the same way in
// every window kind.
#include <cstdint>
#include <span>

namespace tv {

using TPalette = std::span<const uint8_t>;

// Attribute shown for an index a palette does not have (a bug made visible).
inline constexpr uint8_t kErrorAttr = 0xCF;

inline constexpr uint8_t cpAppColor[63] = {
    0x17,                                      // 1 background: gray on blue
    0x70, 0x78, 0x74, 0x2F, 0x28, 0x2E,        // 2..7 menus: gray bar, green bar
    0x17, 0x1F, 0x1A, 0x31, 0x31, 0x1E, 0x71, 0x00,  // 8..15 blue window
    0x37, 0x3F, 0x3A, 0x13, 0x13, 0x30, 0x3E, 0x00,  // 16..23 cyan window
    0x70, 0x7F, 0x7A, 0x13, 0x13, 0x70, 0x7F, 0x00,  // 24..31 gray window
    0x70, 0x7F, 0x7A, 0x13, 0x13, 0x70,        // 32..37 dialog frame, bars, text
    0x70, 0x7F, 0x7E,                          // 38..40 labels
    0x20, 0x2B, 0x2F, 0x78, 0x2E, 0x70,        // 41..46 buttons
    0x30, 0x3F, 0x3E,                          // 47..49 clusters
    0x1F, 0x2F, 0x1A,                          // 50..52 input line
    0x20, 0x72, 0x30, 0x30,                    // 53..56 history
    0x30, 0x2F, 0x3E, 0x31,                    // 57..60 lists
    0x13, 0x38, 0x00,                          // 61..63 info pane, cluster disabled
};

// Window palettes: eight entries into the application palette.
inline constexpr uint8_t cpBlueWindow[8] = {8, 9, 10, 11, 12, 13, 14, 15};
inline constexpr uint8_t cpCyanWindow[8] = {16, 17, 18, 19, 20, 21, 22, 23};
inline constexpr uint8_t cpGrayWindow[8] = {24, 25, 26, 27, 28, 29, 30, 31};
// The gray dialog palette: 32 entries onto application entries 32..63.
inline constexpr uint8_t cpGrayDialog[32] = {
    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

// Menus and the status line: normal, disabled, shortcut, selected, selected
// disabled, selected shortcut; into the owner's (the application's) 2..7.
inline constexpr uint8_t cpMenuView[6] = {2, 3, 4, 5, 6, 7};
inline constexpr uint8_t cpStatusLine[6] = {2, 3, 4, 5, 6, 7};
inline constexpr uint8_t cpBackground[1] = {1};
// Frame: passive frame, passive title, active frame, active title, icons.
inline constexpr uint8_t cpFrame[5] = {1, 1, 2, 2, 3};
inline constexpr uint8_t cpStaticText[1] = {6};
// Button: normal, default, selected, disabled, normal shortcut, default
// shortcut, selected shortcut, shadow.
inline constexpr uint8_t cpButton[8] = {10, 11, 12, 13, 14, 14, 14, 15};

}  // namespace tv
