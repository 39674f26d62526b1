/*
 * Runs the folder browser and keeps the chosen path: DoModal starts it, the hooks answer it while
 * it is open, and BrowseFolder wraps both into one call.
 */
#include "controls/DlgFolder.h"

#include "controls/CtrlMsgBox.h"
#include "platform/ui/Edit.h"

CDlgFolder::CDlgFolder(const char* title, const char* startFolder, CWnd* owner, UINT flags)
    : CFolderDialog(title, owner), m_flags(flags) {
    if (startFolder)
        m_startFolder = startFolder;
    m_statusLine = (flags & BIF_STATUSTEXT) != 0;
    m_editBox = (flags & BIF_EDITBOX) != 0;
}

// Clearing m_path first keeps a cancelled second run from leaving the earlier choice in GetPath.
INT_PTR CDlgFolder::DoModal() {
    m_path.clear();
    const INT_PTR result = CFolderDialog::DoModal();
    if (result == IDOK)
        m_path = GetFolderPath();
    return result;
}

void CDlgFolder::OnInitialized() {
    if (!m_startFolder.empty())
        SelectFolder(m_startFolder);
}

void CDlgFolder::OnSelChanged(const std::string& path) {
    if ((m_flags & BIF_STATUSTEXT) && !path.empty())
        SetStatusText(path);
}

int CDlgFolder::OnValidateFailed(const std::string&) {
    MessageBeep(MB_ICONERROR);
    return 1;
}

std::string BrowseFolder(const char* start) {
    CDlgFolder dialog(nullptr, start, nullptr,
                      BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE);
    if (dialog.DoModal() != IDOK)
        return {};
    std::string path = dialog.GetPath();
    // "/home/a" becomes "/home/a/", while "/" stays as it is, so callers can append a file name
    // directly.
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}
