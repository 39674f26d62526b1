#include "controls/CtrlComboBox.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QApplication>
#include <QTimer>

#include "platform/ui/SysColor.h"

BOOL CCtrlComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CComboBox::Create(style, rect, parent, id);
}

BOOL CCtrlComboBox::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_SYSCHAR)
        return TRUE;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        if (CWnd* parent = GetParent())
            parent->SetFocus();
    return CComboBox::PreTranslateMessage(msg);
}

BOOL CCtrlComboBox::OnReflect(UINT code) {
    switch (code) {
        case CBN_SETFOCUS:
            m_focused = TRUE;
            return TRUE;
        case CBN_KILLFOCUS:
            m_focused = FALSE;
            if (CWnd* parent = GetParent())
                parent->SendMessage(WM_COMBO_EDITEND, reinterpret_cast<WPARAM>(GetSafeHwnd()),
                                    m_changed);
            m_committed = GetWindowText();
            m_changed = FALSE;
            return TRUE;
        case CBN_EDITUPDATE:
            if (m_autoComplete)
                AutoComplete();
            return TRUE;
        case CBN_DROPDOWN:
            OnDropDown();
            return TRUE;
        default:
            return FALSE;
    }
}

void CCtrlComboBox::AutoComplete() {
    const std::string typed = GetWindowText();
    if (QString::fromStdString(typed).compare(QString::fromStdString(m_committed),
                                              Qt::CaseInsensitive) != 0) {
        m_committed.clear();
        m_changed = TRUE;
    }
    const DWORD sel = GetEditSel();
    const int start = LOWORD(sel), end = HIWORD(sel);
    if (SelectString(-1, typed.c_str()) == CB_ERR) {
        SetWindowText(typed.c_str());
        SetEditSel(start, end);
        return;
    }
    // Overtype the completed part; a caret inside the typed text stays.
    if (end < int(typed.size()))
        SetEditSel(start, end);
    else
        SetEditSel(int(typed.size()), -1);
}

void CCtrlComboBox::OnDropDown() {
    const QFontMetrics metrics(GetCombo()->font());
    int widest = 0;
    for (int i = 0; i < GetCount(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(GetLBText(i))));
    SetDroppedWidth(widest + GetSystemMetrics(SM_CXVSCROLL) + metrics.horizontalAdvance('0'));
}

CCtrlComboInList::CCtrlComboInList(int item, int subItem, const char* text, int selection)
    : m_item(item), m_subItem(subItem), m_choices{text ? text : ""}, m_selection(selection) {}

CCtrlComboInList::CCtrlComboInList(int item, int subItem, std::vector<std::string> choices,
                                   int selection)
    : m_item(item), m_subItem(subItem), m_choices(std::move(choices)), m_selection(selection) {}

BOOL CCtrlComboInList::Create(DWORD style, const RECT& rect, CWnd* list, UINT id) {
    if (!CCtrlComboBox::Create(style, rect, list, id))
        return FALSE;
    SetFont(list->GetFont());
    for (const std::string& c : m_choices)
        AddString(c.c_str());
    SetCurSel(m_selection);
    GetCombo()->setFocus();
    return TRUE;
}

BOOL CCtrlComboInList::OnComboKey(UINT key) {
    if (key != VK_ESCAPE && key != VK_RETURN)
        return CCtrlComboBox::OnComboKey(key);
    if (key == VK_ESCAPE)
        m_escape = TRUE;
    if (CWnd* list = GetParent())
        list->SetFocus();
    return TRUE;
}

BOOL CCtrlComboInList::OnReflect(UINT code) {
    if (code == CBN_CLOSEUP) {
        if (CWnd* list = GetParent())
            list->SetFocus();
        return TRUE;
    }
    if (code == CBN_KILLFOCUS && !m_reported) {
        m_reported = true;
        CWnd* list = GetParent();
        if (list && list->GetParent()) {
            const std::string text = GetWindowText();
            NMLVDISPINFO info{};
            info.hdr = NMHDR{list->GetSafeHwnd(), GetDlgCtrlID(), LVN_ENDLABELEDIT};
            info.item.mask = LVIF_TEXT;
            info.item.iItem = m_item;
            info.item.iSubItem = m_subItem;
            info.item.pszText = m_escape ? nullptr : text.c_str();
            info.item.cchTextMax = int(text.size());
            list->GetParent()->SendMessage(WM_NOTIFY, list->GetDlgCtrlID(),
                                           reinterpret_cast<LPARAM>(&info));
        }
        PostMessage(WM_CLOSE);
        return TRUE;
    }
    return CCtrlComboBox::OnReflect(code);
}

void CCtrlComboInList::OnClose() {
    // Deleted once the message that closed it has returned.
    QTimer::singleShot(0, qApp, [this] { delete this; });
}

BOOL CCtrlComboWithDisabled::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CCtrlComboBox::Create(style, rect, parent, id))
        return FALSE;
    m_selEndOk = RegisterWindowMessage("ComboSelEndOK");
    return TRUE;
}

BOOL CCtrlComboWithDisabled::IsItemEnabled(int index) const {
    if (index < 0 || index >= std::min(GetCount(), int(m_flags.size())))
        return TRUE;
    return m_flags[index] == 1;
}

void CCtrlComboWithDisabled::SetItemEnabled(int index, BOOL enabled) {
    if (index < 0)
        return;
    if (index >= int(m_flags.size()))
        m_flags.resize(index + 1, 0);  // items below that were never set count as disabled
    m_flags[index] = enabled ? 1 : 0;
    ApplyFlags();
}

void CCtrlComboWithDisabled::ApplyFlags() {
    auto* model = qobject_cast<QStandardItemModel*>(GetCombo()->model());
    if (!model)
        return;
    for (int i = 0; i < GetCount(); ++i)
        if (QStandardItem* item = model->item(i)) {
            const bool on = IsItemEnabled(i);
            item->setEnabled(on);
            item->setForeground(on ? QBrush() : QBrush(QColor(0x80, 0x80, 0x80)));
        }
}

bool CCtrlComboWithDisabled::KeyboardMove(UINT key) {
    const int n = GetCount(), cur = GetCurSel();
    int to = CB_ERR;
    if (key == VK_HOME || key == VK_PRIOR) {
        for (int i = 0; i < n && to == CB_ERR; ++i)
            if (IsItemEnabled(i))
                to = i;
    } else if (key == VK_END || key == VK_NEXT) {
        for (int i = n - 1; i >= 0 && to == CB_ERR; --i)
            if (IsItemEnabled(i))
                to = i;
    } else if ((key == VK_DOWN || key == VK_RIGHT) && cur >= 0) {
        for (int i = cur + 1; i < n && to == CB_ERR; ++i)
            if (IsItemEnabled(i))
                to = i;
    } else if ((key == VK_UP || key == VK_LEFT) && cur >= 0) {
        for (int i = cur - 1; i >= 0 && to == CB_ERR; --i)
            if (IsItemEnabled(i))
                to = i;
    }
    if (to != CB_ERR)
        SetCurSel(to);
    return true;
}

BOOL CCtrlComboWithDisabled::OnComboKey(UINT key) {
    if (key < VK_PRIOR || key > VK_DOWN)
        return FALSE;
    ApplyFlags();
    // Open or closed, the keys pass over disabled items; the move sends no
    // selection change.
    return KeyboardMove(key);
}

BOOL CCtrlComboWithDisabled::OnReflect(UINT code) {
    if (code == CBN_SELENDOK) {
        m_savedText = GetWindowText();
        PostMessage(m_selEndOk, 0, 0);
        return TRUE;
    }
    if (code == CBN_DROPDOWN)
        ApplyFlags();
    return CCtrlComboBox::OnReflect(code);
}

LRESULT CCtrlComboWithDisabled::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == m_selEndOk && m_selEndOk != 0) {
        const int found = FindStringExact(-1, GetWindowText().c_str());
        if (found != CB_ERR && IsItemEnabled(found)) {
            SetWindowText(m_savedText.c_str());
            if (CWnd* parent = GetParent())
                parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CBN_SELCHANGE),
                                    reinterpret_cast<LPARAM>(GetSafeHwnd()));
        }
        return 0;
    }
    return CCtrlComboBox::WindowProc(msg, wParam, lParam);
}
