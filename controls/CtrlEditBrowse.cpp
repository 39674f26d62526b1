/*
 * Joins a path box and a browse button into one control and tells the owner when the path has
 * changed. A path arrives in two ways: Browse puts in a dialog's answer, and typing raises
 * m_modified through EN_CHANGE until EN_KILLFOCUS settles it. On that second way FixExtension may
 * rewrite the file name before the owner is told. The filters given to AddFilter serve both the
 * file dialogs and the extension check.
 */
#include "controls/CtrlEditBrowse.h"

#include <algorithm>
#include <cctype>

#include "controls/BrowseFile.h"
#include "controls/DlgFolder.h"
#include "controls/FontMgr.h"
#include "platform/ui/SysColor.h"

namespace {

// One chooser for all controls of the class; being a local static, it is built on the first call
// and so is ready whenever it is asked for.
CCtrlEditBrowse::Chooser& TheChooser() {
    static CCtrlEditBrowse::Chooser chooser;
    return chooser;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Empty pieces are dropped, so "mpg;;mpeg;" gives just "mpg" and "mpeg". When no ';' is left, end
// becomes the list's size and the next start lies beyond it, which ends the loop.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(';', start), list.size());
        if (end > start)
            parts.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

void CCtrlEditBrowse::SetChooser(Chooser chooser) {
    TheChooser() = std::move(chooser);
}

BOOL CCtrlEditBrowse::Create(const RECT& rect, CWnd* parent, UINT id) {
    // Tab in the parent walks into the box and its button.
    return CWnd::CreateEx(WS_EX_CONTROLPARENT, "CCtrlEditBrowse", WS_CHILD | WS_VISIBLE, rect,
                          parent, id);
}

// The two vectors run in parallel, entry by entry. Order matters: the first list added supplies
// the extension that FixExtension puts in.
void CCtrlEditBrowse::AddFilter(const std::string& extList, const std::string& description) {
    m_extLists.push_back(extList);
    m_descriptions.push_back(description);
}

int CCtrlEditBrowse::OnCreate() {
    if (CCtrlPanel::OnCreate() == -1)
        return -1;
    m_edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, RECT{0, 0, 0, 0},
                  this, kEditId);
    m_edit.SetFont(CFontMgr::Instance().GetFont(6, 8, false, false));
    m_edit.EnableFileSystemCompletion();
    m_button.Create("...", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{0, 0, 40, 24}, this, kButtonId);
    m_button.SetFont(CFontMgr::Instance().GetFont(0, 8, false, false));
    return 0;
}

BOOL CCtrlEditBrowse::OnEraseBkgnd(HDC dc) {
    // The gap between the box and the button in the parent's colour, as
    // the parent gives it to a static control.
    HBRUSH brush = nullptr;
    if (CWnd* parent = GetParent())
        brush = reinterpret_cast<HBRUSH>(parent->SendMessage(
            WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(m_hWnd)));
    RECT r;
    GetClientRect(&r);
    FillRect(dc, &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    return TRUE;
}

void CCtrlEditBrowse::OnSize(UINT, int cx, int cy) {
    if (cx <= 0 || cy <= 0)
        return;
    // The button takes the right 30 pixels and 10 stay free as the gap: at a width of 200 the box
    // spans 0 to 160 and the button 170 to 200. Below 40 the box has no width.
    m_button.MoveWindow(cx - 30, 0, 30, cy);
    m_edit.MoveWindow(0, 0, std::max(cx - 40, 0), cy);
}

std::string CCtrlEditBrowse::FixExtension(const std::string& text,
                                          const std::vector<std::string>& extLists) {
    std::vector<std::string> allowed;
    for (const std::string& list : extLists)
        for (const std::string& ext : SplitList(list))
            allowed.push_back(Lower(ext));
    // Only the first list can supply an extension; if it has none, the text stays as it is,
    // whatever the later lists hold.
    const std::vector<std::string> first =
        extLists.empty() ? std::vector<std::string>() : SplitList(extLists.front());
    if (text.empty() || first.empty())
        return text;
    // A dot in a folder name is no extension.
    const size_t slash = text.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = text.rfind('.');
    const bool hasDot = dot != std::string::npos && dot >= nameStart;
    const std::string ext = hasDot ? text.substr(dot + 1) : std::string();
    if (hasDot && std::find(allowed.begin(), allowed.end(), Lower(ext)) != allowed.end())
        return text;
    // With "mpg;mpeg" and "avi" as lists, "clip.txt" becomes "clip.mpg", "a.b/clip" becomes
    // "a.b/clip.mpg", "clip." becomes "clip.mpg", and "clip.AVI" has returned unchanged above.
    return (hasDot ? text.substr(0, dot + 1) : text + ".") + first.front();
}

void CCtrlEditBrowse::NotifyOwner() {
    if (CWnd* owner = GetOwner())
        owner->SendMessage(WM_COMMAND, GetDlgCtrlID(), 0);
}

void CCtrlEditBrowse::Browse() {
    std::string start = GetPath();
    // One kind of slash makes the cut below simple: "C:\clips\a.mpg" starts the dialog in
    // "C:/clips/". A bare file name gives an empty start folder.
    std::replace(start.begin(), start.end(), '\\', '/');
    const size_t slash = start.rfind('/');
    start = slash == std::string::npos ? std::string() : start.substr(0, slash + 1);
    std::string chosen;
    if (const Chooser& chooser = TheChooser())
        chosen = chooser(m_mode, start);
    else if (m_mode & kFolder)
        chosen = BrowseFolder(start.c_str());
    else if (m_mode & kSave)
        chosen = BrowseSaveFileList(m_extLists, m_descriptions, start.c_str());
    else
        chosen = BrowseOpenFileList(m_extLists, m_descriptions, true, start.c_str());
    if (chosen.empty())
        return;
    m_edit.SetWindowText(chosen.c_str());
    m_edit.SetSel(0, -1);
    // Cleared after the text is set, so that an EN_CHANGE from that write does not make the next
    // focus loss notify a second time. It is also cleared before NotifyOwner, so the owner sees
    // IsModified as FALSE here.
    m_modified = FALSE;
    NotifyOwner();
}

BOOL CCtrlEditBrowse::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kButtonId && code == BN_CLICKED) {
        Browse();
        return TRUE;
    }
    if (id == kEditId && code == EN_CHANGE) {
        m_modified = TRUE;
        return TRUE;
    }
    if (id == kEditId && code == EN_KILLFOCUS) {
        if (!m_modified)
            return TRUE;
        if (!(m_mode & kFolder) && !m_extLists.empty()) {
            const std::string text = GetPath();
            const std::string fixed = FixExtension(text, m_extLists);
            if (fixed != text)
                m_edit.SetWindowText(fixed.c_str());
        }
        // The flag falls only after the owner has been told, so during this message IsModified
        // still answers TRUE, unlike after a dialog.
        NotifyOwner();
        m_modified = FALSE;
        return TRUE;
    }
    return CCtrlPanel::OnCommand(wParam, lParam);
}
