/*
 * Provides a wizard sheet with its own buttons, window colour and optional smaller size, and a
 * page class that works with it. The sheet creates its buttons in OnCreate, and OnInitDialog
 * shrinks the window and records the page rectangle. A page that becomes active sets the wizard
 * buttons and posts WM_WIZARD_PLACE_PAGE, on which the sheet moves it into that rectangle.
 * SetWizardSize has to be called before the sheet is initialised, because that is when Shrink uses
 * the size.
 */
#include "wizards/DlgWizard.h"

#include "controls/CtrlTabPanel.h"
#include "controls/FontMgr.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/ui/SysColor.h"

namespace {

constexpr UINT TCM_GETCURSEL = 0x130B;

}  // namespace

// ---- the sheet

CDlgWizard::CDlgWizard(const char* caption, CWnd* parent, UINT firstPage)
    : CPropertySheet(caption, parent, firstPage) {
    m_psh.dwFlags |= PSH_WIZARD;
    // White in the classic scheme, the desktop's window colour in a dark one.
    m_background = GetSysColorBrush(COLOR_WINDOW);
}

CDlgWizard::~CDlgWizard() {
    // The window goes while the button members still exist; the base destructor would run after
    // they are destroyed.
    DestroyWindow();
}

void CDlgWizard::SetWizardSize(int width, int height) {
    m_wantedWidth = width;
    m_wantedHeight = height;
}

int CDlgWizard::OnCreate() {
    if (CPropertySheet::OnCreate() == -1)
        return -1;
    // The sheet's buttons are the program's own from the start; the sheet
    // lays them out as its own.
    const RECT none{0, 0, 0, 0};
    // The buttons take the standard wizard ids, by which Shrink and the pages find them through
    // GetDlgItem.
    struct {
        CCtrlBtnMac* button;
        UINT id;
    } buttons[] = {{&m_back, ID_WIZBACK},
                   {&m_next, ID_WIZNEXT},
                   {&m_finish, ID_WIZFINISH},
                   {&m_cancel, IDCANCEL}};
    for (auto& b : buttons)
        b.button->Create(ButtonText(b.id), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, b.id);
    return 0;
}

BOOL CDlgWizard::OnInitDialog() {
    const BOOL result = CPropertySheet::OnInitDialog();
    // Lets the Tab key move into the controls of the page, which is a child window of the sheet.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    const HFONT font = CFontMgr::Instance().GetFont(0, 8, false, false);
    for (CCtrlBtnMac* b : {&m_back, &m_next, &m_finish, &m_cancel})
        b->SetFont(font);
    Shrink();
    return result;
}

// Makes the window smaller, never larger, and takes its children along. For a window of 500 by 400
// and a wanted size of 450 by 0, dx is -50 and dy 0: buttons move 50 to the left, while the tab
// control and the page lose 50 in width.
void CDlgWizard::Shrink() {
    if (m_wantedWidth <= 0 && m_wantedHeight <= 0)
        return;
    RECT window;
    GetWindowRect(&window);
    const int oldWidth = window.right - window.left, oldHeight = window.bottom - window.top;
    const int width = m_wantedWidth > 0 && m_wantedWidth < oldWidth ? m_wantedWidth : oldWidth;
    const int height =
        m_wantedHeight > 0 && m_wantedHeight < oldHeight ? m_wantedHeight : oldHeight;
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    const int dx = width - oldWidth, dy = height - oldHeight;

    // The active page must stay last, since r still holds its new rectangle after the loop and
    // becomes m_pageRect.
    CWnd* windows[] = {GetDlgItem(IDOK),       GetDlgItem(IDCANCEL),   GetDlgItem(ID_APPLY_NOW),
                       GetDlgItem(ID_WIZBACK), GetDlgItem(ID_WIZNEXT), GetDlgItem(ID_WIZFINISH),
                       GetTabControl(),        GetActivePage()};
    RECT r{0, 0, 0, 0};
    for (CWnd* w : windows) {
        if (!w || !w->GetWidget())
            continue;
        w->GetWindowRect(&r);
        ScreenToClient(&r);
        if (dynamic_cast<CButton*>(w)) {
            OffsetRect(&r, dx, dy);
        } else {
            r.right += dx;
            r.bottom += dy;
        }
        w->MoveWindow(r);
    }
    m_pageRect = r;
    CenterWindow();
}

void CDlgWizard::PlaceActivePage() {
    // Without a wanted size Shrink has recorded no rectangle, so the page keeps the place the
    // sheet gave it.
    if (m_wantedWidth <= 0 && m_wantedHeight <= 0)
        return;
    if (CPropertyPage* page = GetActivePage(); page && page->GetWidget())
        page->MoveWindow(m_pageRect);
}

BOOL CDlgWizard::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr && hdr->code == TCN_SELCHANGE) {
        const int index = int(::SendMessage(hdr->hwndFrom, TCM_GETCURSEL, 0, 0));
        // The newly selected page is refreshed before the sheet handles the change. Pages not
        // derived from CDlgWizardPage are passed over by the cast.
        if (auto* page = dynamic_cast<CDlgWizardPage*>(GetPage(index)))
            page->LoadPage();
    }
    return CPropertySheet::OnNotify(wParam, lParam, result);
}

BOOL CDlgWizard::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == ID_APPLY_NOW) {
        // The command stops here and only puts the active page back in its place.
        PostMessage(WM_WIZARD_PLACE_PAGE);
        return TRUE;
    }
    return CPropertySheet::OnCommand(wParam, lParam);
}

HBRUSH CDlgWizard::OnCtlColor(HDC, CWnd*, UINT) {
    return GetSysColorBrush(COLOR_WINDOW);
}

LRESULT CDlgWizard::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_WIZARD_PLACE_PAGE) {
        PlaceActivePage();
        return 0;
    }
    if (msg == DM_SETDEFID) {
        // Moving the default mark may turn a button into a plain push
        // button; ours keep their own look.
        const LRESULT result = CPropertySheet::WindowProc(msg, wParam, lParam);
        // BS_OWNERDRAW is one value of the type field and not a separate bit, so the whole field
        // is compared and replaced.
        for (CCtrlBtnMac* b : {&m_back, &m_next, &m_finish, &m_cancel})
            if (b->GetWidget() && (b->GetStyle() & BS_TYPEMASK) != BS_OWNERDRAW)
                b->ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
        return result;
    }
    return CPropertySheet::WindowProc(msg, wParam, lParam);
}

// ---- the page

CDlgWizardPage::CDlgWizardPage() : CPropertyPage(kEmptyFrame) {}

CDlgWizardPage::~CDlgWizardPage() = default;

BOOL CDlgWizardPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // The first load comes after the base has initialised the page; later ones come from the
    // sheet's selection notice.
    LoadPage();
    return TRUE;
}

BOOL CDlgWizardPage::OnSetActive() {
    if (!CPropertyPage::OnSetActive())
        return FALSE;
    CPropertySheet* sheet = GetSheet();
    if (!sheet)
        return TRUE;
    // Of three pages the first gets Next, the second Back and Next, the last Back and Finish. A
    // single page gets Finish alone, and its other two buttons are hidden below.
    const int index = sheet->GetActiveIndex(), count = sheet->GetPageCount();
    LPARAM flags = 0;
    if (index > 0)
        flags |= PSWIZB_BACK;
    if (index < count - 1)
        flags |= PSWIZB_NEXT;
    if (index == count - 1)
        flags |= PSWIZB_FINISH;
    // Posted, not sent, so that it takes effect after the sheet has finished switching pages.
    sheet->PostMessage(PSM_SETWIZBUTTONS, 0, flags);
    if (count == 1)
        for (UINT id : {ID_WIZBACK, ID_WIZNEXT})
            if (CWnd* b = sheet->GetDlgItem(id))
                b->ShowWindow(SW_HIDE);
    // Wizard mode would show the page's title instead.
    sheet->SetWindowText(sheet->GetCaption().c_str());
    // Posted for the same reason: a move made now could be undone when the sheet places the page
    // itself.
    sheet->PostMessage(WM_WIZARD_PLACE_PAGE);
    return TRUE;
}

BOOL CDlgWizardPage::OnEraseBkgnd(HDC dc) {
    RECT client;
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    // TRUE tells Windows that the background is done, so it is not erased a second time.
    return TRUE;
}
