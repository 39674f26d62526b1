/*
 * Wraps a QListWidget as a Win32 list box: Create builds the widget and its row delegate, and the
 * item functions work on it directly, keeping no second copy of the items. Selections and double
 * clicks by the user come as Qt signals and leave through Notify; calls from code block those
 * signals, so the parent hears nothing of them. Font and size messages pass through WindowProc,
 * which measures the items again and trims the window to whole rows. Before Create has made the
 * list, the item functions fail or do nothing.
 */
#include "platform/ui/ListBox.h"

#include <algorithm>

#include <QListWidget>
#include <QPalette>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/Accessible.h"
#include "platform/ui/SysColor.h"

namespace {

QColor QColorOf(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

// A single-selection list as the system's: Ctrl+click does not take the
// selection away.
class CListBox::List : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
        // The flags asking to deselect the clicked item are replaced by none at all, so neither
        // the selection nor its signal changes.
        if (flags & QItemSelectionModel::Deselect)
            return QItemSelectionModel::NoUpdate;
        return flags;
    }
};

// Rows of the list's item height, as the system's list draws them.
class CListBox::RowHeight : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height);
    }
    int height = 1;
};

CListBox::CListBox() = default;

CListBox::~CListBox() {
    // The list goes with the window's widget, after this object: it tells
    // nothing any more.
    if (GetHosted())
        QObject::disconnect(m_list, nullptr, GetWidget(), nullptr);
}

QListWidget* CListBox::GetList() const {
    return m_list;
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // m_list is still null while the window is being made; messages that reach WindowProc
    // meanwhile rely on the null tests there and in FitWholeItems.
    if (!CWnd::Create("", style, rect, parent, id))
        return FALSE;
    m_list = new List(GetWidget());
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view measure one row for all, which holds because RowHeight gives each the same
    // height.
    m_list->setUniformItemSizes(true);
    m_rows = new RowHeight(m_list);
    // Set before the delegate is installed, so that no row is laid out at the initial height of 1.
    m_rows->height = GetItemHeight();
    m_list->setItemDelegate(m_rows);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(style & WS_VSCROLL ? Qt::ScrollBarAsNeeded
                                                          : Qt::ScrollBarAlwaysOff);
    // The widget is the context object, so the connection ends with it; the destructor covers the
    // case of this object going first.
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, GetWidget(),
                     [this] { Notify(LBN_SELCHANGE); });
    QObject::connect(m_list, &QListWidget::itemDoubleClicked, GetWidget(),
                     [this](QListWidgetItem*) { Notify(LBN_DBLCLK); });
    Host(m_list);
    WatchPart(m_list->viewport());
    UpdateColors();
    FitWholeItems();
    return TRUE;
}

LRESULT CListBox::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The cached height is dropped before the base class handles the message and measured again
    // after it, so that the measure is made in the new font. Without a list yet, Create does the
    // measuring.
    if (msg == WM_SETFONT)
        m_itemHeight = -1;
    const LRESULT result = CHostWnd::WindowProc(msg, wParam, lParam);
    if (msg == WM_SETFONT && m_list) {
        m_rows->height = GetItemHeight();
        m_list->doItemsLayout();  // the rows ask their height again
        FitWholeItems();
    } else if (msg == WM_SIZE) {
        FitWholeItems();
    }
    return result;
}

int CListBox::GetItemHeight() const {
    if (m_itemHeight < 0) {
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, GetFont() ? GetFont() : GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRIC metrics{};
        GetTextMetrics(dc, &metrics);
        DeleteDC(dc);
        // At least 1, which FitWholeItems needs to divide by it. With a font height of 13 and a
        // minimum of 16 the items are 16 high.
        m_itemHeight = std::max({1, int(metrics.tmHeight), m_minItemHeight});
    }
    return m_itemHeight;
}

void CListBox::FitWholeItems() {
    // SetWindowPos below may bring WM_SIZE back into WindowProc and so in here again; m_fitting
    // stops that second round.
    if (!m_list || m_fitting || (GetStyle() & LBS_NOINTEGRALHEIGHT))
        return;
    RECT window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // A client area 100 high with items of 16 holds 6 rows, 96 in all, so the window loses 4. The
    // cut is taken from the window's height, which leaves any border its size. A window too low
    // for one row is left as it is.
    const int rows = (client.bottom - client.top) / GetItemHeight();
    const int cut = (client.bottom - client.top) - rows * GetItemHeight();
    if (rows < 1 || cut == 0)
        return;
    m_fitting = true;
    SetWindowPos(nullptr, 0, 0, window.right - window.left, window.bottom - window.top - cut,
                 SWP_NOMOVE | SWP_NOZORDER);
    m_fitting = false;
    // Cut while it is being shown, the window hears nothing of its new
    // size: the list follows it here.
    LayOut();
}

void CListBox::Notify(UINT code) {
    // The list's own id and the code travel together in wParam, and its handle in lParam.
    if (!(GetStyle() & LBS_NOTIFY))
        return;
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CListBox::UpdateColors() {
    if (!m_list)
        return;
    COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    COLORREF back = GetSysColor(COLOR_WINDOW);
    // The device context only carries the colours: it starts with the defaults, the parent may set
    // others on it, and they are read back afterwards.
    if (HDC dc = CreateCompatibleDC(nullptr)) {
        SetTextColor(dc, text);
        SetBkColor(dc, back);
        // The parent answers, after offering it to the list itself.
        const LRESULT brush = SendToParent(WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                           reinterpret_cast<LPARAM>(GetSafeHwnd()));
        text = GetTextColor(dc);
        back = GetBkColor(dc);
        LOGBRUSH lb{};
        // A brush whose colour can be read wins over the background colour set on the device
        // context, so a parent that returns a grey brush gets a grey list whatever it passed to
        // SetBkColor.
        if (brush && GetObject(reinterpret_cast<HGDIOBJ>(brush), sizeof lb, &lb))
            back = lb.lbColor;
        DeleteDC(dc);
    }
    QPalette palette = m_list->palette();
    // The selection keeps its colours when the list loses the focus, as
    // the system's does.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, QColorOf(text));
        palette.setColor(group, QPalette::Base, QColorOf(back));
        palette.setColor(group, QPalette::Highlight, QColorOf(GetSysColor(COLOR_HIGHLIGHT)));
        palette.setColor(group, QPalette::HighlightedText,
                         QColorOf(GetSysColor(COLOR_HIGHLIGHTTEXT)));
    }
    palette.setColor(QPalette::Disabled, QPalette::Text, QColorOf(GetSysColor(COLOR_GRAYTEXT)));
    palette.setColor(QPalette::Disabled, QPalette::Base, QColorOf(back));
    m_list->setPalette(palette);
}

void CListBox::OnSysColorChange() {
    UpdateColors();
}

long CListBox::GetAccessibleRole(long element) {
    return element == CHILDID_SELF ? ROLE_SYSTEM_LIST : CHostWnd::GetAccessibleRole(element);
}

int CListBox::AddString(const char* text) {
    return InsertString(-1, text);
}

int CListBox::InsertString(int index, const char* text) {
    if (!m_list)
        return LB_ERR;
    const int count = m_list->count();
    if (index == -1)
        index = count;
    // An index equal to the count appends: with 3 items, 3 is taken and 4 gives LB_ERR.
    if (index < 0 || index > count)
        return LB_ERR;
    // Blocks the signals of the list widget itself, which Notify hangs on. Its model and selection
    // model are objects of their own and go on keeping the view up to date.
    const QSignalBlocker quiet(m_list);
    m_list->insertItem(index, QString::fromUtf8(text ? text : ""));
    return index;
}

int CListBox::DeleteString(int index) {
    if (!m_list || index < 0 || index >= m_list->count())
        return LB_ERR;
    const QSignalBlocker quiet(m_list);
    // Read before the item is taken out, since the view may by then have selected another.
    // Deleting an item that is not selected leaves the selection alone.
    const bool selected = m_list->item(index)->isSelected();
    // takeItem hands the item over to the caller, who has to delete it. A pointer set with
    // SetItemDataPtr is not freed with it.
    delete m_list->takeItem(index);
    // The view selects the next item in its place; the system's list keeps
    // none.
    if (selected)
        m_list->clearSelection();
    return m_list->count();
}

void CListBox::ResetContent() {
    if (!m_list)
        return;
    const QSignalBlocker quiet(m_list);
    m_list->clear();
}

int CListBox::GetCount() const {
    return m_list ? m_list->count() : 0;
}

int CListBox::GetCurSel() const {
    if (!m_list)
        return LB_ERR;
    // Asks for the selection rather than the current row, because clearSelection leaves a current
    // row behind.
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? LB_ERR : m_list->row(selected.front());
}

int CListBox::SetCurSel(int index) {
    if (!m_list)
        return LB_ERR;
    const QSignalBlocker quiet(m_list);
    if (index < 0 || index >= m_list->count()) {
        m_list->clearSelection();
        return LB_ERR;
    }
    // Moves the current row along with the selection, so that the arrow keys go on from here.
    m_list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollToItem(m_list->item(index));
    return index;
}

int CListBox::GetText(int index, std::string& text) const {
    text.clear();
    if (!m_list || index < 0 || index >= m_list->count())
        return LB_ERR;
    text = m_list->item(index)->text().toStdString();
    // The length is in bytes of UTF-8, not in characters: "é" counts 2. An empty item gives 0,
    // which is not an error.
    return int(text.size());
}

int CListBox::GetTextLen(int index) const {
    std::string text;
    return GetText(index, text);
}

int CListBox::SetItemDataPtr(int index, void* data) {
    if (!m_list || index < 0 || index >= m_list->count())
        return LB_ERR;
    // Kept as an integer under the item's user role; the list does not own what it points to.
    m_list->item(index)->setData(Qt::UserRole,
                                 QVariant::fromValue(reinterpret_cast<quintptr>(data)));
    return 0;
}

void* CListBox::GetItemDataPtr(int index) const {
    if (!m_list || index < 0 || index >= m_list->count())
        return nullptr;
    // An item whose pointer was never set holds an empty value, which reads as 0 and so gives
    // null.
    return reinterpret_cast<void*>(m_list->item(index)->data(Qt::UserRole).value<quintptr>());
}
