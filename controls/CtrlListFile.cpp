/*
 * Moves file paths between a list and the clipboard and writes a hint over the list while it is
 * empty. OnCommand offers menu commands to the command map first and leaves the rest to the base
 * list. Copy asks the virtual GetItemPath for each selected item, Paste hands the paths it finds
 * to AddFiles, and Cut is Copy followed by DeleteSelected. The last two hooks do nothing here, so
 * pasting and cutting change the list only where a derived class overrides them.
 */
#include "controls/CtrlListFile.h"

#include <algorithm>
#include <cstring>

#include "controls/FontMgr.h"
#include "platform/ui/CmdIds.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/SysColor.h"

namespace {

// Room for any path here; the 260 of MAX_PATH would cut longer ones.
constexpr int kPathRoom = 4096;

}  // namespace

BEGIN_COMMAND_MAP(CCtrlListFile, CCmdTarget)
ON_COMMAND(ID_EDIT_COPY, Copy)
ON_COMMAND(ID_EDIT_CUT, Cut)
ON_COMMAND(ID_EDIT_PASTE, Paste)
ON_COMMAND(ID_EDIT_SELECT_ALL, SelectAll)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdatePaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, OnUpdateSelectAll)
END_COMMAND_MAP()

CCtrlListFile::CCtrlListFile() = default;
CCtrlListFile::~CCtrlListFile() = default;

void CCtrlListFile::SetEmptyText(const std::string& text) {
    m_emptyText = text;
    if (GetSafeHwnd() && GetItemCount() == 0)
        Invalidate();
}

BOOL CCtrlListFile::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A zero lParam means a menu or accelerator; a control's notification carries its window
    // handle there and goes to the base.
    if (lParam == 0 && OnCmdMsg(LOWORD(wParam), CN_COMMAND, nullptr))
        return TRUE;
    return CCtrlList::OnCommand(wParam, lParam);
}

void CCtrlListFile::Copy() {
    std::vector<std::string> paths;
    std::vector<char> buffer(kPathRoom);
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED)) {
        buffer[0] = 0;
        if (GetItemPath(i, buffer.data(), kPathRoom))
            paths.emplace_back(buffer.data());
    }
    // With no path to offer, the clipboard keeps what it holds.
    if (paths.empty())
        return;
    HGLOBAL block = pixvane::ui::MakeDropFiles(paths, POINT{0, 0}, FALSE);
    if (!block)
        return;
    // Not deleted here: once set, the data source belongs to the clipboard, and the cached block
    // belongs to the data source.
    auto* source = new COleDataSource;
    source->CacheGlobalData(CF_HDROP, block);
    source->SetClipboard();
}

void CCtrlListFile::Paste() {
    COleDataObject data;
    if (data.AttachClipboard() && data.IsDataAvailable(CF_HDROP)) {
        STGMEDIUM medium{};
        if (data.GetData(CF_HDROP, &medium)) {
            auto drop = reinterpret_cast<HDROP>(medium.hGlobal);
            std::vector<std::string> paths;
            const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
            std::vector<char> buffer(kPathRoom);
            for (UINT i = 0; i < count; ++i) {
                DragQueryFile(drop, i, buffer.data(), kPathRoom);
                paths.emplace_back(buffer.data());
            }
            // The paths are copies by now, so the medium can go before AddFiles runs.
            ReleaseStgMedium(&medium);
            if (!paths.empty())
                AddFiles(paths);
        }
    }
    data.Release();
}

void CCtrlListFile::Cut() {
    // Copy must come first, as it reads the selection that DeleteSelected is there to remove.
    Copy();
    DeleteSelected();
}

void CCtrlListFile::SelectAll() {
    // Item -1 addresses every item at once.
    SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
}

void CCtrlListFile::OnUpdateCopy(CCmdUI* ui) {
    ui->Enable(GetSelectedCount() > 0);
}

void CCtrlListFile::OnUpdatePaste(CCmdUI* ui) {
    COleDataObject data;
    ui->Enable(data.AttachClipboard() && data.IsDataAvailable(CF_HDROP));
}

void CCtrlListFile::OnUpdateSelectAll(CCmdUI* ui) {
    ui->Enable(GetItemCount() > 0);
}

void CCtrlListFile::AddFiles(const std::vector<std::string>&) {}

void CCtrlListFile::DeleteSelected() {}

// Cuts a text that does not fit and always ends it with a zero: size 5 and "abcdefg" give "abcd".
// An empty text returns false with an empty buffer, and Copy skips that item.
bool CCtrlListFile::GetItemPath(int item, char* buffer, int size) {
    if (!buffer || size <= 0)
        return false;
    const std::string text = GetItemText(item, 0);
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return n > 0;
}

void CCtrlListFile::OnPaint() {
    // The list paints its ground (and in report view its column strip),
    // then the text goes over the middle.
    CCtrlList::OnPaint();
    if (GetItemCount() > 0 || m_emptyText.empty())
        return;
    HDC dc = GetDC();
    if (!dc)
        return;
    RECT client;
    GetClientRect(&client);
    HGDIOBJ old = SelectObject(dc, CFontMgr::Instance().GetFont(5, 8, false, false));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT text = client;
    const UINT format = DT_WORDBREAK | DT_NOPREFIX;
    DrawText(dc, m_emptyText.c_str(), -1, &text, format | DT_CALCRECT);
    // Centres the measured block: in a client 200 wide, a text measured from 0 to 120 moves by 40
    // and then spans 40 to 161, the extra pixel included. A text taller than the client gets a
    // negative dy and overhangs equally above and below.
    const int dx = ((client.right - client.left) - (text.right - text.left)) / 2 - text.left;
    const int dy = ((client.bottom - client.top) - (text.bottom - text.top)) / 2 - text.top;
    text.left += dx;
    // A pixel more than measured: advances in fractions of a pixel must not
    // break the widest line again.
    text.right += dx + 1;
    text.top += dy;
    text.bottom += dy;
    DrawText(dc, m_emptyText.c_str(), -1, &text, format | DT_NOCLIP);
    SelectObject(dc, old);
    ReleaseDC(dc);
}
