/*
 * Shows one page window at a time above a bottom tab strip and translates between page indexes and
 * tab indexes. The window of a shown page is held as the data of its tab; a hidden page has no
 * tab, and its window waits in m_hidden at its page index, so null there means shown. m_captions
 * runs parallel to m_hidden and supplies the text when a tab is made again. A selection change in
 * the strip arrives in OnNotify, which switches the windows first and then tells the parent.
 */
#include "controls/CtrlTabPanel.h"

#include <algorithm>
#include <stdexcept>

#include "platform/ui/Accessible.h"
#include "platform/ui/SysColor.h"

namespace {

// The strip's control id, by which OnNotify tells the strip's messages from those of the pages.
constexpr UINT kStripId = UINT(-1);

CWnd* DataWindow(const CCtrlTabBtm& strip, int tab) {
    if (tab < 0 || tab >= strip.GetTabCount())
        return nullptr;
    // The cast from void* holds because InsertPage and HidePage hand the strip a CWnd*; a pointer
    // to a derived class must be converted to CWnd* before it is stored as tab data.
    return static_cast<CWnd*>(strip.GetItem(tab).data);
}

}  // namespace

BOOL CCtrlTabPanelPg::Create(CWnd* panel, const RECT& rect, UINT id, DWORD style) {
    return CWnd::Create("CCtrlTabPanelPg", style, rect, panel, id);
}

long CCtrlTabPanelPg::GetAccessibleRole(long element) {
    return element == CHILDID_SELF ? ROLE_SYSTEM_PROPERTYPAGE : CWnd::GetAccessibleRole(element);
}

std::string CCtrlTabPanelPg::GetAccessibleName(long element) {
    const std::string title = element == CHILDID_SELF ? GetTitle() : std::string();
    return title.empty() ? CWnd::GetAccessibleName(element) : StripMnemonic(title);
}

BOOL CCtrlTabPanel::Create(DWORD stripStyle, const RECT& rect, CWnd* parent, DWORD style, UINT id) {
    // Stored before the window is made, because OnCreate reads it to create the strip.
    m_stripStyle = stripStyle;
    m_count = 0;
    return CWnd::Create("CCtrlTabPanel", style, rect, parent, id);
}

int CCtrlTabPanel::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    if (!m_strip.Create(m_stripStyle | WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, this, kStripId))
        return -1;
    m_strip.SetBackColor(GetSysColor(COLOR_WINDOW));
    return 0;
}

void CCtrlTabPanel::OnSysColorChange() {
    // The strip keeps its own copy of the colour, so a new scheme has to be handed to it again.
    m_strip.SetBackColor(GetSysColor(COLOR_WINDOW));
    Default();
}

void CCtrlTabPanel::CheckPage(int page) const {
    if (page < 0 || page >= int(m_hidden.size()))
        throw std::out_of_range("page index");
}

int CCtrlTabPanel::AddPage(int tab, CCtrlTabPanelPg* page) {
    return InsertPage(tab, page->GetTitle(), page);
}

int CCtrlTabPanel::InsertPage(int tab, const std::string& caption, CWnd* page) {
    const int at = m_strip.InsertTab(tab, caption, page);
    // A negative result is the strip's error code. Leaving here keeps m_captions and m_hidden
    // untouched and equally long.
    if (at < 0)
        return at;
    // The page's commands and notifications reach the dialog.
    page->SetOwner(GetOwner());
    page->ShowWindow(FALSE);
    m_captions.insert(m_captions.begin() + at, caption);
    m_hidden.insert(m_hidden.begin() + at, nullptr);
    ++m_count;
    RECT r;
    GetClientRect(&r);
    // Gives a page added after the panel was sized the same rectangle as OnSize: at 300 x 200 both
    // reach from 6, 6 to 294, 174.
    if (r.right > 0 && r.bottom > 20)
        page->MoveWindow(6, 6, r.right - 12, r.bottom - 32);
    return at;
}

// Without a current tab the strip's -1 is treated as tab 0, so the first shown page is returned;
// -1 comes back only when no page is shown.
int CCtrlTabPanel::GetCurPage() const {
    return TabToPage(m_strip.GetCurTab());
}

void CCtrlTabPanel::SetCurPage(int page) {
    const int tab = PageToTab(page);
    if (m_strip.SelectTab(tab, FALSE, FALSE) >= 0)
        ShowTabPage(tab);
}

CWnd* CCtrlTabPanel::GetPageWnd(int page) const {
    CheckPage(page);
    if (m_hidden[page])
        return m_hidden[page];
    return DataWindow(m_strip, PageToTab(page));
}

CCtrlTabPanelPg* CCtrlTabPanel::GetPage(int page) const {
    return dynamic_cast<CCtrlTabPanelPg*>(GetPageWnd(page));
}

// Counts down over the shown pages; a hidden one does not use up n. With page 1 of four hidden,
// tab 1 passes page 0, skips page 1 and ends at page 2.
int CCtrlTabPanel::TabToPage(int n) const {
    if (n < 0)
        n = 0;
    for (int i = 0; i < int(m_hidden.size()); ++i)
        if (!m_hidden[i] && n-- == 0)
            return i;
    return -1;
}

int CCtrlTabPanel::PageToTab(int page) const {
    CheckPage(page);
    if (m_hidden[page])
        return -1;
    // Hidden pages in front have no tab and are subtracted: with page 0 hidden, page 2 is on tab 2
    // - 1 = 1.
    int before = 0;
    for (int i = 0; i < page; ++i)
        before += m_hidden[i] ? 1 : 0;
    return page - before;
}

void CCtrlTabPanel::ShowTabPage(int tab) {
    for (int i = 0; i < m_strip.GetTabCount(); ++i)
        if (CWnd* w = DataWindow(m_strip, i))
            w->ShowWindow(i == tab);
}

void CCtrlTabPanel::HidePage(int page, BOOL hide) {
    CheckPage(page);
    if (hide && !m_hidden[page]) {
        // Must be found before m_hidden is set, since PageToTab returns -1 for a hidden page.
        const int tab = PageToTab(page);
        CWnd* w = DataWindow(m_strip, tab);
        m_hidden[page] = w;
        if (w)
            w->ShowWindow(FALSE);
        const int current = m_strip.GetCurTab();
        m_strip.DeleteTab(tab);
        if (tab == current && m_strip.GetTabCount() > 0) {
            // The tab that moved into the gap becomes current, or the new last one: hiding tab 2
            // of three selects min(2, 1) = 1.
            const int next = std::min(current, m_strip.GetTabCount() - 1);
            m_strip.SelectTab(next, FALSE, FALSE);
            ShowTabPage(next);
        }
    } else if (!hide && m_hidden[page]) {
        CWnd* w = m_hidden[page];
        // Cleared before PageToTab is asked, so that the page counts as shown and gets the tab it
        // returns to.
        m_hidden[page] = nullptr;
        const int current = m_strip.GetCurTab();
        const int tab = PageToTab(page);
        m_strip.InsertTab(tab, m_captions[page], w);
        // A tab inserted at or before the current one pushes it right. Selecting current + 1 keeps
        // the same page current: with tab 1 current and an insertion at 0, that is tab 2.
        if (current >= tab)
            m_strip.SelectTab(current + 1, FALSE, FALSE);
    }
}

void CCtrlTabPanel::UpdatePages() {
    if (!GetWidget() || m_count == 0)
        return;
    // Kept as a page index, because tab indexes shift while the loop hides and shows pages.
    const int current = GetCurPage();
    // GetPage finds hidden pages too, so they can return here. Windows that are not a
    // CCtrlTabPanelPg give null and stay as they are.
    for (int i = 0; i < int(m_hidden.size()); ++i)
        if (CCtrlTabPanelPg* page = GetPage(i))
            HidePage(i, !page->IsPageVisible());
    if (current >= 0 && m_hidden[current])
        if (CWnd* parent = GetParent(); parent && parent->GetWidget()) {
            NMHDR header{GetSafeHwnd(), GetDlgCtrlID(), TCN_SELCHANGE};
            parent->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&header));
        }
}

BOOL CCtrlTabPanel::OnEraseBkgnd(HDC dc) {
    RECT r;
    GetClientRect(&r);
    // The frame is white in black, the window colour in the frame colour
    // (the same in the classic scheme), so the current tab joins it on any
    // desktop. Outside the frame the strip's colour continues (no class
    // background here).
    HBRUSH window = GetSysColorBrush(COLOR_WINDOW);
    HPEN frame = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
    FillRect(dc, &r, window);
    HGDIOBJ oldBrush = SelectObject(dc, window);
    HGDIOBJ oldPen = SelectObject(dc, frame);
    // RoundRect leaves out its bottom edge, so the lower line falls on row bottom - 21, the row
    // where OnSize starts the strip.
    RoundRect(dc, r.left, r.top, r.right, r.bottom - 20, 10, 10);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(frame);
    return TRUE;
}

void CCtrlTabPanel::OnSize(UINT, int cx, int cy) {
    if (cx <= 0 || cy <= 0 || !m_strip.GetWidget())
        return;
    m_strip.MoveWindow(6, cy - 21, cx - 12, 20);
    const RECT page{6, 6, cx - 6, cy - 26};
    for (int i = 0; i < m_strip.GetTabCount(); ++i)
        if (CWnd* w = DataWindow(m_strip, i))
            w->MoveWindow(page);
    // These windows cannot be reached through a tab, so they are sized here and fit when they are
    // shown again.
    for (CWnd* w : m_hidden)
        if (w)
            w->MoveWindow(page);
}

BOOL CCtrlTabPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    CWnd* parent = GetParent();
    if (UINT(wParam) == kStripId) {
        *result = 0;
        if (header->code != TABBTM_SELCHANGE)
            return TRUE;
        if (m_strip.GetCurTab() >= 0)
            ShowTabPage(m_strip.GetCurTab());
        if (parent) {
            // The strip's record is copied so that its header can name the panel as sender; the
            // index in it is still a tab index, not a page index.
            CCtrlTabBtm::NMTABBTM record = *reinterpret_cast<const CCtrlTabBtm::NMTABBTM*>(lParam);
            record.hdr = NMHDR{GetSafeHwnd(), GetDlgCtrlID(), TCN_SELCHANGE};
            parent->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&record));
        }
        return TRUE;
    }
    // From a page: on to the dialog unchanged.
    if (!parent || wParam == 0)
        return FALSE;
    *result = parent->SendMessage(WM_NOTIFY, wParam, lParam);
    return TRUE;
}
