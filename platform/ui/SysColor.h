#pragma once

// System colours and metrics: one table, the classic scheme at 96 dots per
// inch. SetSysColors changes it for the process and tells every window
// (WM_SYSCOLORCHANGE), as the user's colour settings did.

#include "platform/gdi/Brush.h"

constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2,
              COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6,
              COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9,
              COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12,
              COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15,
              COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
              COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21,
              COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24, COLOR_HOTLIGHT = 26,
              COLOR_GRADIENTACTIVECAPTION = 27, COLOR_GRADIENTINACTIVECAPTION = 28,
              COLOR_COUNT = 29;
constexpr int COLOR_3DFACE = COLOR_BTNFACE, COLOR_3DSHADOW = COLOR_BTNSHADOW,
              COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;

constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CXBORDER = 5,
              SM_CYBORDER = 6, SM_CXHTHUMB = 10, SM_CXEDGE = 45, SM_CYEDGE = 46;
// Sizes the windows lay themselves out by: a sizing frame's width, the menu
// bar's height, icons and small icons.
constexpr int SM_CXICON = 11, SM_CYICON = 12, SM_CYMENU = 15, SM_CXFRAME = 32, SM_CYFRAME = 33,
              SM_CXSMICON = 49, SM_CYSMICON = 50;

// 0 for an index outside the table.
COLORREF GetSysColor(int index);
// A stock-like brush of the colour, kept until the colour changes; null for
// an index outside the table.
HBRUSH GetSysColorBrush(int index);
BOOL SetSysColors(int count, const int* indexes, const COLORREF* colours);
// Puts the classic scheme back (tests that changed it).
void ResetSysColors();
int GetSystemMetrics(int index);
