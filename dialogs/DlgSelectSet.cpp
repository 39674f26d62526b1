/*
 * Holds a set of items for the caller, shows them in a list box and writes the user's choice back
 * into them on OK. OnCreate makes the controls with empty rectangles and fills the list from
 * m_items, so items have to be added before that; OnSize then places everything. The line number
 * in the list equals the index in m_items, and OnOK relies on it to copy the states back. The walk
 * over chosen items reads only m_items, so it also works once the window is gone.
 */
#include "dialogs/DlgSelectSet.h"

#include "controls/CtrlLabel.h"
#include "controls/FontMgr.h"
#include "platform/mfc/Exception.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"

namespace {

constexpr UINT kEmptyFrame = 103;
constexpr UINT kTextSelectAll = 10150, kTextCancel = 10177, kTextOk = 10217;

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

}  // namespace

CDlgSelectSet::CDlgSelectSet(const char* caption, const char* heading, CWnd* parent,
                             int singleChoice)
    : CDialog(kEmptyFrame, parent),
      m_caption(caption ? caption : ""),
      m_heading_text(heading ? heading : ""),
      m_singleChoice(singleChoice),
      m_heading(std::make_unique<CCtrlLabel>()) {
    // White in the classic scheme, the desktop's window colour in a dark one.
    m_background = GetSysColorBrush(COLOR_WINDOW);
}

// The window goes here, while virtual calls still reach this class's OnDestroy; in the base
// destructor they no longer would.
CDlgSelectSet::~CDlgSelectSet() {
    DestroyWindow();
}

void CDlgSelectSet::AddItem(const char* text, void* data, int chosen) {
    // Each item has its own allocation, so a POSITION, which is a plain pointer to an item, stays
    // valid when the vector grows.
    m_items.push_back(std::make_unique<Item>(Item{text ? text : "", data, chosen}));
}

CDlgSelectSet::POSITION CDlgSelectSet::GetFirstCheckedPosition() const {
    for (const auto& item : m_items)
        if (item->chosen)
            return item.get();
    return nullptr;
}

// Finds the successor by searching from the start again. With A chosen, B not and C chosen, a call
// at A gives A's text and moves pos to C; the next call gives C and leaves pos null.
void CDlgSelectSet::GetNextChecked(POSITION& pos, std::string& text, void*& data) const {
    if (pos == nullptr)
        AfxThrowInvalidArgException("no chosen item at this position");
    text = pos->text;
    data = pos->data;
    bool after = false;
    POSITION next = nullptr;
    for (const auto& item : m_items) {
        // Tested before the comparison with pos below, otherwise the item at pos would be found as
        // its own successor.
        if (after && item->chosen) {
            next = item.get();
            break;
        }
        if (item.get() == pos)
            after = true;
    }
    pos = next;
}

// The cast holds because OnCreate makes a CCheckListBox whenever m_singleChoice is 0. Before the
// window is made and after it is destroyed the result is null in either mode.
CCheckListBox* CDlgSelectSet::GetCheckList() const {
    return m_singleChoice ? nullptr : static_cast<CCheckListBox*>(m_list.get());
}

int CDlgSelectSet::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    ModifyStyle(0, WS_CLIPCHILDREN | WS_THICKFRAME | WS_MAXIMIZEBOX);
    CFontMgr& fonts = CFontMgr::Instance();
    const HFONT small = fonts.GetFont(0, 8, false, false);
    const RECT none{0, 0, 0, 0};

    m_heading->Create(m_heading_text.c_str(), WS_CHILD | WS_VISIBLE, none, this, kHeadingId);
    m_heading->SetTextFont(fonts.GetFont(2, 10, true, false));
    m_heading->SetBkColor(GetSysColor(COLOR_WINDOW));
    m_heading->SetBorder(FALSE);

    // LBS_SORT must stay out of this style: sorted lines would no longer match the order of
    // m_items.
    const DWORD listStyle =
        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY;
    // Starting at 0 makes a single-choice list open on its first line when no item is chosen. When
    // several are, the last one wins.
    int chosenCount = 0, selected = 0;
    if (m_singleChoice) {
        m_list = std::make_unique<CListBox>();
        m_list->Create(listStyle, none, this, kListId);
    } else {
        auto checks = std::make_unique<CCheckListBox>();
        checks->Create(listStyle, none, this, kListId);
        m_list = std::move(checks);
    }
    m_list->SetFont(small);
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = *m_items[i];
        const int line = m_list->AddString(item.text.c_str());
        m_list->SetItemDataPtr(line, item.data);
        if (CCheckListBox* checks = GetCheckList()) {
            checks->SetCheck(line, item.chosen);
            if (item.chosen)
                ++chosenCount;
        } else if (item.chosen) {
            selected = line;
        }
    }
    if (m_singleChoice && !m_items.empty())
        m_list->SetCurSel(selected);

    m_selectAll.Create(Text(kTextSelectAll).c_str(),
                       WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX | (m_singleChoice ? 0 : WS_VISIBLE),
                       none, this, kSelectAllId);
    m_selectAll.SetFont(small);
    // Ticked when no line is left unchosen; an empty list counts as such, since 0 == 0.
    m_selectAll.SetCheck(chosenCount == int(m_items.size()) ? BST_CHECKED : BST_UNCHECKED);

    m_ok.Create(Text(kTextOk).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, IDOK);
    m_cancel.Create(Text(kTextCancel).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this,
                    IDCANCEL);
    m_ok.SetFont(small);
    m_cancel.SetFont(small);
    SetDefID(IDOK);
    // Comes after the controls are made, because OnSize can only place them once they exist.
    SetWindowPos(nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowText(m_caption.c_str());
    return 0;
}

void CDlgSelectSet::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // Sizes can arrive before OnCreate has made the list, and a zero size leaves no room to lay
    // out.
    if (cx == 0 || cy == 0 || !m_list || !m_list->GetSafeHwnd())
        return;
    // In a client area of 400 x 300 the buttons start at y 261, the select-all box at 231, and the
    // list runs from 40 to 230, which is 190 high.
    const int left = 20, top = 15, right = cx - 20, bottom = cy - 15;
    m_heading->MoveWindow(left, top, right - left, 20);
    m_cancel.MoveWindow(right - 80, bottom - 24, 80, 24);
    m_ok.MoveWindow(right - 180, bottom - 24, 80, 24);
    m_selectAll.MoveWindow(left, bottom - 54, right - left, 24);
    m_list->MoveWindow(left, top + 25, right - left, bottom - 55 - (top + 25));
}

BOOL CDlgSelectSet::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kSelectAllId && HIWORD(wParam) == BN_CLICKED) {
        OnSelectAll();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgSelectSet::OnSelectAll() {
    CCheckListBox* checks = GetCheckList();
    if (!checks)
        return;
    // Changes the lines on screen only. The items keep their states until OnOK, so Cancel still
    // discards a select-all.
    const int state = m_selectAll.GetCheck();
    for (int i = 0; i < checks->GetCount(); ++i)
        checks->SetCheck(i, state);
}

void CDlgSelectSet::OnOK() {
    // With no line selected this is -1, which matches no index, so every item ends up unchosen.
    const int selected = m_list->GetCurSel();
    CCheckListBox* checks = GetCheckList();
    int i = 0;
    for (auto& item : m_items) {
        if (checks)
            item->chosen = checks->GetCheck(i);
        else
            item->chosen = i == selected ? 1 : 0;
        ++i;
    }
    // Last, because the states above are read from the list, which does not outlive the window.
    CDialog::OnOK();
}

void CDlgSelectSet::OnDestroy() {
    CDialog::OnDestroy();
    // The list's window goes with the dialog's; its object goes with it.
    if (m_list) {
        m_list->DestroyWindow();
        m_list.reset();
    }
}

HBRUSH CDlgSelectSet::OnCtlColor(HDC, CWnd*, UINT) {
    return GetSysColorBrush(COLOR_WINDOW);
}
