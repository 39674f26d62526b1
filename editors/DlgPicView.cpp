#include "editors/DlgPicView.h"

namespace {

constexpr UINT kEmptyFrame = 103;
constexpr int kWidth = 640, kHeight = 480;

}  // namespace

CDlgPicView::CDlgPicView(CWnd* parent) : CDialog(kEmptyFrame, parent) {}

CDlgPicView::~CDlgPicView() {
    DestroyWindow();
}

void CDlgPicView::SetPicture(const char* path) {
    m_title = path ? path : "";
    if (GetSafeHwnd()) {
        SetWindowText(m_title.c_str());
        m_view.SetPicture(m_title.c_str());
    }
}

int CDlgPicView::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    RECT client{};
    GetClientRect(&client);
    if (!m_view.Create(WS_CHILD | WS_VISIBLE, client, this, kViewId, "", TRUE))
        return -1;
    ModifyStyle(0, WS_THICKFRAME | WS_MAXIMIZEBOX);
    SetWindowText(m_title.c_str());
    return 0;
}

BOOL CDlgPicView::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    // Read once the view has its size, so that it builds the picture at once.
    if (!m_title.empty())
        m_view.SetPicture(m_title.c_str());
    return TRUE;
}

void CDlgPicView::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (cx > 0 && cy > 0 && m_view.GetSafeHwnd())
        m_view.MoveWindow(0, 0, cx, cy);
}

BOOL CDlgPicView::OnEraseBkgnd(HDC) {
    return TRUE;  // the view covers the client area
}
