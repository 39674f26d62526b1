#include "platform/ui/SysColor.h"

#include <array>

#include "platform/ui/Screen.h"
#include "platform/ui/Wnd.h"

namespace {

constexpr std::array<COLORREF, COLOR_COUNT> kClassic = {
    RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128),
    RGB(192, 192, 192), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(255, 255, 255), RGB(192, 192, 192), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(192, 192, 192), RGB(0, 0, 255),     RGB(16, 132, 208),
    RGB(181, 181, 181)};

// The user-interface thread's only.
struct Table {
    std::array<COLORREF, COLOR_COUNT> colours = kClassic;
    std::array<HBRUSH, COLOR_COUNT> brushes{};
};

Table& TheTable() {
    static Table table;
    return table;
}

void DropBrush(Table& t, int i) {
    if (t.brushes[i])
        DeleteObject(t.brushes[i]);
    t.brushes[i] = nullptr;
}

}  // namespace

COLORREF GetSysColor(int index) {
    return index >= 0 && index < COLOR_COUNT ? TheTable().colours[index] : 0;
}

HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= COLOR_COUNT)
        return nullptr;
    Table& t = TheTable();
    if (!t.brushes[index])
        t.brushes[index] = CreateSolidBrush(t.colours[index]);
    return t.brushes[index];
}

BOOL SetSysColors(int count, const int* indexes, const COLORREF* colours) {
    Table& t = TheTable();
    for (int i = 0; i < count; ++i)
        if (indexes[i] >= 0 && indexes[i] < COLOR_COUNT) {
            t.colours[indexes[i]] = colours[i] & 0xFFFFFF;
            DropBrush(t, indexes[i]);
        }
    CWnd::SendToAllWindows(WM_SYSCOLORCHANGE, 0, 0);
    return TRUE;
}

void ResetSysColors() {
    Table& t = TheTable();
    t.colours = kClassic;
    for (int i = 0; i < COLOR_COUNT; ++i)
        DropBrush(t, i);
    CWnd::SendToAllWindows(WM_SYSCOLORCHANGE, 0, 0);
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
        case SM_CYSCREEN:
            return ScreenMetric(index);
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CXHTHUMB:
            return 16;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        // The classic desktop's at 96 dots per inch.
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CYMENU:
            return 19;
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        default:
            return 0;
    }
}
