#include "platform/ui/ComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <utility>

class CComboBox::Combo : public QComboBox {
public:
    Combo(CComboBox* owner, QWidget* parent) : QComboBox(parent), m_owner(owner) {}
    void showPopup() override {
        m_owner->Notify(CBN_DROPDOWN);
        if (m_owner->m_droppedWidth > 0)
            view()->setMinimumWidth(m_owner->m_droppedWidth);
        QComboBox::showPopup();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        m_owner->Notify(CBN_CLOSEUP);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        UINT key = 0;
        switch (e->key()) {
            case Qt::Key_PageUp:
                key = VK_PRIOR;
                break;
            case Qt::Key_PageDown:
                key = VK_NEXT;
                break;
            case Qt::Key_End:
                key = VK_END;
                break;
            case Qt::Key_Home:
                key = VK_HOME;
                break;
            case Qt::Key_Left:
                key = VK_LEFT;
                break;
            case Qt::Key_Up:
                key = VK_UP;
                break;
            case Qt::Key_Right:
                key = VK_RIGHT;
                break;
            case Qt::Key_Down:
                key = VK_DOWN;
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                key = VK_RETURN;
                break;
            case Qt::Key_Escape:
                key = VK_ESCAPE;
                break;
            default:
                break;
        }
        if (key && m_owner->OnComboKey(key))
            return;
        QComboBox::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        QComboBox::focusInEvent(e);
        if (!std::exchange(m_owner->m_focused, true))
            m_owner->Notify(CBN_SETFOCUS);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QComboBox::focusOutEvent(e);
        // Focus moving into the list or the edit part stays inside the combo.
        QWidget* next = QApplication::focusWidget();
        if (next && (next == this || isAncestorOf(next) || view()->isAncestorOf(next)))
            return;
        if (std::exchange(m_owner->m_focused, false))
            m_owner->Notify(CBN_KILLFOCUS);
    }

private:
    CComboBox* m_owner;
};

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CWnd::Create("", style, rect, parent, id))
        return FALSE;
    m_combo = new Combo(this, GetWidget());
    const bool editable = (style & 0x3) == CBS_DROPDOWN;
    m_combo->setEditable(editable);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    if (editable) {
        m_combo->setCompleter(nullptr);  // completion is the control's own
        QObject::connect(m_combo->lineEdit(), &QLineEdit::textEdited, GetWidget(),
                         [this](const QString&) { Notify(CBN_EDITUPDATE); });
    }
    QObject::connect(m_combo, qOverload<int>(&QComboBox::activated), GetWidget(), [this](int) {
        Notify(CBN_SELCHANGE);
        Notify(CBN_SELENDOK);
    });
    m_combo->setGeometry(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    m_combo->show();
    return TRUE;
}

QComboBox* CComboBox::GetCombo() const {
    return m_combo;
}

void CComboBox::OnSize(UINT, int cx, int cy) {
    if (m_combo)
        m_combo->setGeometry(0, 0, cx, cy);
}

void CComboBox::Notify(UINT code) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
    else
        OnReflect(code);
}

BOOL CComboBox::OnChildNotify(UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
    if (msg != WM_COMMAND)
        return FALSE;
    *result = 0;
    return OnReflect(HIWORD(wParam));
}

BOOL CComboBox::OnReflect(UINT) {
    return FALSE;
}

BOOL CComboBox::OnComboKey(UINT) {
    return FALSE;
}

int CComboBox::AddString(const char* text) {
    return InsertString(-1, text);
}

int CComboBox::InsertString(int index, const char* text) {
    if (index < 0 || index > m_combo->count())
        index = m_combo->count();
    // Adding items selects nothing, as in Windows (Qt selects the first).
    const QSignalBlocker quiet(m_combo);
    const bool none = m_combo->currentIndex() < 0;
    const QString typed = m_combo->isEditable() ? m_combo->lineEdit()->text() : QString();
    m_combo->insertItem(index, QString::fromUtf8(text));
    if (none) {
        m_combo->setCurrentIndex(-1);
        if (m_combo->isEditable())
            m_combo->lineEdit()->setText(typed);
    }
    return index;
}

int CComboBox::DeleteString(int index) {
    if (index < 0 || index >= m_combo->count())
        return CB_ERR;
    m_combo->removeItem(index);
    return m_combo->count();
}

int CComboBox::GetCount() const {
    return m_combo ? m_combo->count() : 0;
}

int CComboBox::GetCurSel() const {
    return m_combo ? m_combo->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
    if (index < -1 || index >= m_combo->count())
        return CB_ERR;
    const QSignalBlocker quiet(m_combo);
    m_combo->setCurrentIndex(index);
    return index;
}

std::string CComboBox::GetLBText(int index) const {
    return m_combo->itemText(index).toStdString();
}

int CComboBox::SelectString(int start, const char* text) {
    const QString prefix = QString::fromUtf8(text);
    const int n = m_combo->count();
    for (int k = 1; k <= n; ++k) {
        const int i = (start + k + n) % n;
        if (m_combo->itemText(i).startsWith(prefix, Qt::CaseInsensitive)) {
            SetCurSel(i);
            if (m_combo->isEditable())
                m_combo->lineEdit()->setText(m_combo->itemText(i));
            return i;
        }
    }
    return CB_ERR;
}

int CComboBox::FindStringExact(int start, const char* text) const {
    const QString wanted = QString::fromUtf8(text);
    const int n = m_combo->count();
    for (int k = 1; k <= n; ++k) {
        const int i = (start + k + n) % n;
        if (m_combo->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return CB_ERR;
}

DWORD CComboBox::GetEditSel() const {
    if (!m_combo->isEditable())
        return 0;
    QLineEdit* e = m_combo->lineEdit();
    int start = e->cursorPosition(), end = start;
    if (e->hasSelectedText()) {
        start = e->selectionStart();
        end = start + int(e->selectedText().size());
    }
    return DWORD(MAKELPARAM(start, end));
}

BOOL CComboBox::SetEditSel(int start, int end) {
    if (!m_combo->isEditable())
        return FALSE;
    QLineEdit* e = m_combo->lineEdit();
    const int length = int(e->text().size());
    if (end < 0 || end > length)
        end = length;
    start = std::clamp(start, 0, length);
    e->setSelection(start, end - start);
    return TRUE;
}

BOOL CComboBox::GetDroppedState() const {
    return m_combo && m_combo->view()->isVisible();
}

void CComboBox::ShowDropDown(BOOL show) {
    if (show)
        m_combo->showPopup();
    else
        m_combo->hidePopup();
}

int CComboBox::SetDroppedWidth(int width) {
    m_droppedWidth = width;
    return width;
}

void CComboBox::SetWindowText(const char* text) {
    CWnd::SetWindowText(text);
    if (m_combo && m_combo->isEditable())
        m_combo->lineEdit()->setText(QString::fromUtf8(text ? text : ""));
}

std::string CComboBox::GetWindowText() const {
    if (m_combo && m_combo->isEditable())
        return m_combo->lineEdit()->text().toStdString();
    return m_combo ? m_combo->currentText().toStdString() : CWnd::GetWindowText();
}
