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
    if (m_shell.Create(WS_CHILD | WS_VISIBLE, none, this, kShellId)) {
        // Tab and F6 reach the tree, the filter and the list inside.
        m_shell.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
        m_shell.GetFilePane().ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    }
    return 0;
}

void CBarImport::OnSize(UINT type, int cx, int cy) {
    if (m_shell.GetSafeHwnd()) {
        m_shell.MoveWindow(0, 0, cx, cy);
        m_shell.Invalidate(TRUE);
    }
    CWnd::OnSize(type, cx, cy);
}
