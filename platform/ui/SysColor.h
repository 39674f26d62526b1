#pragma once

// System colours, the GUI font and metrics. The colours and fonts follow
// the desktop, as a Windows program follows its Windows theme: the
// application's palette mapped to the COLOR_ indexes (window, text, button
// face and its 3-D shades, highlight, grey text, tooltips...), its font as
// DEFAULT_GUI_FONT and the non-client fonts. When the desktop changes them
// every window gets WM_SYSCOLORCHANGE (for a colour change) and is redrawn.
// The classic scheme (Windows' standard colours and fonts at 96 dots per
// inch) is a switch, for pixel tests. SetSysColors changes colours for the
// process on top of either, and tells every window likewise.

#include "platform/gdi/Brush.h"
#include "platform/gdi/Font.h"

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
// How far the pointer moves with a button down before a drag starts.
constexpr int SM_CXDRAG = 68, SM_CYDRAG = 69;

// 0 for an index outside the table.
COLORREF GetSysColor(int index);
// A brush of the colour that follows it when it changes; never to be
// deleted (DeleteObject leaves it). Null for an index outside the table.
HBRUSH GetSysColorBrush(int index);
BOOL SetSysColors(int count, const int* indexes, const COLORREF* colours);
// Drops what SetSysColors changed.
void ResetSysColors();
// TRUE: the classic colours and fonts; FALSE (the start): the desktop's.
void UseClassicSysColors(BOOL classic);
int GetSystemMetrics(int index);

// The fonts and sizes of window frames, menus and message boxes.
struct NONCLIENTMETRICS {
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONT lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONT lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONT lfMenuFont;
    LOGFONT lfStatusFont;
    LOGFONT lfMessageFont;
    int iPaddedBorderWidth;
};
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029, SPI_GETWORKAREA = 0x0030;
// SPI_GETNONCLIENTMETRICS: data a NONCLIENTMETRICS whose cbSize (and param)
// is its size. SPI_GETWORKAREA: data a RECT, the primary screen less the
// desktop's panels. FALSE for anything else.
BOOL SystemParametersInfo(UINT action, UINT param, void* data, UINT winIni);

namespace pixvane::ui::detail {
// Starts following the desktop's colours and fonts (from the first window
// on; needs a QGuiApplication).
void FollowDesktop();
}  // namespace pixvane::ui::detail
