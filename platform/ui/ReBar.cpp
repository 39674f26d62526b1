/*
 * Keeps a list of bands and derives their rectangles and chevrons from it in Layout, which also
 * moves the child windows. AddBar, SetBandInfo and OnSize each end in a new Layout; painting, hit
 * testing and the rectangle getters use its stored results. A direct change to a band's info
 * therefore shows only after Layout has run again. Band indexes follow the order of AddBar calls
 * and count hidden bands too.
 */
#include "platform/ui/ReBar.h"

#include <algorithm>

#include "platform/ui/SysColor.h"

CReBar::CReBar() = default;
CReBar::~CReBar() = default;

BOOL CReBar::Create(CWnd* parent, DWORD ctrlStyle, DWORD style, UINT id) {
    // Kept for OnPaint, which reads the border style from here.
    m_ctrlStyle = ctrlStyle;
    // The control-bar bits of the low word are the bar's own, not the window's.
    return CWnd::Create("", (style & 0xFFFF0000u) | ctrlStyle, RECT{0, 0, 0, 0}, parent, id);
}

BOOL CReBar::AddBar(CWnd* bar, const char* text, void*, DWORD style) {
    if (!bar || !bar->GetWidget() || !GetWidget())
        return FALSE;
    // Commands of the bar still go where they went before it moved.
    bar->SetOwner(bar->GetOwner());
    // Comes after the owner has been fixed, because from here on the child's parent is this bar.
    if (bar->GetParent() != this && !bar->SetParent(this))
        return FALSE;
    RECT r{};
    bar->GetWindowRect(&r);
    Band band;
    band.info.fStyle = style;
    // Only the pointer is stored, so the caller's text must stay valid as long as the band may be
    // asked for it.
    band.info.lpText = text;
    band.info.hwndChild = bar->GetSafeHwnd();
    band.info.cyMinChild = UINT(std::max<LONG>(0, r.bottom - r.top));
    band.info.cx = UINT(std::max<LONG>(0, r.right - r.left));
    // The ideal width starts as the present width. A chevron needs RBBS_USECHEVRON and a band
    // narrower than this value.
    band.info.cxIdeal = band.info.cx;
    m_bands.push_back(band);
    Layout();
    return TRUE;
}

// Fills just the fields named in the caller's fMask and leaves the others alone, so fMask must be
// set before the call.
BOOL CReBar::GetBandInfo(UINT band, REBARBANDINFO* info) const {
    if (!info || band >= m_bands.size())
        return FALSE;
    const REBARBANDINFO& b = m_bands[band].info;
    const UINT mask = info->fMask;
    if (mask & RBBIM_STYLE)
        info->fStyle = b.fStyle;
    if (mask & RBBIM_TEXT)
        info->lpText = b.lpText;
    if (mask & RBBIM_CHILD)
        info->hwndChild = b.hwndChild;
    if (mask & RBBIM_CHILDSIZE) {
        info->cxMinChild = b.cxMinChild;
        info->cyMinChild = b.cyMinChild;
    }
    if (mask & RBBIM_SIZE)
        info->cx = b.cx;
    if (mask & RBBIM_ID)
        info->wID = b.wID;
    if (mask & RBBIM_IDEALSIZE)
        info->cxIdeal = b.cxIdeal;
    if (mask & RBBIM_LPARAM)
        info->lParam = b.lParam;
    return TRUE;
}

// Copies the fields named in fMask, then lays out the whole row, since a new width or style of one
// band shifts those after it.
BOOL CReBar::SetBandInfo(UINT band, const REBARBANDINFO* info) {
    if (!info || band >= m_bands.size())
        return FALSE;
    REBARBANDINFO& b = m_bands[band].info;
    const UINT mask = info->fMask;
    if (mask & RBBIM_STYLE)
        b.fStyle = info->fStyle;
    if (mask & RBBIM_TEXT)
        b.lpText = info->lpText;
    if (mask & RBBIM_CHILD)
        b.hwndChild = info->hwndChild;
    if (mask & RBBIM_CHILDSIZE) {
        b.cxMinChild = info->cxMinChild;
        b.cyMinChild = info->cyMinChild;
    }
    if (mask & RBBIM_SIZE)
        b.cx = info->cx;
    if (mask & RBBIM_ID)
        b.wID = info->wID;
    if (mask & RBBIM_IDEALSIZE)
        b.cxIdeal = info->cxIdeal;
    if (mask & RBBIM_LPARAM)
        b.lParam = info->lParam;
    Layout();
    return TRUE;
}

BOOL CReBar::GetRect(UINT band, RECT* rect) const {
    if (!rect || band >= m_bands.size())
        return FALSE;
    *rect = m_bands[band].rect;
    return TRUE;
}

// The chevron takes the last 14 pixels of its band: a band ending at 300 has it from 286 to 300.
// The flag is the one set by the latest Layout.
BOOL CReBar::GetChevronRect(UINT band, RECT* rect) const {
    if (!rect || band >= m_bands.size() || !m_bands[band].chevron)
        return FALSE;
    const RECT& r = m_bands[band].rect;
    *rect = RECT{r.right - kChevronWidth, r.top, r.right, r.bottom};
    return TRUE;
}

// Hidden bands count for neither measure. Without stretch, or without a parent, the width is the
// sum of the band widths, each at least its child's minimum.
SIZE CReBar::CalcFixedLayout(BOOL stretch, BOOL) {
    LONG height = 0, width = 0;
    for (const Band& b : m_bands) {
        if (b.info.fStyle & RBBS_HIDDEN)
            continue;
        height = std::max<LONG>(height, LONG(b.info.cyMinChild));
        width += LONG(std::max(b.info.cx, b.info.cxMinChild));
    }
    if (stretch && GetParent()) {
        RECT client{};
        GetParent()->GetClientRect(&client);
        width = client.right - client.left;
    }
    return SIZE{width, height};
}

// Places the bands from left to right, with the last visible one taking what is left, whatever its
// cx. In a client 500 wide, bands of 200 and 400 get 0..200 and 200..500. If the second has
// RBBS_USECHEVRON and an ideal width of 400, its 300 pixels are too few, so it shows a chevron and
// its child gets 300 - 14 = 286.
void CReBar::Layout() {
    RECT client{};
    GetClientRect(&client);
    int x = 0;
    Band* last = nullptr;
    // The last visible band has to be known before the placing loop, as hidden bands may follow
    // it.
    for (Band& b : m_bands)
        if (!(b.info.fStyle & RBBS_HIDDEN))
            last = &b;
    for (Band& b : m_bands) {
        if (b.info.fStyle & RBBS_HIDDEN) {
            b.rect = RECT{x, 0, x, 0};
            continue;
        }
        int width = int(std::max(b.info.cx, b.info.cxMinChild));
        // When the earlier bands use up the row, the remainder may be negative; the child's
        // minimum width then holds and the band runs past the edge.
        if (&b == last)
            width = std::max(int(client.right) - x, int(b.info.cxMinChild));
        b.rect = RECT{x, 0, x + width, LONG(b.info.cyMinChild)};
        b.chevron = (b.info.fStyle & RBBS_USECHEVRON) && width < int(b.info.cxIdeal);
        if (CWnd* child = CWnd::FromHandle(b.info.hwndChild)) {
            const int shown = std::max(0, width - (b.chevron ? kChevronWidth : 0));
            child->MoveWindow(x, 0, shown, int(b.info.cyMinChild), TRUE);
        }
        x += width;
    }
    Invalidate();
}

void CReBar::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    Layout();
}

BOOL CReBar::OnEraseBkgnd(HDC dc) {
    RECT client{};
    GetClientRect(&client);
    FillSolidRect(dc, client, GetSysColor(COLOR_BTNFACE));
    return TRUE;
}

void CReBar::OnPaint() {
    CPaintDC dc(this);
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    for (std::size_t k = 0; k < m_bands.size(); ++k) {
        const Band& b = m_bands[k];
        // The separator covers the two pixels before the band, which lie in the previous band's
        // rectangle; the first band has nothing to its left.
        if ((m_ctrlStyle & RBS_BANDBORDERS) && k > 0)
            Draw3dRect(dc, RECT{b.rect.left - 2, b.rect.top, b.rect.left, b.rect.bottom},
                       GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        RECT c{};
        if (!GetChevronRect(UINT(k), &c))
            continue;
        // Two small arrows pointing right, near the chevron's top.
        const int cx = (c.left + c.right) / 2 - 3, cy = c.top + 8;
        for (int arrow = 0; arrow < 2; ++arrow)
            for (int row = 0; row < 5; ++row) {
                // The offsets 0, 1, 2, 1, 0 over five rows make the arrow's point. Each row is a
                // run two pixels wide, and the second arrow stands four pixels further right.
                const int dx = row < 3 ? row : 4 - row;
                const int x = cx + arrow * 4 + dx;
                FillSolidRect(dc, RECT{x, cy + row, x + 2, cy + row + 1}, ink);
            }
    }
}

// Reports the first chevron under the point and returns without touching the bands again, so the
// handler may change them. The structure is on the stack, so a receiver has to copy what it wants
// to keep. A press elsewhere goes to the base class.
void CReBar::OnLButtonDown(UINT flags, POINT point) {
    for (UINT k = 0; k < m_bands.size(); ++k) {
        RECT c{};
        if (!GetChevronRect(k, &c) || !PtInRect(c, point))
            continue;
        NMREBARCHEVRON nm{};
        nm.hdr.hwndFrom = GetSafeHwnd();
        nm.hdr.idFrom = GetDlgCtrlID();
        nm.hdr.code = RBN_CHEVRONPUSHED;
        nm.uBand = k;
        nm.wID = m_bands[k].info.wID;
        nm.lParam = m_bands[k].info.lParam;
        nm.rc = c;
        SendToParent(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&nm));
        return;
    }
    CWnd::OnLButtonDown(flags, point);
}
