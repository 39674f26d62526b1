/*
 * Runs a wizard as a modal dialog whose pages are child dialogs created on demand. DoModal starts
 * from an empty frame; OnInitDialog then sizes the sheet, places the buttons and shows the start
 * page. After that, page changes by button or by message go through SetActivePage, which asks the
 * pages concerned through their virtual hooks. The shared state is m_active, where -1 means that
 * no page is shown and GetActivePage returns null. Pages belong in the sheet before DoModal,
 * because the page area is measured once, in OnInitDialog.
 */
#include "platform/ui/PropertySheet.h"

#include <algorithm>

#include "platform/ui/Button.h"

namespace {

constexpr int kMargin = 11, kButtonWidth = 80, kButtonHeight = 26;
// The order matches the positions in at[] in OnInitDialog, which are looked up by the same index.
constexpr UINT kButtons[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL};

}  // namespace

// ---- the page

CPropertyPage::CPropertyPage(UINT templateId, UINT) : m_pageTemplate(templateId) {}

CPropertyPage::~CPropertyPage() = default;

// The default hooks agree to every move; a page overrides the ones where it has to validate or
// refuse.
BOOL CPropertyPage::OnSetActive() {
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() {
    return TRUE;
}

LRESULT CPropertyPage::OnWizardBack() {
    return 0;
}

LRESULT CPropertyPage::OnWizardNext() {
    return 0;
}

BOOL CPropertyPage::OnWizardFinish() {
    return TRUE;
}

// ---- the sheet

CPropertySheet::CPropertySheet(const char* caption, CWnd* parent, UINT selectPage)
    : m_caption(caption ? caption : ""), m_sheetParent(parent), m_startPage(selectPage) {}

// Destroys the window while the button objects and other members still exist, since members go
// only after this body.
CPropertySheet::~CPropertySheet() {
    DestroyWindow();
}

const char* CPropertySheet::ButtonText(UINT id) {
    switch (id) {
        case ID_WIZBACK:
            return "< &Back";
        case ID_WIZNEXT:
            return "&Next >";
        case ID_WIZFINISH:
            return "Finish";
        default:
            return "Cancel";
    }
}

// Stores the bare pointer, so the page must outlive its use by the sheet. A null page is ignored,
// and the order of calls is the order of the wizard's steps.
void CPropertySheet::AddPage(CPropertyPage* page) {
    if (!page)
        return;
    page->m_sheet = this;
    m_pages.push_back(page);
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_pages[index] : nullptr;
}

INT_PTR CPropertySheet::DoModal() {
    DLGFRAME frame;
    frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    frame.caption = m_caption;
    InitModalIndirect(frame, m_sheetParent);
    // Forgets the page of an earlier run, so that the first SetActivePage does not ask it for
    // leave through OnKillActive.
    m_active = -1;
    const INT_PTR result = CDialog::DoModal();
    // The button objects have to live through the modal loop. Dropping them here lets the next run
    // make a fresh set.
    m_ownButtons.clear();
    return result;
}

BOOL CPropertySheet::OnInitDialog() {
    CDialog::OnInitDialog();
    for (UINT id : kButtons)
        if (!GetDlgItem(id)) {
            // The empty rectangle is provisional; the layout below places these buttons and a
            // derived sheet's own alike.
            auto button = std::make_unique<CButton>();
            button->Create(ButtonText(id), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                           RECT{0, 0, 0, 0}, this, id);
            m_ownButtons.push_back(std::move(button));
        }

    // The page area: the largest page frame, at least the default size.
    int pw = kPageWidth, ph = kPageHeight;
    // Frame sizes are in dialog units, which MapDialogRect turns into pixels. A page whose frame
    // does not load is passed over and has no say in the size.
    for (CPropertyPage* page : m_pages) {
        DLGFRAME frame;
        if (!LoadDialogFrame(page->m_pageTemplate, &frame))
            continue;
        RECT r{0, 0, frame.cx, frame.cy};
        MapDialogRect(&r);
        pw = std::max<int>(pw, r.right);
        ph = std::max<int>(ph, r.bottom);
    }
    m_pageArea = RECT{0, 0, pw, ph};
    // With the default area of 760 by 560, the client height is 560 + 2 * 11 + 26 = 608.
    const int cw = pw, ch = ph + 2 * kMargin + kButtonHeight;
    RECT window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // The window is larger than its client area by the frame and caption, so that difference is
    // added to reach the wanted client size.
    SetWindowPos(nullptr, 0, 0, cw + (window.right - window.left) - client.right,
                 ch + (window.bottom - window.top) - client.bottom, SWP_NOMOVE | SWP_NOZORDER);

    const int y = ph + kMargin;
    // For a width of 760, Cancel stands at 760 - 11 - 80 = 669, Next at 578 and Back at 498. Back
    // touches Next without a margin, and Finish shares Next's place because only one of the two is
    // shown.
    const int cancelX = cw - kMargin - kButtonWidth, nextX = cancelX - kMargin - kButtonWidth;
    const int at[] = {nextX - kButtonWidth, nextX, nextX, cancelX};
    for (size_t i = 0; i < std::size(kButtons); ++i)
        if (CWnd* b = GetDlgItem(kButtons[i]))
            b->MoveWindow(at[i], y, kButtonWidth, kButtonHeight);
    if (CWnd* finish = GetDlgItem(ID_WIZFINISH))
        finish->ShowWindow(SW_HIDE);

    // A start index past the last page falls back to the first. Without pages, SetActivePage finds
    // nothing and the sheet opens empty.
    const int start = m_startPage < m_pages.size() ? int(m_startPage) : 0;
    SetActivePage(start);
    return TRUE;
}

// Creates the page's window hidden, from its own frame or from a blank one if that fails to load.
// The style is rebuilt so that a frame meant for a popup becomes a plain child; of the old style
// only DS_SETFONT survives. WS_EX_CONTROLPARENT lets Tab reach the controls inside the page.
bool CPropertySheet::MakePageWindow(CPropertyPage* page) {
    DLGFRAME frame;
    if (!LoadDialogFrame(page->m_pageTemplate, &frame))
        frame = DLGFRAME{};
    frame.style = WS_CHILD | DS_CONTROL | (frame.style & DS_SETFONT);
    frame.exStyle |= WS_EX_CONTROLPARENT;
    frame.caption.clear();
    if (!page->CreateIndirect(frame, this))
        return false;
    page->ShowWindow(SW_HIDE);
    return true;
}

BOOL CPropertySheet::SetActivePage(int index) {
    CPropertyPage* page = GetPage(index);
    if (!page || !GetWidget())
        return FALSE;
    CPropertyPage* old = GetActivePage();
    // The old page is asked before anything changes, so its refusal needs no undoing. Activating
    // the current page again skips this question but still runs OnSetActive.
    if (old && old != page && !old->OnKillActive())
        return FALSE;
    if (!page->GetWidget() && !MakePageWindow(page))
        return FALSE;
    const int before = m_active;
    // Set before OnSetActive, so that a page asking the sheet for the active page from there gets
    // itself. A refusal puts the old index back, and the old page is still visible because it is
    // hidden only after this point.
    m_active = index;
    page->MoveWindow(m_pageArea);
    if (!page->OnSetActive()) {
        m_active = before;
        return FALSE;
    }
    if (old && old != page)
        old->ShowWindow(SW_HIDE);
    page->ShowWindow(SW_SHOW);
    return TRUE;
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
    CWnd* back = GetDlgItem(ID_WIZBACK);
    CWnd* next = GetDlgItem(ID_WIZNEXT);
    CWnd* finish = GetDlgItem(ID_WIZFINISH);
    if (back)
        back->EnableWindow((flags & PSWIZB_BACK) != 0);
    // Either finish flag swaps Next for Finish, and PSWIZB_FINISH alone decides whether it is
    // enabled. Flags of 0 leave Back and Next disabled, with Next visible.
    if (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) {
        if (next)
            next->ShowWindow(SW_HIDE);
        if (finish) {
            finish->ShowWindow(SW_SHOW);
            finish->EnableWindow((flags & PSWIZB_FINISH) != 0);
        }
    } else {
        if (finish)
            finish->ShowWindow(SW_HIDE);
        if (next) {
            next->ShowWindow(SW_SHOW);
            next->EnableWindow((flags & PSWIZB_NEXT) != 0);
        }
    }
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    CPropertyPage* page = GetActivePage();
    switch (LOWORD(wParam)) {
        case ID_WIZBACK:
            // Any answer but -1 moves on. Back on the first page and Next on the last give an
            // index that GetPage turns into null, so the sheet stays where it is.
            if (page && page->OnWizardBack() != -1)
                SetActivePage(m_active - 1);
            return TRUE;
        case ID_WIZNEXT:
            if (page && page->OnWizardNext() != -1)
                SetActivePage(m_active + 1);
            return TRUE;
        case ID_WIZFINISH:
            // Without an active page there is nobody to object, and the sheet ends.
            if (!page || page->OnWizardFinish())
                EndDialog(ID_WIZFINISH);
            return TRUE;
        case ID_APPLY_NOW:
            return TRUE;
        default:
            return CDialog::OnCommand(wParam, lParam);
    }
}

// Ends the sheet at once, without asking the active page.
void CPropertySheet::OnCancel() {
    EndDialog(IDCANCEL);
}

LRESULT CPropertySheet::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        // The flags come in lParam, whereas PSM_SETCURSEL takes its page index from wParam.
        case PSM_SETWIZBUTTONS:
            SetWizardButtons(DWORD(lParam));
            return 0;
        case PSM_SETCURSEL:
            return SetActivePage(int(wParam));
        case PSM_GETTABCONTROL:
            return reinterpret_cast<LRESULT>(GetTabControl() ? GetTabControl()->GetSafeHwnd()
                                                             : nullptr);
        default:
            return CDialog::WindowProc(msg, wParam, lParam);
    }
}
