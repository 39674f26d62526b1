/*
 * Draws and runs a strip of overlapping tabs, wide at the top, with scroll buttons at its left
 * end. Layout measures the captions from x = 0, shifts the tabs by the button width and the scroll
 * position m_first, and rebuilds the regions that HitTest and painting use. A press selects,
 * scrolls or arms a drag; timers repeat the scroll or start the drag, and the release moves or
 * copies the tab. The parent hears of it through WM_NOTIFY. Renaming puts a line edit over the
 * current tab and runs an event loop until the edit ends.
 */
#include "controls/CtrlTabBtm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

#include "platform/gdi/TextLayout.h"
#include "platform/ui/Accessible.h"
#include "platform/ui/Button.h"
#include "platform/ui/HostWnd.h"
#include "platform/ui/SysColor.h"

namespace {

// The count is cut to 32 bits and wraps after about 49.7 days. OnTimer subtracts two readings as
// unsigned numbers, which stays right across the wrap: 50 - 4294967246 comes out as 100.
DWORD TickCount() {
    using namespace std::chrono;
    return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The constructor's font, and the one SetTabFont falls back on when it is given null or no font
// can be created.
LOGFONT BuiltInFont() {
    LOGFONT lf{};
    lf.lfHeight = 12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Microsoft Sans Serif");
    return lf;
}

// LineTo leaves its end point unpainted, so a line from x = 0 to 7 covers 7 pixels. The old pen
// goes back into the DC before the delete, since a pen must not be deleted while it is selected.
void Line(HDC dc, COLORREF colour, int x0, int y0, int x1, int y1) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The first steps the scroll while a button is held; the second waits before a drag starts and
// then keeps the drag cursor up to date.
constexpr UINT_PTR kRepeatTimer = 1, kDragTimer = 2;

}  // namespace

// One entry for each pixel row, with one byte for each glyph in the order first, previous, next,
// last. OnPaint reads the bits from the left and paints where a bit is clear.
const BYTE CCtrlTabBtm::kGlyphRows[7][4] = {{0xBD, 0xFB, 0xDF, 0xBD}, {0xB9, 0xF3, 0xCF, 0x9D},
                                            {0xB1, 0xE3, 0xC7, 0x8D}, {0xA3, 0xC7, 0xE3, 0xC5},
                                            {0xB1, 0xE3, 0xC7, 0x8D}, {0xB9, 0xF3, 0xCF, 0x9D},
                                            {0xBD, 0xFB, 0xDF, 0xBD}};

// The item owns its region. MoveTab and the vector shift unique_ptrs, not items, so the region is
// freed once, together with its tab.
CCtrlTabBtm::CCtrlTabBtmItem::~CCtrlTabBtmItem() {
    if (region)
        DeleteObject(region);
}

CCtrlTabBtm::CCtrlTabBtm() : m_background(GetSysColor(COLOR_BTNFACE)) {
    const LOGFONT lf = BuiltInFont();
    m_font = CreateFontIndirect(&lf);
    LOGFONT bold = lf;
    bold.lfWeight = FW_BOLD;
    m_bold = CreateFontIndirect(&bold);
}

CCtrlTabBtm::~CCtrlTabBtm() {
    // The rename ends first, while tabs and window still exist: it restores the old caption and
    // lays the strip out again. That layout measures with m_bold, so the fonts go last.
    EndRename(false, m_current);
    DestroyWindow();
    m_tabs.clear();
    for (Skin& skin : m_skins)
        if (skin.bitmap)
            DeleteObject(skin.bitmap);
    m_tooltip.DestroyWindow();
    DeleteObject(m_font);
    DeleteObject(m_bold);
}

BOOL CCtrlTabBtm::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CWnd::Create("", style, rect, parent, id))
        return FALSE;
    PreSubclassWindow();
    return TRUE;
}

void CCtrlTabBtm::PreSubclassWindow() {
    // The rename edit is a child of the strip; this style keeps the strip's painting off it.
    ModifyStyle(0, WS_CLIPCHILDREN);
    Layout(3, m_current);
}

// The bold font is derived from the font actually created, so both share face and height. With
// redraw FALSE the tabs keep their old widths until the next Layout.
void CCtrlTabBtm::SetTabFont(const LOGFONT* font, BOOL redraw) {
    DeleteObject(m_font);
    DeleteObject(m_bold);
    m_font = font ? CreateFontIndirect(font) : nullptr;
    if (!m_font) {
        const LOGFONT lf = BuiltInFont();
        m_font = CreateFontIndirect(&lf);
    }
    LOGFONT bold{};
    GetObject(m_font, sizeof bold, &bold);
    bold.lfWeight = FW_BOLD;
    m_bold = CreateFontIndirect(&bold);
    if (redraw) {
        Layout(3, m_current);
        Invalidate(TRUE);
    }
}

// Skin 0 dresses the first and previous buttons, skin 1 the next and last. The strip takes the
// bitmap over and deletes it when another replaces it or in the destructor; passing the same
// bitmap again just changes the margins. A null skin brings the plain push-button frame back.
void CCtrlTabBtm::SetButtonSkin(int which, HBITMAP skin, BOOL sideBySide, int left, int right,
                                int top, int bottom) {
    if (which < 0 || which > 1)
        return;
    Skin& s = m_skins[which];
    if (s.bitmap && s.bitmap != skin)
        DeleteObject(s.bitmap);
    s = Skin{skin, sideBySide, left, right, top, bottom};
    Invalidate(FALSE);
}

// OnPaint overwrites these with the button text colour while skin 0 has no bitmap, so they take
// effect only together with that skin.
void CCtrlTabBtm::SetGlyphColours(const COLORREF colours[4]) {
    std::copy(colours, colours + 4, m_glyphColours);
    Invalidate(FALSE);
}

BOOL CCtrlTabBtm::PreTranslateMessage(MSG* msg) {
    if ((GetStyle() & TBS_TOOLTIPS) && m_tooltip.IsCreated() &&
        (msg->message == WM_MOUSEMOVE || msg->message == WM_LBUTTONDOWN ||
         msg->message == WM_LBUTTONUP))
        m_tooltip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

// Tools are numbered from 1 for tabs, so tab i has k = i + 1, and from -1 down to -4 for the
// buttons.
void CCtrlTabBtm::SetToolRect(int k, const RECT& r) {
    if (m_tooltip.IsCreated())
        m_tooltip.SetToolRect(this, ToolId(k), r);
}

// Copies the text and leaves the source as it is. The target keeps its own rectangle, because a
// text travels with its tab while a place belongs to the number. If the source has no tool, the
// target loses its own, so a tab without a text still has none after a shift.
void CCtrlTabBtm::MoveToolText(int from, int to) {
    std::string text;
    RECT r{};
    if (m_tooltip.GetToolInfo(this, ToolId(from), &text, nullptr)) {
        if (!m_tooltip.GetToolInfo(this, ToolId(to), nullptr, &r))
            r = RECT{0, 0, 0, 0};
        m_tooltip.AddTool(this, text.c_str(), &r, ToolId(to));
    } else {
        m_tooltip.DelTool(this, ToolId(to));
    }
}

void CCtrlTabBtm::OnSize(UINT, int cx, int cy) {
    // A zero width or height gives no room to lay out, so the last layout stands.
    if (cx && cy)
        Layout(3, m_current);
}

// OnPaint covers the whole client area with one copy from a bitmap; erasing before it would only
// flicker.
BOOL CCtrlTabBtm::OnEraseBkgnd(HDC) {
    return TRUE;
}

// With H = 20, four buttons take 4 * 17 + 3 = 71 pixels and two take 37.
int CCtrlTabBtm::TabsStart() const {
    RECT r;
    GetClientRect(&r);
    return ButtonsShown() ? ButtonCount() * (r.bottom - 3) + 3 : 0;
}

// Places the tabs as if unscrolled and without buttons, and returns the last right edge. Widths
// come from the bold font even for tabs drawn in the normal one, so a tab keeps its width when it
// becomes current. Neighbours overlap by H / 2: with H = 20 and two captions 30 wide, the tabs
// span 0 to 54 and 44 to 98, their captions 10 to 44 and 54 to 88.
int CCtrlTabBtm::MeasureTabs() {
    RECT client;
    GetClientRect(&client);
    const int H = client.bottom;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, m_bold);
    std::vector<int> widths;
    for (const auto& tab : m_tabs) {
        RECT r{0, 0, 0, 0};
        const int h = DrawText(dc, tab->caption.c_str(), int(tab->caption.size()), &r, DT_CALCRECT);
        widths.push_back(h > 0 ? r.right - r.left : 0);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    if ((GetStyle() & TBS_EQUALWIDTH) && !widths.empty()) {
        const int widest = *std::max_element(widths.begin(), widths.end());
        std::fill(widths.begin(), widths.end(), widest);
    }
    int x = 0;
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        CCtrlTabBtmItem& t = *m_tabs[i];
        const int w = widths[i];
        t.tab = RECT{x, 1, x + H + w + 4, H - 1};
        t.captionRect = RECT{x + H / 2, 1, x + H / 2 + w + 4, H - 1};
        x += (t.tab.right - t.tab.left) - H / 2;
    }
    return m_tabs.empty() ? 0 : m_tabs.back()->tab.right;
}

// Needs fresh MeasureTabs results: the shift is added to the stored rectangles, so a second call
// without measuring would move the tabs twice. Tabs before m_first - 1 are hidden (shape 0), tab
// m_first - 1 shrinks to a sliver (1 if current, else 2), and the rest are whole (3 or 4).
void CCtrlTabBtm::PositionTabs(int dx) {
    RECT client;
    GetClientRect(&client);
    const int H = client.bottom;
    const int xs = TabsStart();
    const int f = m_first;
    const int n = int(m_tabs.size());
    for (int i = 0; i < n; ++i) {
        CCtrlTabBtmItem& t = *m_tabs[i];
        const int width = t.tab.right - t.tab.left;
        if (i < f - 1) {
            t.shape = 0;
            t.captionRect = RECT{0, 0, 0, 0};
            dx += H / 2 - width;
        } else if (i == f - 1) {
            t.shape = t.current ? 1 : 2;
            t.tab = RECT{xs, 1, xs + H / 2, H - 1};
            t.captionRect = RECT{0, 0, 0, 0};
            // Takes back the room the tab would have used, so tab m_first starts at xs as well.
            // With H = 20, xs = 71, m_first = 1 and a first tab 54 wide, dx becomes 71 + 10 - 54 =
            // 27 and the second tab moves from 44 to 71.
            dx += H / 2 - width;
        } else {
            // Shape 3 keeps its upper right corner, as nothing covers the current tab and the last
            // has no neighbour on that side. Shape 4 gives the corner up to the next tab.
            t.shape = (t.current || i == n - 1) ? 3 : 4;
            t.tab = RECT{t.tab.left + dx, t.tab.top, t.tab.right + dx, t.tab.bottom};
            t.captionRect = RECT{t.captionRect.left + dx, t.captionRect.top,
                                 t.captionRect.right + dx, t.captionRect.bottom};
        }
        const LONG L = t.tab.left, T = t.tab.top, R = t.tab.right, B = t.tab.bottom;
        const LONG h = B - T;
        // The region is built from six points whatever the shape: slivers repeat some, and a
        // hidden tab passes six zeros, which enclose nothing.
        POINT p[6] = {};
        switch (t.shape) {
            case 1:
                for (int k = 0; k < 6; k += 3) {
                    p[k] = {L, T};
                    p[k + 1] = {L, B};
                    p[k + 2] = {L + h / 2, T};
                }
                break;
            case 2:
                p[0] = {L, T};
                p[1] = {L + h / 4, h / 2};
                for (int k = 2; k < 6; ++k)
                    p[k] = {L, B};
                break;
            case 3:
            case 4:
                p[0] = {L, T};
                p[1] = {L + h / 4, h / 2};
                p[2] = {L + h / 2, B};
                p[3] = {R - h / 2, B};
                p[4] = {R - h / 4, h / 2};
                p[5] = t.shape == 3 ? POINT{R, T} : POINT{R - h / 2, T};
                break;
            default:
                break;
        }
        if (t.region)
            DeleteObject(t.region);
        t.region = CreatePolygonRgn(p, 6, WINDING);
        SetToolRect(i + 1, t.captionRect);
    }
}

void CCtrlTabBtm::Apply(int first) {
    m_first = first;
    MeasureTabs();
    PositionTabs(TabsStart());
}

// Expects measured tabs, at least one. It scrolls back tab by tab and undoes the step that pushes
// the last tab past W: with m_first = 3, the row ending at 250 and W = 300, a step that makes it
// end at 320 is taken back. The closing Apply replaces the rectangles left over from that trial.
void CCtrlTabBtm::Fill() {
    RECT client;
    GetClientRect(&client);
    const int W = client.right;
    PositionTabs(TabsStart());
    // Never empty room at the right while tabs are scrolled away at the left.
    while (m_first > 0 && m_tabs.back()->tab.right < W) {
        --m_first;
        MeasureTabs();
        PositionTabs(TabsStart());
        if (m_tabs.back()->tab.right > W) {
            ++m_first;
            break;
        }
    }
    Apply(std::max(0, m_first));
}

// Requests: 0 goes one tab back, 1 one tab on, 2 brings index into view, 4 goes to the start, 5 to
// the end, 6 follows the rename edit; 3 keeps the position and fills spare room at the right.
// Nothing is repainted here.
void CCtrlTabBtm::Layout(int request, int index) {
    // Before the window exists there is nothing to lay out; PreSubclassWindow does it once the
    // window is there.
    if (!GetWidget())
        return;
    RECT client;
    GetClientRect(&client);
    const int W = client.right;
    const int total = MeasureTabs();
    const int count = int(m_tabs.size());
    // W is compared with the row's width without buttons, because they vanish when this holds.
    // State 0 marks them hidden, and their tooltips shrink to nothing.
    if ((GetStyle() & TBS_AUTOHIDEBUTTONS) && (count <= 1 || W >= total)) {
        std::fill(std::begin(m_buttons), std::end(m_buttons), 0);
        m_first = 0;
        PositionTabs(0);
        if (request == 6)
            PlaceRenameEdit(0, index);
        for (int k = -1; k >= -4; --k)
            SetToolRect(k, RECT{0, 0, 0, 0});
        return;
    }
    const int H = client.bottom;
    if (ButtonCount() == 2) {
        SetToolRect(-1, RECT{0, 0, 0, 0});
        SetToolRect(-2, RECT{0, 0, H - 2, H});
        SetToolRect(-3, RECT{H - 2, 0, 2 * H - 3, H});
        SetToolRect(-4, RECT{0, 0, 0, 0});
    } else {
        SetToolRect(-1, RECT{0, 0, H - 2, H});
        SetToolRect(-2, RECT{H - 2, 0, 2 * H - 3, H});
        SetToolRect(-3, RECT{2 * H - 5, 0, 3 * H - 7, H});
        SetToolRect(-4, RECT{3 * H - 7, 0, 4 * H - 9, H});
    }
    // Only hidden buttons are reset. A held one keeps its state 3, so a repeating scroll survives
    // the layout it causes.
    for (int& s : m_buttons)
        if (s == 0)
            s = 1;
    if (count == 0)
        return;
    MeasureTabs();
    const int xs = TabsStart();
    switch (request) {
        case 0:
            PositionTabs(xs);
            if (m_first > 0)
                Apply(m_first - 1);
            break;
        case 1:
            PositionTabs(xs);
            // Scrolls on only while the last tab is cut off at the right, and stops once the last
            // tab is the first one shown.
            if (W < m_tabs.back()->tab.right && m_first + 1 != count)
                Apply(m_first + 1);
            break;
        case 2: {
            PositionTabs(xs);
            if (index < 0 || index >= count)
                break;
            const CCtrlTabBtmItem& t = *m_tabs[index];
            // A sliver is tab m_first - 1, so one step back shows it whole.
            if (t.shape == 1 || t.shape == 2) {
                Apply(m_first - 1);
                break;
            }
            // Brings a tab in from the right. Shape 3 is required, so this works for the current
            // and the last tab. It ends when the tab fits or has become the first one shown, as
            // happens with a tab wider than the strip.
            while (m_first < index && m_tabs[index]->shape == 3 && W < m_tabs[index]->tab.right &&
                   xs < m_tabs[index]->tab.left) {
                ++m_first;
                MeasureTabs();
                PositionTabs(xs);
            }
            break;
        }
        case 4:
            Apply(0);
            break;
        case 5:
            // Starting from the last tab, Fill scrolls back as far as the width allows, which
            // leaves the row's end at the right.
            m_first = count - 1;
            Fill();
            break;
        case 6:
            PositionTabs(xs);
            PlaceRenameEdit(xs, index);
            break;
        default:
            Fill();
            break;
    }
}

// The areas join without gaps: with H = 20 the four buttons cover 0 to 18, 18 to 35, 35 to 53 and
// 53 to 71, where the tabs begin. PtInRect leaves out the right edge, so neighbours share no
// pixel.
RECT CCtrlTabBtm::HitRect(int hit) const {
    RECT client;
    GetClientRect(&client);
    const int H = client.bottom;
    if (ButtonCount() == 2) {
        if (hit == TABBTM_HIT_PREV)
            return RECT{0, 0, H - 2, H};
        if (hit == TABBTM_HIT_NEXT)
            return RECT{H - 2, 0, 2 * H - 3, H};
        return RECT{0, 0, 0, 0};
    }
    switch (hit) {
        case TABBTM_HIT_FIRST:
            return RECT{0, 0, H - 2, H};
        case TABBTM_HIT_PREV:
            return RECT{H - 2, 0, 2 * H - 5, H};
        case TABBTM_HIT_NEXT:
            return RECT{2 * H - 5, 0, 3 * H - 7, H};
        case TABBTM_HIT_LAST:
            return RECT{3 * H - 7, 0, 4 * H - 9, H};
        default:
            return RECT{0, 0, 0, 0};
    }
}

namespace {

// The state slot of a hit code and the layout request its press makes.
int SlotOf(int hit) {
    switch (hit) {
        case TABBTM_HIT_FIRST:
            return 2;
        case TABBTM_HIT_PREV:
            return 0;
        case TABBTM_HIT_NEXT:
            return 1;
        default:
            return 3;
    }
}

int RequestOf(int hit) {
    switch (hit) {
        case TABBTM_HIT_FIRST:
            return 4;
        case TABBTM_HIT_PREV:
            return 0;
        case TABBTM_HIT_NEXT:
            return 1;
        default:
            return 5;
    }
}

}  // namespace

// Returns a tab index or a TABBTM_HIT code; callers tell them apart by the sign. Tabs are tried in
// index order, so where the current tab's right corner lies over the next tab the lower index
// wins, as in the picture.
int CCtrlTabBtm::HitTest(int x, int y) const {
    const POINT p{x, y};
    for (int hit : {TABBTM_HIT_FIRST, TABBTM_HIT_PREV, TABBTM_HIT_NEXT, TABBTM_HIT_LAST}) {
        if (m_buttons[SlotOf(hit)] == 0)
            continue;
        if (ButtonCount() == 2 && (hit == TABBTM_HIT_FIRST || hit == TABBTM_HIT_LAST))
            continue;
        if (PtInRect(HitRect(hit), p))
            return hit;
    }
    for (int i = 0; i < int(m_tabs.size()); ++i)
        if (m_tabs[i]->shape != 0 && PtInRegion(m_tabs[i]->region, x, y))
            return i;
    return TABBTM_HIT_NONE;
}

// The record lives on this stack frame, so its pointer is good only during the call. For an index
// that is no tab, such as a button's code, the tab fields stay zero. The result is the parent's
// answer; without a parent it is 0, which RenameTab takes as consent.
LRESULT CCtrlTabBtm::Notify(UINT code, int index, int x, int y) {
    CWnd* parent = GetParent();
    if (!parent)
        return 0;
    NMTABBTM rec{};
    rec.hdr = NMHDR{GetSafeHwnd(), GetDlgCtrlID(), code};
    rec.index = index;
    rec.x = x;
    rec.y = y;
    if (index >= 0 && index < int(m_tabs.size())) {
        const CCtrlTabBtmItem& t = *m_tabs[index];
        std::snprintf(rec.caption, sizeof rec.caption, "%s", t.caption.c_str());
        rec.data = t.data;
        rec.captionRect = t.captionRect;
        rec.current = t.current;
        rec.selected = t.selected;
    }
    return parent->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&rec));
}

// With scroll TRUE the row moves just far enough to show the tab; with FALSE the tab becomes the
// first one shown, unless Fill finds room to pull others back in. SetMultiSel's result is ignored,
// since it declines without TBS_MULTISEL. The parent is not told of the change here; OnPress does
// that for clicks.
int CCtrlTabBtm::SelectTab(int index, BOOL scroll, BOOL toggle) {
    if (index < 0 || index >= int(m_tabs.size()))
        return TABBTM_RANGE;
    if (m_current >= 0 && m_current < int(m_tabs.size()))
        m_tabs[m_current]->current = FALSE;
    m_current = index;
    m_tabs[index]->current = TRUE;
    if (scroll) {
        Layout(2, index);
    } else {
        m_first = index;
        Layout(3, index);
    }
    Invalidate(FALSE);
    SetMultiSel(index, scroll, toggle);
    // Accessible children count from 1; 0 is the strip itself.
    NotifyWinEvent(EVENT_OBJECT_SELECTION, GetSafeHwnd(), OBJID_CLIENT, index + 1);
    return 0;
}

long CCtrlTabBtm::GetAccessibleRole(long element) {
    if (element == CHILDID_SELF)
        return ROLE_SYSTEM_PAGETABLIST;
    return element <= GetTabCount() ? ROLE_SYSTEM_PAGETAB : CWnd::GetAccessibleRole(element);
}

std::string CCtrlTabBtm::GetAccessibleName(long element) {
    if (element < 1 || element > GetTabCount())
        return CWnd::GetAccessibleName(element);
    return StripMnemonic(m_tabs[std::size_t(element - 1)]->caption);
}

DWORD CCtrlTabBtm::GetAccessibleState(long element) {
    if (element < 1 || element > GetTabCount())
        return CWnd::GetAccessibleState(element);
    const CCtrlTabBtmItem& tab = *m_tabs[std::size_t(element - 1)];
    DWORD state = STATE_SYSTEM_SELECTABLE;
    if (tab.current || tab.selected)
        state |= STATE_SYSTEM_SELECTED;
    // Shape 0 is a tab scrolled out at the left, which cannot be clicked either.
    if (tab.shape == 0)
        state |= STATE_SYSTEM_INVISIBLE;
    if (!IsWindowEnabled())
        state |= STATE_SYSTEM_UNAVAILABLE;
    return state;
}

long CCtrlTabBtm::GetAccessibleElementCount() {
    return GetTabCount();
}

RECT CCtrlTabBtm::GetAccessibleElementRect(long element) {
    if (element < 1 || element > GetTabCount())
        return CWnd::GetAccessibleElementRect(element);
    return m_tabs[std::size_t(element - 1)]->tab;
}

// The changed flags tell OnPress which tabs to report. Toggling flips one tab but leaves the
// current one alone; otherwise a tab not yet selected becomes the sole selection, and one already
// selected changes nothing. Example: 1 and 3 are selected and 2 is clicked. SelectTab has made 2
// current, so 2 is set, 1 and 3 are cleared, and three notifications follow.
int CCtrlTabBtm::SetMultiSel(int index, BOOL mark, BOOL toggle) {
    if (!(GetStyle() & TBS_MULTISEL))
        return TABBTM_NOMULTISEL;
    if (index < 0 || index >= int(m_tabs.size()))
        return TABBTM_RANGE;
    for (auto& t : m_tabs)
        t->changed = FALSE;
    CCtrlTabBtmItem& tab = *m_tabs[index];
    if (toggle && index != m_current) {
        tab.selected = !tab.selected;
        tab.changed = mark;
    } else if (!toggle && !tab.selected) {
        tab.selected = TRUE;
        tab.changed = TRUE;
        for (int i = 0; i < int(m_tabs.size()); ++i)
            if (i != index && i != m_current && m_tabs[i]->selected) {
                m_tabs[i]->selected = FALSE;
                m_tabs[i]->changed = mark;
            }
    }
    if (mark)
        Layout(2, index);
    Invalidate(FALSE);
    return 0;
}

// An index equal to the tab count appends. The caption limit of 29 counts bytes, not characters.
// The current tab stays the same tab, so its index may grow; a first tab does not become current
// by itself.
int CCtrlTabBtm::InsertTab(int index, const std::string& caption, void* data) {
    if (index < 0 || index > int(m_tabs.size()))
        return TABBTM_RANGE;
    if (caption.size() > 29)
        return TABBTM_TOOLONG;
    try {
        auto item = std::make_unique<CCtrlTabBtmItem>();
        item->caption = caption;
        item->data = data;
        m_tabs.insert(m_tabs.begin() + index, std::move(item));
    } catch (const std::bad_alloc&) {
        return TABBTM_NOMEMORY;
    }
    // Every text after the new tab moves on with its tab; the new tab has none.
    if (m_tooltip.IsCreated()) {
        // Runs from the top down, so no text is overwritten before it has moved. Inserting at 1
        // into three tabs moves text 3 to 4 and 2 to 3, then clears 2.
        for (int k = int(m_tabs.size()) - 1; k > index; --k)
            MoveToolText(k, k + 1);
        m_tooltip.DelTool(this, ToolId(index + 1));
    }
    if (m_current >= index)
        ++m_current;
    Layout(3, m_current);
    Invalidate(FALSE);
    return index;
}

int CCtrlTabBtm::DeleteTab(int index) {
    const int count = int(m_tabs.size());
    if (index < 0 || index >= count)
        return TABBTM_RANGE;
    if (m_tooltip.IsCreated()) {
        // Runs upwards, the reverse of InsertTab: deleting tab 1 of four moves text 3 to 2 and 4
        // to 3, then drops 4.
        for (int k = index + 2; k <= count; ++k)
            MoveToolText(k, k - 1);
        m_tooltip.DelTool(this, ToolId(count));
    }
    // Worked out with the old count, before the erase. If the current tab goes, its right
    // neighbour slides into the same index and becomes current; for the last tab it is the left
    // neighbour.
    if (count == 1)
        m_current = -1;
    else if (index == m_current)
        m_current = index == count - 1 ? index - 1 : index;
    else if (index < m_current)
        --m_current;
    m_tabs.erase(m_tabs.begin() + index);
    for (int i = 0; i < int(m_tabs.size()); ++i)
        m_tabs[i]->current = i == m_current;
    Layout(3, m_current);
    Invalidate(FALSE);
    return 0;
}

// The target is a gap counted before the tab is taken out, so the gaps on either side of it change
// nothing and send no notification. Moving tab 1 to gap 3 of A B C D gives A C B D, with the tab
// at 3 - 1 = 2. The moved tab becomes current.
int CCtrlTabBtm::MoveTab(int from, int to, BOOL notify) {
    const int count = int(m_tabs.size());
    if (from < 0 || from >= count || to < 0 || to > count)
        return TABBTM_RANGE;
    if (to == from || to == from + 1)
        return from;
    std::unique_ptr<CCtrlTabBtmItem> item = std::move(m_tabs[from]);
    m_tabs.erase(m_tabs.begin() + from);
    const int at = from < to ? to - 1 : to;
    m_tabs.insert(m_tabs.begin() + at, std::move(item));
    if (m_tooltip.IsCreated()) {
        // The moved tab's text goes with it; those between shift by one.
        const int moved = 1000000;  // a spare id to park the text
        // Parking the text frees its number for the neighbours. In the A B C D case text 2 is
        // parked, 3 goes to 2, and the parked text lands on 3.
        MoveToolText(from + 1, moved);
        if (from < at)
            for (int k = from + 1; k <= at; ++k)
                MoveToolText(k + 1, k);
        else
            for (int k = from + 1; k > at + 1; --k)
                MoveToolText(k - 1, k);
        MoveToolText(moved, at + 1);
        m_tooltip.DelTool(this, ToolId(moved));
    }
    m_current = at;
    for (int i = 0; i < count; ++i)
        m_tabs[i]->current = i == at;
    Layout(2, at);
    Invalidate(FALSE);
    if (notify)
        Notify(TABBTM_MOVED, at);
    return at;
}

int CCtrlTabBtm::CopyTab(int from, int to, BOOL notify) {
    const int count = int(m_tabs.size());
    if (from < 0 || from >= count || to < 0 || to > count)
        return TABBTM_RANGE;
    const std::string& caption = m_tabs[from]->caption;
    // "Name (2)" or "Name(12)" counts on from its number's base.
    std::string base = caption;
    const char* pattern = "%s (%d)";
    const std::size_t n = caption.size();
    auto digit = [&](std::size_t i) { return caption[i] >= '0' && caption[i] <= '9'; };
    // A suffix counts with one digit from 2 to 9 or two digits without a leading zero; (1) and
    // (100) are plain text. The base keeps a space before the bracket, so the pattern has none.
    if (n >= 4 && caption[n - 1] == ')') {
        if (caption[n - 3] == '(' && digit(n - 2) && caption[n - 2] >= '2') {
            base = caption.substr(0, n - 3);
            pattern = "%s(%d)";
        } else if (n >= 5 && caption[n - 4] == '(' && digit(n - 3) && digit(n - 2) &&
                   caption[n - 3] != '0') {
            base = caption.substr(0, n - 4);
            pattern = "%s(%d)";
        }
    }
    std::string copy;
    // Takes the first free number from 2 up, not the source's number plus one: copying Sheet (4)
    // while Sheet (2) is free gives Sheet (2). The cut at 40 bytes keeps the text within the
    // buffer.
    for (int number = 2;; ++number) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, pattern, base.substr(0, 40).c_str(), number);
        copy = buffer;
        if (std::none_of(m_tabs.begin(), m_tabs.end(),
                         [&](const auto& t) { return t->caption == copy; }))
            break;
    }
    // The copy carries its source's data pointer. InsertTab refuses a name over 29 bytes: a
    // caption of 26 grows by 4 and fails with TABBTM_TOOLONG, which goes to the caller but not to
    // the parent.
    const int at = InsertTab(to, copy, m_tabs[from]->data);
    if (at >= 0) {
        SelectTab(at, FALSE, FALSE);
        if (notify)
            Notify(TABBTM_COPIED, at);
    } else if (at == TABBTM_NOMEMORY && notify) {
        Notify(TABBTM_FAILED, -1);
    }
    return at;
}

int CCtrlTabBtm::OnPress(int hit, UINT flags, int x, int y) {
    // Capture keeps the moves and the release coming here when the pointer leaves the strip.
    SetCapture();
    const bool ctrl = flags & MK_CONTROL;
    m_ctrl = ctrl;
    if (hit == TABBTM_HIT_NONE) {
        m_dragSource = TABBTM_HIT_NONE;
    } else if (hit < 0) {
        m_dragSource = hit;
        m_buttons[SlotOf(hit)] = 3;
        Layout(RequestOf(hit), m_current);
        Invalidate(FALSE);
        // The first step is done at once. With ticks of 100 ms and the wait of 250 ms in OnTimer,
        // the next follows after about 300 ms.
        m_lastStep = TickCount();
        SetTimer(kRepeatTimer, 100);
    } else {
        const DWORD style = GetStyle();
        // A drag is armed only if the style allows the kind that Ctrl picks and its cursor is set.
        // It starts after 300 ms with the button down, so a quick click stays a click.
        if (((style & TBS_DRAGMOVE) && !ctrl && m_moveCursor) ||
            ((style & TBS_DRAGCOPY) && ctrl && m_copyCursor)) {
            m_dragSource = m_drop = hit;
            SetTimer(kDragTimer, 300);
        } else {
            m_dragSource = TABBTM_HIT_NONE;
        }
        // Ctrl toggles the tab and leaves the current one in place. On a plain press
        // TABBTM_SELCHANGE goes out only if the current tab changed, and before the
        // TABBTM_MULTISEL messages.
        if ((style & TBS_MULTISEL) && ctrl) {
            SetMultiSel(hit, TRUE, TRUE);
        } else {
            const int old = m_current;
            SelectTab(hit, TRUE, FALSE);
            if (m_current != old)
                Notify(TABBTM_SELCHANGE, m_current, x, y);
        }
        for (int i = 0; i < int(m_tabs.size()); ++i)
            if (m_tabs[i]->changed)
                Notify(TABBTM_MULTISEL, i, x, y);
    }
    (void)y;
    return hit;
}

void CCtrlTabBtm::OnLButtonDown(UINT flags, POINT p) {
    const int hit = HitTest(p.x, p.y);
    // The parent hears of the press before the strip acts on it, so it still sees the old
    // selection.
    Notify(TABBTM_LBUTTONDOWN, hit, p.x, p.y);
    OnPress(hit, flags, p.x, p.y);
}

void CCtrlTabBtm::OnRButtonDown(UINT, POINT p) {
    Notify(TABBTM_RBUTTONDOWN, HitTest(p.x, p.y), p.x, p.y);
}

// The second press first works like a single one, and then the drag it armed is called off. The
// hit test is repeated because selecting may have scrolled another tab under the pointer.
void CCtrlTabBtm::OnLButtonDblClk(UINT flags, POINT p) {
    const int hit = OnPress(HitTest(p.x, p.y), flags, p.x, p.y);
    if (hit >= 0) {
        m_dragSource = TABBTM_HIT_NONE;
        KillTimer(kDragTimer);
        if (HitTest(p.x, p.y) == hit)
            RenameTab(hit, TRUE);
    }
}

void CCtrlTabBtm::OnTimer(UINT_PTR id) {
    if (id == kRepeatTimer) {
        for (int hit : {TABBTM_HIT_FIRST, TABBTM_HIT_PREV, TABBTM_HIT_NEXT, TABBTM_HIT_LAST}) {
            // State 3 also means the pointer is on the button: OnMouseMove lowers it to 1 outside,
            // which pauses the scroll.
            if (m_buttons[SlotOf(hit)] == 3 && TickCount() - m_lastStep >= 250) {
                Layout(RequestOf(hit), m_current);
                Invalidate(FALSE);
                m_lastStep = TickCount();
                break;
            }
        }
        return;
    }
    if (id == kDragTimer) {
        KillTimer(kDragTimer);
        if (m_dragSource < 0)
            return;
        // From here the timer ticks every 10 ms, so the cursor follows the Ctrl state that
        // OnMouseMove records. A change to a kind of drag the style does not allow cancels the
        // drag.
        SetTimer(kDragTimer, 10);
        const DWORD style = GetStyle();
        if ((style & TBS_DRAGCOPY) && m_ctrl && m_copyCursor) {
            SetDragCursor(2);
        } else if ((style & TBS_DRAGMOVE) && !m_ctrl && m_moveCursor) {
            SetDragCursor(1);
        } else {
            m_dragSource = TABBTM_HIT_NONE;
            KillTimer(kDragTimer);
            SetDragCursor(0);
            ReleaseCapture();
        }
        Invalidate(FALSE);
    }
}

// The stored kind steers more than the cursor: 1 is a move, 2 a copy, and at 0 OnPaint shows no
// drop marker and OnLButtonUp drops nothing.
void CCtrlTabBtm::SetDragCursor(int kind) {
    m_cursor = kind;
    if (!GetWidget())
        return;
    if (kind == 0)
        GetWidget()->unsetCursor();
    else
        GetWidget()->setCursor(kind == 1 ? Qt::DragMoveCursor : Qt::DragCopyCursor);
}

void CCtrlTabBtm::OnMouseMove(UINT flags, POINT p) {
    TrackMouseEvent(TME_LEAVE);
    m_ctrl = flags & MK_CONTROL;
    // A button is 3 if it was pressed and the pointer is on it, 2 if merely pointed at with no
    // mouse button down, else 1. Hidden ones stay at 0.
    for (int hit : {TABBTM_HIT_FIRST, TABBTM_HIT_PREV, TABBTM_HIT_NEXT, TABBTM_HIT_LAST}) {
        int& state = m_buttons[SlotOf(hit)];
        if (state == 0)
            continue;
        if (!PtInRect(HitRect(hit), p))
            state = 1;
        else if (m_dragSource == hit)
            state = 3;
        else if (m_dragSource == TABBTM_HIT_NONE && !(flags & (MK_LBUTTON | MK_RBUTTON)))
            state = 2;
        else
            state = 1;
    }
    Invalidate(FALSE);
    const int count = int(m_tabs.size());
    if (m_dragSource >= 0 && count > 0) {
        RECT client;
        GetClientRect(&client);
        // A quarter of H past a caption is the middle of the gap. With H = 20 and captions at 10
        // to 44 and 54 to 88, both thresholds fall at 49, so the drop position does not flip back
        // and forth.
        const int q = client.bottom / 4;
        // The drop position is a gap as MoveTab counts them and may equal the tab count; the clamp
        // gives a real tab to compare with. It moves one step per mouse message, and the row
        // scrolls along.
        int d = std::min(m_drop, count - 1);
        if (p.x >= client.right) {
            ++d;
            Layout(1, std::min(d, count - 1));
        } else if (p.x >= m_tabs[d]->captionRect.right + q) {
            ++d;
            Layout(2, std::min(d, count - 1));
        } else if (p.x < m_tabs[d]->captionRect.left - q) {
            d = std::max(0, d - 1);
            Layout(2, d);
        } else {
            return;
        }
        m_drop = d;
        Invalidate(FALSE);
    }
}

void CCtrlTabBtm::OnMouseLeave() {
    // Layout hides and shows the buttons together, so two slots speak for the rest. Hidden ones
    // must stay at 0, or HitTest would find them.
    if (m_buttons[PREV] || m_buttons[NEXT]) {
        std::fill(std::begin(m_buttons), std::end(m_buttons), 1);
        Invalidate(FALSE);
        KillTimer(kRepeatTimer);
    }
}

void CCtrlTabBtm::OnLButtonUp(UINT flags, POINT) {
    const bool ctrl = flags & MK_CONTROL;
    if (std::any_of(std::begin(m_buttons), std::end(m_buttons), [](int s) { return s != 0; })) {
        std::fill(std::begin(m_buttons), std::end(m_buttons), 1);
        Invalidate(FALSE);
        KillTimer(kRepeatTimer);
    }
    if (m_dragSource >= 0) {
        KillTimer(kDragTimer);
        // The drop takes place only if Ctrl at the release still agrees with the cursor. Cursor
        // and drag source are reset after this, because the tests here read them.
        if (m_cursor == 2 && ctrl)
            CopyTab(m_dragSource, m_drop, TRUE);
        else if (m_cursor == 1 && !ctrl)
            MoveTab(m_dragSource, m_drop, TRUE);
    }
    SetDragCursor(0);
    m_dragSource = TABBTM_HIT_NONE;
    ReleaseCapture();
}

// A tab is narrower by h / 2 on either side at the bottom. A sliver shows just the right slope of
// the tab scrolled away and no caption.
void CCtrlTabBtm::DrawTab(HDC dc, const CCtrlTabBtmItem& t, HFONT font) {
    const bool front = t.current || t.selected;
    const COLORREF fill = GetSysColor(front ? COLOR_WINDOW : COLOR_BTNFACE);
    const COLORREF ink = GetSysColor(front ? COLOR_WINDOWTEXT : COLOR_BTNTEXT);
    HBRUSH brush = CreateSolidBrush(fill);
    FillRgn(dc, t.region, brush);
    DeleteObject(brush);
    const LONG L = t.tab.left, T = t.tab.top, R = t.tab.right, B = t.tab.bottom, h = B - T;
    const COLORREF text = GetSysColor(COLOR_BTNTEXT), shadow = GetSysColor(COLOR_BTNSHADOW);
    if (t.shape == 3 || t.shape == 4) {
        Line(dc, text, L, T, L + h / 2, B);
        Line(dc, shadow, L + h / 2, B, R - h / 2, B);
        if (!t.current)
            Line(dc, shadow, R - h / 2 - 1, B, R - 1, T);
        Line(dc, text, R - h / 2, B, R, T);
        SetBkColor(dc, fill);
        SetTextColor(dc, ink);
        HGDIOBJ old = SelectObject(dc, font);
        RECT box{L + h / 2, T + 2, R - h / 2, B - 2};
        DrawText(dc, t.caption.c_str(), int(t.caption.size()), &box,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, old);
    } else if (t.shape == 1 || t.shape == 2) {
        Line(dc, text, L, B, L + h / 2, T);
        if (!t.current)
            Line(dc, shadow, L - 1, B, L + h / 2 - 1, T);
    }
}

void CCtrlTabBtm::OnSysColorChange() {
    if (!m_ownBackground)
        m_background = GetSysColor(COLOR_BTNFACE);
    Default();
}

void CCtrlTabBtm::OnPaint() {
    CPaintDC paint(this);
    if (!paint)
        return;
    RECT client;
    GetClientRect(&client);
    const int W = client.right, H = client.bottom;
    HDC dc = CreateCompatibleDC(paint);
    HBITMAP bitmap = CreateCompatibleBitmap(paint, W, H);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    if (!m_skins[0].bitmap)
        for (COLORREF& c : m_glyphColours)
            c = GetSysColor(COLOR_BTNTEXT);
    FillSolidRect(dc, client, m_background);

    if (ButtonsShown()) {
        const int n = ButtonCount();
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        Rectangle(dc, 0, 1, n * (H - 3) + 3, H);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        struct Face {
            int glyph, slot;
            RECT r;
        };
        std::vector<Face> faces;
        if (n == 2)
            faces = {{1, PREV, {1, 2, H - 2, H - 1}}, {2, NEXT, {H - 1, 2, 2 * H - 4, H - 1}}};
        else
            faces = {{0, FIRST, {1, 2, H - 2, H - 1}},
                     {1, PREV, {H - 2, 2, 2 * H - 5, H - 1}},
                     {2, NEXT, {2 * H - 4, 2, 3 * H - 7, H - 1}},
                     {3, LAST, {3 * H - 7, 2, 4 * H - 10, H - 1}}};
        for (Face& f : faces) {
            const int state = m_buttons[f.slot];
            const Skin& skin = m_skins[f.glyph < 2 ? 0 : 1];
            // The next button reaches 1 pixel further left, skinned or not:
            // the previous one stops a pixel short of it.
            RECT frame = f.r;
            if (f.glyph == 2)
                frame.left -= 1;
            if (skin.bitmap)
                DrawSkin(dc, skin, state, frame);
            else
                DrawFrameControl(dc, &frame, DFC_BUTTON,
                                 DFCS_BUTTONPUSH | (state == 3 ? DFCS_PUSHED : 0));
            // Centres the glyph of 8 by 7 pixels. With H = 20 the first face is 17 by 17 from (1,
            // 2), so the glyph starts at (5, 7). States 1 to 3 pick colours 0 to 2.
            const int gx = f.r.left + (f.r.right - f.r.left - 8) / 2;
            const int gy = f.r.top + (f.r.bottom - f.r.top - 7) / 2;
            const COLORREF ink = m_glyphColours[std::clamp(state - 1, 0, 2)];
            for (int row = 0; row < 7; ++row)
                for (int bit = 0; bit < 8; ++bit)
                    if (!(kGlyphRows[row][f.glyph] & (0x80 >> bit)))
                        SetPixel(dc, gx + bit, gy + row, ink);
        }
    }

    // The current tab is drawn after these, because it overlaps its neighbours.
    for (const auto& t : m_tabs)
        if (t->shape != 0 && !t->current)
            DrawTab(dc, *t, t->selected ? m_bold : m_font);
    const bool currentShown =
        m_current >= 0 && m_current < int(m_tabs.size()) && m_tabs[m_current]->shape != 0;
    if (currentShown)
        DrawTab(dc, *m_tabs[m_current], m_bold);

    const int xs = TabsStart();
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    // The top line breaks at the current tab, so that the tab looks open to the area above it.
    if (currentShown) {
        Line(dc, text, xs, 1, m_tabs[m_current]->tab.left, 1);
        Line(dc, text, m_tabs[m_current]->tab.right, 1, W, 1);
    } else {
        Line(dc, text, xs, 1, W, 1);
    }

    if (m_dragSource >= 0 && m_cursor != 0 && !m_tabs.empty()) {
        // The marker points at the gap: with H = 20 and a caption from 54, x0 is 54 - 5 - 3 = 46
        // and the tip falls on 49. Its rows are 7, 5, 3 and 1 pixels wide, and the limit W - 7
        // keeps it in view.
        int x0 = m_drop < int(m_tabs.size()) ? m_tabs[m_drop]->captionRect.left - H / 4 - 3
                                             : m_tabs.back()->captionRect.right + H / 4 - 3;
        x0 = std::min(x0, W - 7);
        for (int k = 0; k < 4; ++k)
            Line(dc, text, x0 + k, 1 + k, x0 + 7 - k, 1 + k);
    }
    BitBlt(paint, 0, 0, W, H, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// Picks one of four state images and draws it in three by three cells, so the margins keep their
// size while the middle stretches. A side-by-side bitmap 64 wide has images of 16: state 3 takes
// the one at x = 32, and with margins of 3 its middle of 10 stretches to 11 on a face 17 wide.
void CCtrlTabBtm::DrawSkin(HDC dc, const Skin& skin, int state, const RECT& r) {
    const int bw = skin.bitmap->width(), bh = skin.bitmap->height();
    const int iw = skin.sideBySide ? bw / 4 : bw, ih = skin.sideBySide ? bh : bh / 4;
    const int k = std::clamp(state - 1, 0, 3);
    const int sx = skin.sideBySide ? k * iw : 0, sy = skin.sideBySide ? 0 : k * ih;
    const int l = skin.left, rt = skin.right, t = skin.top, b = skin.bottom;
    const int dw = r.right - r.left, dh = r.bottom - r.top;
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, skin.bitmap);
    // Columns and rows of the grid: source offset and size, target offset and size.
    const int cols[3][4] = {
        {0, l, 0, l}, {l, iw - l - rt, l, dw - l - rt}, {iw - rt, rt, dw - rt, rt}};
    const int rows[3][4] = {{0, t, 0, t}, {t, ih - t - b, t, dh - t - b}, {ih - b, b, dh - b, b}};
    for (const auto& row : rows)
        for (const auto& col : cols) {
            // Zero margins, or a face smaller than its margins, give cells without area.
            // StretchBlt would mirror a negative size.
            if (col[1] <= 0 || row[1] <= 0 || col[3] <= 0 || row[3] <= 0)
                continue;
            const int x = r.left + col[2], y = r.top + row[2];
            if (col[1] == col[3] && row[1] == row[3])
                BitBlt(dc, x, y, col[3], row[3], src, sx + col[0], sy + row[0], SRCCOPY);
            else
                StretchBlt(dc, x, y, col[3], row[3], src, sx + col[0], sy + row[0], col[1], row[1],
                           SRCCOPY);
        }
    SelectObject(src, old);
    DeleteDC(src);
}

// Only the height of the measured text counts; left and right come from the caption rectangle,
// which MeasureTabs has fitted to the text.
RECT CCtrlTabBtm::EditRect(const CCtrlTabBtmItem& t, const std::string& measured) const {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, m_bold);
    RECT calc{0, 0, 0, 0};
    const int hc = DrawText(dc, measured.c_str(), int(measured.size()), &calc, DT_CALCRECT);
    SelectObject(dc, old);
    DeleteDC(dc);
    RECT r = t.captionRect;
    if (hc < r.bottom - r.top) {
        r.top += (r.bottom - r.top - hc) / 2;
        r.bottom -= (r.bottom - r.top - hc) / 2;
    }
    r.left += 2;
    return r;
}

namespace {

// The line edit keeps a margin of its own on either side of its text; it
// stands out by that much, so its text fills the rectangle an edit's text
// would.
constexpr int kLineEditMargin = 2;

void PlaceEdit(QLineEdit* edit, const RECT& r) {
    edit->setGeometry(r.left - kLineEditMargin, r.top, r.right - r.left + 2 * kLineEditMargin,
                      r.bottom - r.top);
}

}  // namespace

// Layout calls this with the tabs in place, and dx is the start it used. While the edit runs past
// the right edge the row scrolls on, at most until the current tab comes first; what still sticks
// out is cut off.
void CCtrlTabBtm::PlaceRenameEdit(int dx, int index) {
    if (!m_edit || index < 0 || index >= int(m_tabs.size()))
        return;
    RECT client;
    GetClientRect(&client);
    // The X keeps the measured text from being empty when the user has deleted it all.
    RECT r = EditRect(*m_tabs[index], m_tabs[index]->caption + "X");
    while (r.right > client.right && m_first < m_current) {
        ++m_first;
        MeasureTabs();
        PositionTabs(dx);
        r = EditRect(*m_tabs[index], m_tabs[index]->caption + "X");
    }
    r.right = std::min(r.right, client.right);
    PlaceEdit(m_edit, r);
    if (m_edit->cursorPosition() == m_edit->text().size() && !m_edit->hasSelectedText()) {
        // Show the text from its start.
        m_edit->setCursorPosition(0);
        m_edit->end(false);
    }
}

// Typing has already changed the tab's caption, so dropping the edit means putting the old one
// back. Without an open edit the call does nothing.
void CCtrlTabBtm::EndRename(bool keep, int index) {
    if (!m_edit)
        return;
    if (index >= 0 && index < int(m_tabs.size()))
        m_tabs[index]->caption = keep ? m_edit->text().toStdString() : m_oldCaption;
    // The member is cleared before hiding, so code that runs because of it sees no edit under way.
    // The deletion is deferred, since this can run inside an event meant for that very edit.
    QLineEdit* edit = m_edit;
    m_edit = nullptr;
    edit->hide();
    edit->deleteLater();
    if (GetWidget()) {
        Layout(3, keep ? index : m_current);
        Invalidate(FALSE);
    }
}

namespace {

// The rename loop's view of the user's input: Escape, Return and clicks
// outside the edit end it; everything else goes on as usual.
class RenameFilter : public QObject {
public:
    std::function<bool(QObject*, QEvent*)> handle;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return handle(watched, event); }
};

}  // namespace

// Blocks until the rename ends, while a nested event loop keeps the application alive, and returns
// 0 whether the text was kept or dropped. The tab must be the current one, because the typing
// handler writes to that tab's caption.
int CCtrlTabBtm::RenameTab(int index, BOOL fromMouse) {
    if (index < 0 || index >= int(m_tabs.size()))
        return TABBTM_RANGE;
    if (!(GetStyle() & TBS_RENAME))
        return TABBTM_NORENAME;
    if (index != m_current)
        return TABBTM_NOTCURRENT;
    if (m_edit)
        return TABBTM_EDITING;
    if (!GetWidget())
        return 0;
    const RECT r = EditRect(*m_tabs[index], m_tabs[index]->caption);
    m_edit = new QLineEdit(GetWidget());
    // The face and size GDI measured the caption in: a LOGFONT's positive
    // height is the cell, not the em.
    m_edit->setFont(QFontOf(m_bold));
    m_edit->setFrame(false);
    m_edit->setTextMargins(0, 0, 0, 0);
    m_edit->setMaxLength(30);
    m_edit->setText(QString::fromStdString(m_tabs[index]->caption));
    PlaceEdit(m_edit, r);
    m_edit->show();
    m_edit->setFocus();
    m_edit->selectAll();
    m_oldCaption = m_tabs[index]->caption;
    // The press took the capture; if it were held on, mouse input would not reach the edit.
    if (fromMouse)
        ReleaseCapture();
    QLineEdit* edit = m_edit;
    // The tab grows while the user types.
    QObject::connect(edit, &QLineEdit::textEdited, GetWidget(), [this, edit](const QString& text) {
        // A late signal from an edit that has already ended must not touch a caption.
        if (m_edit != edit || m_current < 0)
            return;
        m_tabs[m_current]->caption = text.toStdString();
        Layout(6, m_current);
        Invalidate(FALSE);
    });

    QEventLoop loop;
    // A caption that the parent refuses keeps the edit open.
    auto mayEnd = [this, index] { return Notify(TABBTM_ENDEDIT, index) == 0; };
    RenameFilter filter;
    // Installed on qApp, the filter sees events before the objects they are meant for, and
    // returning true swallows them. If something else has ended the rename, the first branch
    // leaves the loop.
    filter.handle = [&](QObject* watched, QEvent* event) -> bool {
        if (!m_edit) {
            loop.exit(0);
            return false;
        }
        switch (event->type()) {
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                // Escape does not ask the parent. Return does, and is swallowed even when the
                // parent refuses.
                if (key == Qt::Key_Escape) {
                    EndRename(false, index);
                    loop.exit(0);
                    return true;
                }
                if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                    if (mayEnd()) {
                        EndRename(true, index);
                        loop.exit(0);
                    }
                    return true;
                }
                return false;
            }
            case QEvent::MouseButtonPress: {
                if (watched == m_edit)
                    return false;
                // Qt can show the same press to a window object first. Waiting for the widget
                // keeps the parent from being asked twice.
                auto* w = qobject_cast<QWidget*>(watched);
                if (!w)
                    return false;
                auto* me = static_cast<QMouseEvent*>(event);
                if (w == GetWidget()) {
                    const QPoint p = me->position().toPoint();
                    if (HitTest(p.x(), p.y()) == m_current)
                        return true;  // over the tab being edited: dropped
                    if (!mayEnd())
                        return true;
                    EndRename(true, index);
                    loop.exit(0);
                    return false;  // the strip then handles the click
                }
                if (!mayEnd())
                    return true;
                // A press on another widget ends the edit and is used up by that.
                EndRename(true, index);
                loop.exit(0);
                return true;
            }
            case QEvent::MouseButtonDblClick:
                return watched != m_edit;
            default:
                return false;
        }
    };
    qApp->installEventFilter(&filter);
    // An application quit ends the edit too and still reaches the main loop.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &loop, [&] { loop.exit(0); });
    if (m_edit)
        loop.exec();
    // The filter refers to locals of this call, so it comes off before they go.
    qApp->removeEventFilter(&filter);
    // The edit is still open if a quit ended the loop; the typed text is kept without asking the
    // parent.
    if (m_edit)
        EndRename(true, index);
    return 0;
}
