#include "shell/BarImport.h"

CBarImport::~CBarImport() {
    m_shell.DestroyWindow();
    DestroyWindow();
}

BOOL CBarImport::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, "BarImport", style, rect, parent, id);
}

void CBarImport::SetImageList(HIMAGELIST images) {
    m_shell.SetImageList(images);
}

int CBarImport::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    // A browser that cannot start leaves an empty bar, not a failed strip.
    const RECT none{0, 0, 0, 0};
    m_shell.Create(WS_CHILD | WS_VISIBLE, none, this, kShellId);
    return 0;
}

void CBarImport::OnSize(UINT type, int cx, int cy) {
    if (m_shell.GetSafeHwnd()) {
        m_shell.MoveWindow(0, 0, cx, cy);
        m_shell.Invalidate(TRUE);
    }
    CWnd::OnSize(type, cx, cy);
}
