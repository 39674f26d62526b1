/*
 * Shows how much of the target disc the current project would fill. Refresh picks the range for
 * the disc type, and ShowEstimate gets the project's sector count and moves the bar. OnPaint draws
 * ticks and labels under the bar from the same m_dvdScale and disc-size selection, so whatever
 * changes either must also invalidate the window. A new media-copy choice makes a new estimate and
 * is saved, while a new disc size only rescales the estimate already held in m_estimate.
 */
#include "shell/BarSize.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "controls/FontMgr.h"
#include "core/model/BurnInfo.h"
#include "core/model/Project.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/SysColor.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"

namespace {

// A drop-down list's field with the lists' 8-point font; the dropped list
// sizes itself to its three or two items.
constexpr int kListHeight = 20;

}  // namespace

CBarSize::CBarSize() {
    GetAppContext()->SetPanel(PANEL_BAR_SIZE, this, FALSE);
}

CBarSize::~CBarSize() {
    // The panel entry is cleared only while it still points here, so another window registered
    // since then keeps its place.
    if (GetAppContext()->GetPanel(PANEL_BAR_SIZE) == this)
        GetAppContext()->SetPanel(PANEL_BAR_SIZE, nullptr, FALSE);
    m_gauge.DestroyWindow();
    m_discSize.DestroyWindow();
    m_mediaCopy.DestroyWindow();
    DestroyWindow();
}

BOOL CBarSize::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("BarSize", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

int CBarSize::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    m_background = GetSysColorBrush(COLOR_BTNFACE);
    const RECT none{0, 0, 0, 0};
    if (!m_gauge.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | PBS_SMOOTH, none, this, kGaugeId) ||
        !m_mediaCopy.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                            none, this, kMediaCopyId) ||
        !m_discSize.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, none,
                           this, kDiscSizeId))
        return -1;
    m_gauge.SetBarColor(0xFF0000);
    m_gauge.SetRange32(0, kCdSectors);
    HFONT font = CFontMgr::Instance().GetFont(1, 8, false, false);
    m_discSize.SetFont(font);
    m_mediaCopy.SetFont(font);
    m_discSize.AddString(LoadDecoratedString(10131, 0).c_str());
    m_discSize.AddString(LoadDecoratedString(10132, 0).c_str());
    m_discSize.SetCurSel(0);
    // The position in this list is both the stored "SaveOrigPic" value and the argument of the
    // estimate. Changing the order of the texts would change what saved settings mean.
    for (unsigned text : {10382u, 10383u, 10381u})
        m_mediaCopy.AddString(LoadDecoratedString(text, 0).c_str());
    m_mediaCopy.SetCurSel(GetSettingInt("SaveOrigPic", 0));
    return 0;
}

// At a width of 600 the gauge runs from 16 to 264, the disc-size list from 294 to 394 and the
// media-copy list from 410 to 596. The gauge is only 8 high, which leaves the space below it for
// the ticks and labels.
void CBarSize::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    const int w = cx;
    m_mediaCopy.MoveWindow(w - 190, 4, 186, kListHeight);
    m_gauge.MoveWindow(16, 4, std::max(0, w - 352), 8);
    m_discSize.MoveWindow(w - 306, 4, 100, kListHeight);
}

void CBarSize::OnUpdate(LPARAM hint, CObject*) {
    if (hint == 0 || hint == 0x2100 || (hint >= 0x2102 && hint <= 0x2107))
        Refresh();
}

void CBarSize::ShowEstimate(int mediaCopy) {
    const CProject* project = GetAppContext()->GetProject();
    m_estimate = project ? project->EstimateDiscSectors(mediaCopy) : 0;
    // The control keeps the position inside its range: a larger project
    // shows a full bar.
    m_gauge.SetPos(int(std::min<unsigned int>(m_estimate, INT_MAX)));
}

void CBarSize::Refresh() {
    int maximum = kCdSectors;
    m_dvdScale = CBurnInfo::GetDiscType() == 2;
    // The disc-size selection counts only on the DVD scale. For other disc types the CD maximum
    // stays and the list is disabled below.
    if (m_dvdScale)
        maximum = m_discSize.GetCurSel() == 1 ? kDualLayerSectors : kDvdSectors;
    m_gauge.SetRange32(0, maximum);
    m_discSize.EnableWindow(m_dvdScale);
    // The selection is taken from the settings first because the next line reads it back for the
    // estimate.
    m_mediaCopy.SetCurSel(GetSettingInt("SaveOrigPic", 0));
    ShowEstimate(m_mediaCopy.GetCurSel());
    // The ticks and labels belong to the scale, which may just have changed.
    Invalidate(TRUE);
}

BOOL CBarSize::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == CBN_SELCHANGE) {
        if (LOWORD(wParam) == kMediaCopyId) {
            OnOrigPicChanged();
            return TRUE;
        }
        if (LOWORD(wParam) == kDiscSizeId) {
            OnDiscSizeChanged();
            return TRUE;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

// The scale does not depend on this choice, so the bar moves but nothing is repainted here.
void CBarSize::OnOrigPicChanged() {
    const int index = m_mediaCopy.GetCurSel();
    ShowEstimate(index);
    WriteSettingInt("SaveOrigPic", index);
}

void CBarSize::OnDiscSizeChanged() {
    // The range goes before the position, which the control limits to it. A project of 3000000
    // sectors fills the single-layer bar; after a switch to dual layer, setting the kept estimate
    // again brings it to about 68 percent.
    m_gauge.SetRange32(0, m_discSize.GetCurSel() == 1 ? kDualLayerSectors : kDvdSectors);
    m_gauge.SetPos(int(std::min<unsigned int>(m_estimate, INT_MAX)));
    Invalidate(TRUE);
    UpdateWindow();
}

void CBarSize::OnPaint() {
    CPaintDC dc(this);
    if (!dc)
        return;
    // Everything is drawn relative to the gauge's own rectangle, brought into client coordinates,
    // so the scale follows the bar when OnSize moves it.
    RECT gauge{};
    m_gauge.GetWindowRect(&gauge);
    ScreenToClient(&gauge);
    const int l = gauge.left, r = gauge.right, b = gauge.bottom, w = r - l;
    FillSolidRect(dc, RECT{l - 15, b, l + w + 15, b + 25}, RGB(255, 255, 255));

    // A tick is 2 pixels wide, and the scale ticks pass x less 1 to straddle their exact position.
    auto tick = [&](int x, COLORREF colour) {
        FillSolidRect(dc, RECT{x, b, x + 2, b + 4}, colour);
    };
    const COLORREF grey = 0xAAAAAA, black = 0x000000;
    // Where the labels go: the zero label at l, the others by the scale.
    struct Label {
        const char* text;
        int x;
    };
    Label labels[3]{};
    int count = 0;
    // The full width stands for 800 Mb. If the gauge is 800 wide, grey ticks fall at every 100 up
    // to 600 and black ones at 650, 700 and 800; the 700 tick has no label.
    if (!m_dvdScale) {
        for (int i = 0; i <= 6; ++i)
            tick(l + w * i / 8 - 1, grey);
        for (int k : {650, 700, 800})
            tick(l + w * k / 800 - 1, black);
        labels[count++] = {"0Mb", l};
        labels[count++] = {"800Mb", r};
        labels[count++] = {"650Mb", l + w * 650 / 800};
    } else if (m_discSize.GetCurSel() == 1) {
        for (int i = 0; i <= 9; ++i)
            tick(l + w * i / 9 - 1, grey);
        const int mark = l + w * 85 / 90 - 2;
        tick(mark, black);
        labels[count++] = {"0Gb", l};
        labels[count++] = {"8.5Gb", mark + 1};
    } else {
        for (int i = 0; i <= 5; ++i)
            tick(l + w * i / 5 - 1, grey);
        // Here the width stands for 5 Gb, so 4.7 falls at 47/50: on a gauge 500 wide the mark
        // starts at 468.
        const int mark = l + w * 47 / 50 - 2;
        tick(mark, black);
        labels[count++] = {"0Gb", l};
        labels[count++] = {"4.7Gb", mark + 1};
    }

    HGDIOBJ oldFont = SelectObject(dc, CFontMgr::Instance().GetFont(2, 8, false, false));
    ::SetTextColor(dc, 0x444444);
    SetBkColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, OPAQUE);
    for (int i = 0; i < count; ++i) {
        // Each box is 100 wide around its x, so DT_CENTER puts the text's middle under the tick.
        // It starts one pixel below the ticks' ends.
        RECT box{labels[i].x - 50, b + 5, labels[i].x + 50, b + 25};
        DrawText(dc, labels[i].text, int(std::strlen(labels[i].text)), &box,
                 DT_CENTER | DT_SINGLELINE);
    }
    // The font comes from the font manager, so it is taken out of the device context before the
    // context goes away.
    SelectObject(dc, oldFont);
}
