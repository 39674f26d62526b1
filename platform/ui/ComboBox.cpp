/*
 * Runs a Windows-style combo box on a QComboBox hosted inside the window's own widget. Create
 * builds the parts: the Combo, a transparent Overlay on which the window paints, and for
 * owner-drawn styles an ItemDelegate. What the user does in the Combo becomes CBN_ codes that
 * Notify sends to the parent, and OnChildNotify turns such messages into calls of the virtual
 * handlers. Owner-drawn items are rendered off screen by DrawnItem and painted as images, in the
 * list and in the selection field alike. Several methods use m_combo unchecked, so Create must
 * have succeeded before items are handled.
 */
#include "platform/ui/ComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/gdi/Drawing.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/SysColor.h"

namespace {

// Builds the key-state word of a mouse message: left button with Ctrl gives MK_LBUTTON |
// MK_CONTROL. Other buttons and modifiers are dropped.
WPARAM MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys) {
    WPARAM flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (keys & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (keys & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

// The system combo's layout: a 2-pixel edge, the drop button of scroll-bar
// width at the right inside it, and the edit field left of the button with
// a pixel between them; frames drawn over the combo fit it.
class ComboLayout : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        // Parts other than the arrow and the edit field, and other controls, keep the base style's
        // geometry.
        if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField))
            return QProxyStyle::subControlRect(control, option, part, widget);
        const int edge = GetSystemMetrics(SM_CXEDGE), button = GetSystemMetrics(SM_CXVSCROLL);
        // For a 100 by 24 combo with edge 2 and button 17, inner spans x 2 to 97. The arrow starts
        // at 97 + 1 - 17 = 81 and the field ends at 97 - 18 = 79, leaving pixel 80 between them.
        const QRect inner = option->rect.adjusted(edge, edge, -edge, -edge);
        if (part == SC_ComboBoxArrow)
            return QRect(inner.right() + 1 - button, inner.top(), button, inner.height());
        return inner.adjusted(0, 0, -button - 1, 0);
    }
};

// One style object serves all the combos, because QWidget::setStyle does not take ownership. The
// QPointer turns null when the application deletes the layout, so a later call makes a new one.
QStyle* TheComboLayout() {
    static QPointer<ComboLayout> layout;
    if (!layout) {
        layout = new ComboLayout;
        layout->setParent(qApp);  // lives as long as the widgets
    }
    return layout;
}

}  // namespace

// Where the window paints, over the combo's parts; the mouse passes
// through to them.
class CComboBox::Overlay : public QWidget {
public:
    Overlay(CComboBox* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a background of its own the overlay lets the combo beneath show wherever the
        // window paints nothing.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Hands the exposed region to the window, whose painting then lands on this widget and not on
    // its own.
    void paintEvent(QPaintEvent* e) override { m_owner->PaintEvent(this, e->region()); }

private:
    CComboBox* m_owner;
};

// Owner-drawn list items: DrawItem's picture, MeasureItem's height.
class CComboBox::ItemDelegate : public QStyledItemDelegate {
public:
    ItemDelegate(CComboBox* owner, QObject* parent) : QStyledItemDelegate(parent), m_owner(owner) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        UINT state = 0;
        if (option.state & QStyle::State_Selected)
            state |= ODS_SELECTED;
        if (option.state & QStyle::State_HasFocus)
            state |= ODS_FOCUS;
        if (!m_owner->IsWindowEnabled())
            state |= ODS_DISABLED;
        // The picture is made at the painter's device pixel ratio and carries it, so it covers
        // option.rect without being rescaled.
        painter->drawImage(option.rect.topLeft(),
                           m_owner->DrawnItem(index.row(), state, option.rect.size(),
                                              painter->device()->devicePixelRatioF()));
    }
    // The width stays Qt's own; the height comes from the window, so rows match what
    // WM_MEASUREITEM settled.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(),
                     m_owner->GetItemHeight(index.row()));
    }

private:
    CComboBox* m_owner;
};

// The Qt widget behind the window, reporting popup, mouse and focus changes to m_owner. It can
// outlive that window part, so each override tests m_owner before using it.
class CComboBox::Combo : public QComboBox {
public:
    Combo(CComboBox* owner, QWidget* parent) : QComboBox(parent), m_owner(owner) {}
    // The window's own part is gone; the widget goes with the window's
    // widget, after it, and hears nothing of it any more.
    void Orphan() { m_owner = nullptr; }
    void showPopup() override {
        if (!m_owner) {
            QComboBox::showPopup();
            return;
        }
        // Sent before the list is shown, so a handler can still fill it or change its width.
        m_owner->Notify(CBN_DROPDOWN);
        if (m_owner->m_droppedWidth > 0)
            view()->setMinimumWidth(m_owner->m_droppedWidth);
        QComboBox::showPopup();
    }
    // The list is closed first, then a pending release is delivered, and CBN_CLOSEUP comes last.
    // ForwardMouse clears m_leftHeld through WindowProc, so a release already passed on by
    // eventFilter is not sent twice.
    void hidePopup() override {
        QComboBox::hidePopup();
        if (!m_owner)
            return;
        // A release the popup took without passing it on still ends the
        // press.
        if (m_owner->m_leftHeld && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
            m_owner->ForwardMouse(WM_LBUTTONUP, Qt::NoButton, Qt::NoModifier,
                                  mapFromGlobal(QCursor::pos()));
        m_owner->Notify(CBN_CLOSEUP);
    }
    // The dropped list passes a release of the press that opened it.
    void Watch() {
        // Tracking makes mouse moves arrive with no button held. The edit part needs it set
        // separately, so this must run after setEditable has created that part.
        setMouseTracking(true);
        if (QLineEdit* edit = lineEdit())
            edit->setMouseTracking(true);
        view()->viewport()->installEventFilter(this);
        if (QWidget* popup = view()->parentWidget())
            popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The edit part is excluded because Create has it watched through WatchPart.
        if (m_owner && e->type() == QEvent::MouseButtonRelease && watched->isWidgetType() &&
            watched != lineEdit()) {
            auto* me = static_cast<QMouseEvent*>(e);
            // Popup positions are mapped through the screen to the combo's coordinates, so a
            // release in a list that opens below lies beyond the combo's height.
            if (me->button() == Qt::LeftButton && m_owner->m_leftHeld)
                m_owner->ForwardMouse(WM_LBUTTONUP, me->buttons(), me->modifiers(),
                                      mapFromGlobal(me->globalPosition().toPoint()));
        }
        return QComboBox::eventFilter(watched, e);
    }
    void resizeEvent(QResizeEvent* e) override {
        QComboBox::resizeEvent(e);
        // Keeps the overlay the size of the combo. A resize can come before Create has made the
        // overlay, hence the test.
        if (m_owner && m_owner->m_overlay)
            m_owner->m_overlay->setGeometry(rect());
    }
    // A list-only owner-drawn combo draws its selection field itself.
    void paintEvent(QPaintEvent* e) override {
        if (!m_owner || isEditable() || !m_owner->IsOwnerDrawn()) {
            QComboBox::paintEvent(e);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText.clear();
        option.currentIcon = QIcon();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, this);
        UINT state = ODS_COMBOBOXEDIT;
        // While the list is open the highlight belongs to its rows, so the field is drawn
        // unselected.
        if (hasFocus() && !view()->isVisible())
            state |= ODS_SELECTED | ODS_FOCUS;
        if (!isEnabled())
            state |= ODS_DISABLED;
        // The selection field is an item's height, centred in the field as
        // in the system combo, so the item draws as it does in the list.
        const int h = std::min(field.height(), m_owner->GetItemHeight(currentIndex()));
        // With a field 20 high and an item height of 16, h is 16 and the band starts (20 - 16) / 2
        // = 2 pixels down.
        const QRect band(field.left(), field.top() + (field.height() - h) / 2, field.width(), h);
        painter.drawImage(band.topLeft(), m_owner->DrawnItem(currentIndex(), state, band.size(),
                                                             devicePixelRatioF()));
    }

    void focusInEvent(QFocusEvent* e) override {
        QComboBox::focusInEvent(e);
        // m_focused remembers that the parent was told. Focus returning from the list finds it
        // true, so CBN_SETFOCUS is not repeated.
        if (m_owner && !std::exchange(m_owner->m_focused, true))
            m_owner->Notify(CBN_SETFOCUS);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QComboBox::focusOutEvent(e);
        // Focus moving into the list or the edit part stays inside the combo.
        QWidget* next = QApplication::focusWidget();
        if (!m_owner ||
            (next && (next == this || isAncestorOf(next) || view()->isAncestorOf(next))))
            return;
        // The flag pairs the two codes: CBN_KILLFOCUS goes out only if a CBN_SETFOCUS preceded it.
        if (std::exchange(m_owner->m_focused, false))
            m_owner->Notify(CBN_KILLFOCUS);
    }

private:
    CComboBox* m_owner;
};

CComboBox::~CComboBox() {
    // Deleting the widget moves the focus out of the combo.
    if (m_comboAlive)
        m_combo->Orphan();
}

// The base window comes first, since its widget is the parent of the combo and the context of the
// connections, and IsOwnerDrawn reads its style. The edit part exists only after setEditable, so
// whatever touches it follows.
BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CWnd::Create("", style, rect, parent, id))
        return FALSE;
    m_combo = new Combo(this, GetWidget());
    m_comboAlive = m_combo;
    m_combo->setStyle(TheComboLayout());
    // The low two bits are compared as a whole: CBS_DROPDOWNLIST (3) contains the bit of
    // CBS_DROPDOWN (2), so testing that bit alone would make list-only combos editable.
    const bool editable = (style & 0x3) == CBS_DROPDOWN;
    m_combo->setEditable(editable);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    if (editable) {
        m_combo->setCompleter(nullptr);  // completion is the control's own
        // textEdited fires for the user's typing and not for setText, so text set by the program
        // raises no CBN_EDITUPDATE.
        QObject::connect(m_combo->lineEdit(), &QLineEdit::textEdited, GetWidget(),
                         [this](const QString&) { Notify(CBN_EDITUPDATE); });
    }
    // activated comes from a choice by the user, even of the item already current; SetCurSel does
    // not raise it.
    QObject::connect(m_combo, qOverload<int>(&QComboBox::activated), GetWidget(), [this](int) {
        Notify(CBN_SELCHANGE);
        Notify(CBN_SELENDOK);
    });
    if (IsOwnerDrawn())
        m_combo->setItemDelegate(new ItemDelegate(this, m_combo));
    m_overlay = new Overlay(this, m_combo);
    SetPaintWidget(m_overlay);
    m_combo->Watch();
    Host(m_combo);
    if (editable)
        WatchPart(m_combo->lineEdit());
    m_overlay->setGeometry(m_combo->rect());
    // Raised last, so that it lies over the edit part and the window's painting is not hidden.
    m_overlay->raise();
    return TRUE;
}

// ForwardMouse comes through here as well, so m_leftHeld follows presses and releases whichever
// way they arrive.
LRESULT CComboBox::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_LBUTTONDOWN)
        m_leftHeld = true;
    else if (msg == WM_LBUTTONUP)
        m_leftHeld = false;
    return CHostWnd::WindowProc(msg, wParam, lParam);
}

// OnComboKey sees the key first; TRUE from it swallows the key, and FALSE lets the default
// handling run.
void CComboBox::OnKeyDown(UINT key, UINT, UINT) {
    if (!OnComboKey(key))
        Default();
}

BOOL CComboBox::IsOwnerDrawn() const {
    return (GetStyle() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
}

void CComboBox::ForwardMouse(UINT msg, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys,
                             QPoint at) {
    // Each coordinate is packed into 16 bits, so a point above the combo such as y = -3 travels as
    // 0xFFFD and must be read back as signed.
    WindowProc(msg, MouseFlags(buttons, keys), MAKELPARAM(at.x(), at.y()));
}

void CComboBox::OnPaint() {
    CPaintDC dc(this);  // the combo is Qt's drawing, under the overlay
}

// Measured on first use and then cached; a negative m_itemHeight means not measured yet. The index
// is ignored, so all items share one height, even with CBS_OWNERDRAWVARIABLE.
int CComboBox::GetItemHeight(int) const {
    if (m_itemHeight < 0) {
        // The font's height and 2 pixels above and below, as the system
        // combo offers it, unless MeasureItem says otherwise: items that put
        // their text 2 pixels down keep their descenders.
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, GetFont());
        TEXTMETRIC metrics{};
        GetTextMetrics(dc, &metrics);
        DeleteDC(dc);
        // A font 13 pixels high offers 17; whoever answers WM_MEASUREITEM may overwrite
        // itemHeight, and an unanswered message leaves the offer standing.
        MEASUREITEMSTRUCT item{ODT_COMBOBOX, GetDlgCtrlID(), 0, 0, UINT(metrics.tmHeight + 4), 0};
        const_cast<CComboBox*>(this)->SendToParent(WM_MEASUREITEM, GetDlgCtrlID(),
                                                   reinterpret_cast<LPARAM>(&item));
        m_itemHeight = int(item.itemHeight);
    }
    return m_itemHeight;
}

// Call this when something the height depends on has changed, such as the font; otherwise the
// cached value stays in use.
void CComboBox::RemeasureItems() {
    m_itemHeight = -1;
    if (m_combo && IsOwnerDrawn()) {
        // The view asks the delegate again for the items' sizes.
        m_combo->view()->doItemsLayout();
        m_combo->update();
    }
}

// Draws one item into a memory bitmap by way of WM_DRAWITEM and returns it as an image of its own.
// Sizes are raised to at least 1, so an empty rectangle still gives a valid bitmap.
QImage CComboBox::DrawnItem(int index, UINT state, QSize size, double scale) {
    const int w = std::max(1, size.width()), h = std::max(1, size.height());
    HDC dc = CreateCompatibleDC(nullptr);
    // At the list's device pixel ratio, so the item is as sharp as the list.
    static_cast<DeviceContext*>(dc)->setCompatibleScale(scale);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    SelectObject(dc, bitmap);
    SelectObject(dc, GetFont());
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    // With nothing selected the index is -1 and itemID becomes 0xFFFFFFFF, so a DrawItem must test
    // for it before using it as an index.
    DRAWITEMSTRUCT item{ODT_COMBOBOX,
                        GetDlgCtrlID(),
                        UINT(index),
                        ODA_DRAWENTIRE,
                        state,
                        GetSafeHwnd(),
                        dc,
                        RECT{0, 0, w, h},
                        0};
    SendToParent(WM_DRAWITEM, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&item));
    // A focused item is sent twice with the same bitmap: first to draw it whole, then with
    // ODA_FOCUS to add the focus mark over that picture.
    if (state & ODS_FOCUS) {
        item.itemAction = ODA_FOCUS;
        SendToParent(WM_DRAWITEM, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&item));
    }
    // The deep copy keeps the pixels after the bitmap is deleted below.
    QImage picture = bitmap->memoryImage().copy();
    // With the ratio set, Qt lays the picture out in logical units: 200 by 32 pixels at ratio 2
    // cover 100 by 16.
    picture.setDevicePixelRatio(bitmap->scale());
    // The DC goes first because the bitmap is still selected into it.
    DeleteDC(dc);
    DeleteObject(bitmap);
    return picture;
}

// The empty defaults leave an item undrawn and the offered height unchanged; an owner-drawn combo
// supplies its own.
void CComboBox::DrawItem(DRAWITEMSTRUCT*) {}

void CComboBox::MeasureItem(MEASUREITEMSTRUCT*) {}

void CComboBox::DeleteItem(DELETEITEMSTRUCT*) {}

QComboBox* CComboBox::GetCombo() const {
    return m_combo;
}

// The control id goes in the low word and the code in the high word. Without a parent the code
// goes straight to OnReflect, so the window's own handling still runs.
void CComboBox::Notify(UINT code) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
    else
        OnReflect(code);
}

// For WM_COMMAND the return value is OnReflect's word on whether the code was handled. Drawing and
// measuring always count as handled.
BOOL CComboBox::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (msg) {
        case WM_COMMAND:
            *result = 0;
            return OnReflect(HIWORD(wParam));
        case WM_DRAWITEM:
            DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
            *result = TRUE;
            return TRUE;
        case WM_MEASUREITEM:
            MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
            *result = TRUE;
            return TRUE;
        default:
            return CHostWnd::OnChildNotify(msg, wParam, lParam, result);
    }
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

// An index below 0 or beyond the end appends, and the index actually used is returned.
int CComboBox::InsertString(int index, const char* text) {
    if (index < 0 || index > m_combo->count())
        index = m_combo->count();
    // Adding items selects nothing, as in Windows (Qt selects the first).
    const QSignalBlocker quiet(m_combo);
    // If nothing was selected before, that state is restored afterwards. Setting index -1 clears
    // the edit part, so the typed text is saved first and put back.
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

namespace {
// A role of its own keeps the item data apart from the text and from Qt::UserRole.
constexpr int kItemDataRole = Qt::UserRole + 1;
}  // namespace

void CComboBox::ResetContent() {
    // Runs from the last item down, so the remaining indexes stay valid and DeleteItem is called
    // for each item of an owner-drawn combo.
    for (int i = GetCount() - 1; i >= 0; --i)
        DeleteString(i);
}

int CComboBox::SetItemData(int index, UINT_PTR data) {
    if (index < 0 || index >= m_combo->count())
        return CB_ERR;
    m_combo->setItemData(index, QVariant::fromValue<qulonglong>(data), kItemDataRole);
    return 0;
}

UINT_PTR CComboBox::GetItemData(int index) const {
    if (index < 0 || index >= m_combo->count())
        return UINT_PTR(CB_ERR);
    // An item that was never given data reads as 0, because an invalid QVariant converts to 0.
    return UINT_PTR(m_combo->itemData(index, kItemDataRole).toULongLong());
}

int CComboBox::DeleteString(int index) {
    if (index < 0 || index >= m_combo->count())
        return CB_ERR;
    // Read before the removal: DeleteItem runs once the item has gone, and this value is how it
    // learns what to release.
    const UINT_PTR data = GetItemData(index);
    m_combo->removeItem(index);
    if (IsOwnerDrawn()) {
        DELETEITEMSTRUCT item{ODT_COMBOBOX, GetDlgCtrlID(), UINT(index), GetSafeHwnd(), data};
        DeleteItem(&item);
    }
    return m_combo->count();
}

int CComboBox::GetCount() const {
    return m_combo ? m_combo->count() : 0;
}

int CComboBox::GetCurSel() const {
    return m_combo ? m_combo->currentIndex() : CB_ERR;
}

// -1 is allowed and clears the selection; it returns -1, the same value as CB_ERR. Signals are
// blocked, so listeners on the QComboBox hear nothing of a change made by the program.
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
        // The search begins after start, wraps round and tries start itself last: with n = 4 and
        // start = 2 it visits 3, 0, 1, 2. A start of -1 begins at item 0, and an empty list never
        // reaches the modulo.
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

// Searches in the same wrapping order as SelectString, but the whole text must match, case aside,
// and the selection is left alone.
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

// The low word is the start and the high word the end, so a selection from 1 to 3 gives
// 0x00030001. Without a selection both are the cursor. Positions count UTF-16 units, not bytes of
// the UTF-8 text.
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
    // A negative end means the end of the text: for "abcd", SetEditSel(1, -1) selects 3 characters
    // from position 1.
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
    // Takes effect the next time the list opens, as a minimum width; 0 or less leaves the width to
    // Qt.
    m_droppedWidth = width;
    return width;
}

void CComboBox::SetWindowText(const char* text) {
    CWnd::SetWindowText(text);
    // For a list-only combo just the base window's text changes, and GetWindowText goes on
    // returning the selected item.
    if (m_combo && m_combo->isEditable())
        m_combo->lineEdit()->setText(QString::fromUtf8(text ? text : ""));
}

std::string CComboBox::GetWindowText() const {
    if (m_combo && m_combo->isEditable())
        return m_combo->lineEdit()->text().toStdString();
    // Until Create has made the combo, the text is the base window's own.
    return m_combo ? m_combo->currentText().toStdString() : CWnd::GetWindowText();
}
