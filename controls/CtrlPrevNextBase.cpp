/*
 * Moves a selection through a list of texts with two buttons and shows the current text through
 * the derived class's hooks. A click goes from OnCommand to Step, which calls SetCurSel and then
 * sends the message to the owner. SetCurSel is where index, caption and button states change
 * together.
 */
#include "controls/CtrlPrevNextBase.h"

#include <algorithm>
#include <new>

#include "platform/gdi/Brush.h"
#include "platform/ui/SysColor.h"

CCtrlPrevNextBase::CCtrlPrevNextBase(UINT notifyMsg) : m_nNotifyMsg(notifyMsg) {}

CCtrlPrevNextBase::~CCtrlPrevNextBase() = default;

BOOL CCtrlPrevNextBase::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // WS_CLIPCHILDREN keeps the background fill off the buttons and the caption.
    return CWnd::Create("CCtrlPrevNextBase", style | WS_CLIPCHILDREN, rect, parent, id);
}

int CCtrlPrevNextBase::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    // The children start empty; OnSize gives them their places.
    const RECT none{0, 0, 0, 0};
    m_btnPrev.Create("<", WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, kPrevId);
    m_btnNext.Create(">", WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, kNextId);
    m_pLabel = CreateLabel(this, kLabelId);
    // Both stay disabled until SetCurSel is called; adding items does not enable them.
    m_btnPrev.EnableWindow(FALSE);
    m_btnNext.EnableWindow(FALSE);
    return 0;
}

void CCtrlPrevNextBase::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (cx <= 0 || cy <= 0 || !m_btnPrev.GetSafeHwnd() || !m_btnNext.GetSafeHwnd())
        return;
    // Square buttons of the strip's height, at most 24 pixels and then
    // centred.
    const int side = cy < 25 ? cy : 24;
    // A strip 30 high gets buttons of 24 at top 3; one 20 high gets buttons of 20 at top 0.
    const int top = cy < 25 ? 0 : (cy - 24) / 2;
    m_btnPrev.MoveWindow(0, top, side, side);
    m_btnNext.MoveWindow(cx - side, top, side, side);
    if (m_pLabel && m_pLabel->GetSafeHwnd())
        m_pLabel->MoveWindow(side + 5, 0, std::max(0, cx - 2 * (side + 5)), cy);
}

BOOL CCtrlPrevNextBase::OnEraseBkgnd(HDC dc) {
    RECT client;
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    return TRUE;
}

BOOL CCtrlPrevNextBase::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == kPrevId || id == kNextId)) {
        // No wrap-around: at either end a click changes nothing and sends nothing.
        if (id == kPrevId) {
            if (m_nCurSel > 0)
                Step(m_nCurSel - 1);
        } else if (m_nCurSel < GetItemCount() - 1) {
            // With none selected this selects the first.
            Step(m_nCurSel + 1);
        }
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CCtrlPrevNextBase::Step(int to) {
    // The selection changes before the message goes out, so the owner already reads the new index
    // and caption in its handler.
    SetCurSel(to);
    if (m_nNotifyMsg == 0)
        return;
    if (CWnd* owner = GetOwner())
        owner->SendMessage(m_nNotifyMsg, static_cast<WPARAM>(m_nCurSel), 0);
}

int CCtrlPrevNextBase::AddItem(const char* text) {
    // When memory runs out the list stays as it was.
    try {
        auto item = std::make_unique<Item>();
        item->text = text ? text : "";
        m_items.push_back(std::move(item));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return GetItemCount() - 1;
}

CObject* CCtrlPrevNextBase::GetItemData(int index) const {
    // The test covers -1 too, so GetCurSel can be passed on with none selected.
    return index >= 0 && index < GetItemCount() ? m_items[index]->data : nullptr;
}

void CCtrlPrevNextBase::SetItemData(int index, CObject* data) {
    if (index >= 0 && index < GetItemCount())
        m_items[index]->data = data;
}

int CCtrlPrevNextBase::SetCurSel(int index) {
    const int count = GetItemCount();
    std::string text;
    if (index < 0 || index >= count) {
        m_nCurSel = -1;
    } else {
        m_nCurSel = index;
        text = m_items[index]->text;
    }
    // Called even before the window exists, unlike the button updates below, so derived strips
    // must accept that.
    SetLabelText(text.c_str());
    if (m_btnPrev.GetSafeHwnd())
        m_btnPrev.EnableWindow(m_nCurSel > 0);
    // With none selected, -1 < count - 1 holds as soon as there is one item, and fails for an
    // empty list.
    if (m_btnNext.GetSafeHwnd())
        m_btnNext.EnableWindow(m_nCurSel < count - 1);
    return m_nCurSel;
}

void CCtrlPrevNextBase::RemoveAllItems() {
    // Frees the items but not the objects their data points to.
    m_items.clear();
}
