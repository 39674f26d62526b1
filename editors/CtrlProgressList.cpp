/*
 * Logs tasks as rows and draws a percentage bar in the second column by custom draw. AddRow
 * appends a row and makes it the current one; SetProgress and EndRow then act on that row. m_bars
 * maps row numbers to percentages and decides which cells are drawn as bars. Its keys hold because
 * the class itself only appends rows and drops them all together in Reset.
 */
#include "editors/CtrlProgressList.h"

#include <algorithm>

#include "controls/CtrlProgTxt.h"
#include "resources/ResourceLibrary.h"

namespace {

constexpr UINT kTextTask = 10561, kTextState = 10026;
constexpr int kStateWidth = 100;

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

}  // namespace

CCtrlProgressList::CCtrlProgressList() = default;

CCtrlProgressList::~CCtrlProgressList() {
    DestroyWindow();
}

BOOL CCtrlProgressList::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The type bits are cleared first: LVS_LIST (3) or'ed with LVS_REPORT (1) would stay 3.
    style = (style & ~LVS_TYPEMASK) | LVS_REPORT | LVS_SHOWSELALWAYS;
    if (!CListCtrl::Create(style, rect, parent, id))
        return FALSE;
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    InsertColumn(0, Text(kTextTask).c_str(), LVCFMT_LEFT,
                 std::max<int>(0, rect.right - rect.left - kStateWidth));
    InsertColumn(1, Text(kTextState).c_str(), LVCFMT_LEFT, kStateWidth);
    return TRUE;
}

void CCtrlProgressList::OnSize(UINT type, int cx, int cy) {
    CListCtrl::OnSize(type, cx, cy);
    // WM_SIZE can arrive while the window is being created, before its columns exist.
    if (cx > 0 && cy > 0 && GetColumnCount() >= 2) {
        SetColumnWidth(0, cx - kStateWidth);
        SetColumnWidth(1, kStateWidth);
    }
}

void CCtrlProgressList::AddRow(const std::string& text, BOOL progress) {
    m_current = InsertItem(GetItemCount(), text.c_str());
    // After a failed insert m_current is -1, which is no bar's key, so SetProgress does nothing
    // and EndRow skips the result.
    if (m_current < 0)
        return;
    if (progress)
        m_bars[m_current] = 0;
    EnsureVisible(m_current, FALSE);
}

void CCtrlProgressList::SetProgress(int percent) {
    auto bar = m_bars.find(m_current);
    if (bar == m_bars.end())
        return;
    bar->second = std::clamp(percent, 0, 100);
    RedrawItems(m_current, m_current);
    // Paints at once, so the bar moves even while the caller is busy and handles no messages.
    UpdateWindow();
}

void CCtrlProgressList::EndRow(const std::string& result, const std::string& next) {
    if (m_current >= 0) {
        // Erased before the redraw, so that the custom draw finds no bar and leaves the cell to
        // its result text.
        m_bars.erase(m_current);
        SetItemText(m_current, 1, result.c_str());
        RedrawItems(m_current, m_current);
    }
    if (!next.empty())
        AddRow(next, FALSE);
    else if (m_current >= 0)
        EnsureVisible(m_current, FALSE);
}

void CCtrlProgressList::Reset() {
    DeleteAllItems();
    m_bars.clear();
    m_current = -1;
}

int CCtrlProgressList::GetBarValue(int row) const {
    auto bar = m_bars.find(row);
    return bar == m_bars.end() ? -1 : bar->second;
}

BOOL CCtrlProgressList::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr && hdr->hwndFrom == m_hWnd && hdr->code == NM_CUSTOMDRAW) {
            auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
            const DWORD stage = cd->nmcd.dwDrawStage;
            // Each stage asks for the next: the list for its items, an item with a bar for its
            // cells, and cell 1 is then drawn here. Rows without a bar are left to the list.
            if (stage == CDDS_PREPAINT) {
                *result = CDRF_NOTIFYITEMDRAW;
            } else if (stage == CDDS_ITEMPREPAINT) {
                *result =
                    HasBar(int(cd->nmcd.dwItemSpec)) ? CDRF_NOTIFYSUBITEMDRAW : CDRF_DODEFAULT;
            } else if (stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) && cd->iSubItem == 1) {
                const int percent = GetBarValue(int(cd->nmcd.dwItemSpec));
                const RECT& c = cd->nmcd.rc;
                const RECT r{c.left + 2, c.top + 2, c.right - 2, c.bottom - 2};
                CCtrlProgTxt::DrawBar(cd->nmcd.hdc, r, percent, std::to_string(percent) + "%",
                                      RGB(0xCC, 0xCC, 0xCC), GetFont());
                *result = CDRF_SKIPDEFAULT;
            } else {
                *result = CDRF_DODEFAULT;
            }
            return TRUE;
        }
    }
    return CListCtrl::OnChildNotify(msg, wParam, lParam, result);
}
