/*
 * Gives a QTreeWidget the handles, notifications and messages of the platform's tree control. A
 * handle is the address of the QTreeWidgetItem, and its data, image indexes and state bits are
 * kept in the item's data roles, so no table runs beside the tree. Qt's signals and the mouse and
 * key events caught by Tree become WM_NOTIFY messages to the parent, whose answer can refuse an
 * expansion or a label edit. m_action, m_quietExpand, m_edit and m_drop carry state between these
 * steps. Items can be made only after Create has succeeded.
 */
#include "platform/ui/TreeCtrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Null stays null, so a Qt lookup that finds nothing can be passed straight through. A handle is
// good only until its item is deleted.
HTREEITEM HandleOf(QTreeWidgetItem* item) {
    return reinterpret_cast<HTREEITEM>(item);
}

// Roles from Qt::UserRole up are left to the application, so these do not collide with the text,
// icon, font and brushes Qt keeps in the same item.
constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;
constexpr int kStateRole = Qt::UserRole + 3;  // bold and the state-image bits

}  // namespace

// The label editor: Enter keeps the text, Esc drops it, and so does
// nothing when the focus goes elsewhere (it keeps it then, as the tree does).
class CTreeCtrl::LabelEdit : public QLineEdit {
public:
    LabelEdit(CTreeCtrl* owner, QWidget* parent) : QLineEdit(parent), m_owner(owner) {}

protected:
    // Enter and Esc stop here and do not reach QLineEdit. EndLabelEdit has already scheduled this
    // editor's deletion when it returns, so nothing more is done with it.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            m_owner->EndLabelEdit(true);
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            m_owner->EndLabelEdit(false);
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        // EndLabelEdit clears m_edit before it hides the editor. The focus loss caused by hiding
        // therefore fails this test and does not end the edit, and notify the parent, a second
        // time.
        if (m_owner->m_edit == this)
            m_owner->EndLabelEdit(true);
    }

private:
    CTreeCtrl* m_owner;
};

// Tells the selection changes apart by what caused them.
class CTreeCtrl::Tree : public QTreeWidget {
public:
    Tree(CTreeCtrl* owner, QWidget* parent) : QTreeWidget(parent), m_owner(owner) {}
    // The bars' ranges as the items are now, not at the next layout.
    void LayOutNow() {
        // Qt would put this off until the event loop runs. The rows are laid out first, then the
        // column is fitted to them, and the bars' ranges come last because they depend on both.
        doItemsLayout();
        header()->resizeSections(QHeaderView::ResizeToContents);
        updateGeometries();
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Drops a drag whose release never arrived here; otherwise mouseMoveEvent would go on
        // swallowing moves.
        m_dragging = false;
        m_press = e->position().toPoint();
        // Only a left press on an item can become a drag. Null turns the test in mouseMoveEvent
        // off.
        m_pressItem = e->button() == Qt::LeftButton ? itemAt(m_press) : nullptr;
        // The base class changes the current item inside the call below, so SelectionChanged runs
        // while m_action names the mouse. It is reset afterwards so that a later change made by
        // code is not reported as a click.
        m_owner->m_action = TVC_BYMOUSE;
        QTreeWidget::mousePressEvent(e);
        m_owner->m_action = TVC_UNKNOWN;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // Passed on, these moves could change the selection while the owner is dragging.
        if (m_dragging)
            return;
        const QPoint at = e->position().toPoint();
        // The distance is the sum of both axes: with a start distance of 10, a move of 6 across
        // and 4 down begins a drag, 5 and 4 does not.
        if (m_pressItem && (e->buttons() & Qt::LeftButton) &&
            (at - m_press).manhattanLength() >= QApplication::startDragDistance()) {
            // The press is the tree's no longer: it became a drag.
            m_dragging = true;
            QTreeWidgetItem* item = m_pressItem;
            // Cleared before the notification, so that mouse events arriving while the handler
            // runs cannot start the same drag again.
            m_pressItem = nullptr;
            // The owner gets the point where the button went down, not where the drag was noticed,
            // converted from the viewport to the control's client area.
            const QPoint client = viewport()->mapTo(parentWidget(), m_press);
            m_owner->NotifyBeginDrag(item, POINT{client.x(), client.y()});
            return;
        }
        QTreeWidget::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        m_pressItem = nullptr;
        // The release that ends a drag is kept from the base class, which saw the press and would
        // take this for the end of a click.
        if (m_dragging) {
            m_dragging = false;
            return;
        }
        QTreeWidget::mouseReleaseEvent(e);
        if (e->button() == Qt::RightButton) {
            NMHDR hdr{m_owner->GetSafeHwnd(), static_cast<UINT_PTR>(m_owner->GetDlgCtrlID()),
                      NM_RCLICK};
            m_owner->Notify(&hdr);
        }
    }
    void keyPressEvent(QKeyEvent* e) override {
        // As with the mouse, the current item changes inside the base call, so the cause has to be
        // set around it.
        m_owner->m_action = TVC_BYKEYBOARD;
        QTreeWidget::keyPressEvent(e);
        m_owner->m_action = TVC_UNKNOWN;
    }

private:
    CTreeCtrl* m_owner;
    QPoint m_press;
    QTreeWidgetItem* m_pressItem = nullptr;
    bool m_dragging = false;
};

CTreeCtrl::CTreeCtrl() = default;
CTreeCtrl::~CTreeCtrl() = default;

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The window comes first because its widget becomes the parent of the Qt tree; when it fails,
    // no tree is made.
    if (!CWnd::Create("", style | WS_TABSTOP, rect, parent, id))
        return FALSE;
    m_tree = new Tree(this, GetWidget());
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setRootIsDecorated((style & TVS_LINESATROOT) != 0);
    // This limits the user only: Expand and SetItemState can still open items without
    // TVS_HASBUTTONS.
    m_tree->setItemsExpandable((style & TVS_HASBUTTONS) != 0);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The column is as wide as its widest row and is not stretched to the view, so a long label
    // brings up the horizontal scroll bar instead of being cut short.
    m_tree->header()->setStretchLastSection(false);
    // Naming the tree as context object ends these connections when the tree is destroyed.
    QObject::connect(
        m_tree, &QTreeWidget::currentItemChanged, m_tree,
        [this](QTreeWidgetItem* now, QTreeWidgetItem* before) { SelectionChanged(now, before); });
    QObject::connect(m_tree, &QTreeWidget::itemExpanded, m_tree,
                     [this](QTreeWidgetItem* item) { ExpandChanged(item, true); });
    QObject::connect(m_tree, &QTreeWidget::itemCollapsed, m_tree,
                     [this](QTreeWidgetItem* item) { ExpandChanged(item, false); });
    Host(m_tree);
    WatchPart(m_tree->viewport());
    return TRUE;
}

// The point is in the control's client coordinates, while itemAt wants the viewport's. Points
// outside the viewport, such as those over a scroll bar, are turned away before itemAt is asked.
HTREEITEM CTreeCtrl::HitTest(POINT point, UINT* flags) const {
    QTreeWidgetItem* item = nullptr;
    if (m_tree) {
        const QPoint at = m_tree->viewport()->mapFrom(GetWidget(), QPoint(point.x, point.y));
        if (m_tree->viewport()->rect().contains(at))
            item = m_tree->itemAt(at);
    }
    if (flags)
        *flags = item ? TVHT_ONITEMLABEL : TVHT_NOWHERE;
    return item ? HandleOf(item) : nullptr;
}

// The mark is made by giving the item the palette's selection brushes, so the current item does
// not change. The previous target is restored first: an empty QVariant removes its brushes and the
// palette applies again. A null handle only clears the mark.
BOOL CTreeCtrl::SelectDropTarget(HTREEITEM handle) {
    if (!m_tree)
        return FALSE;
    if (QTreeWidgetItem* before = ItemOf(m_drop)) {
        before->setData(0, Qt::BackgroundRole, QVariant());
        before->setData(0, Qt::ForegroundRole, QVariant());
    }
    m_drop = nullptr;
    if (QTreeWidgetItem* item = ItemOf(handle)) {
        const QPalette palette = m_tree->palette();
        item->setData(0, Qt::BackgroundRole, palette.brush(QPalette::Highlight));
        item->setData(0, Qt::ForegroundRole, palette.brush(QPalette::HighlightedText));
        m_drop = handle;
    }
    return TRUE;
}

QTreeWidget* CTreeCtrl::GetTree() const {
    return m_tree;
}

// Null, TVI_ROOT and TVI_LAST stand for no item. Anything else is cast without a check, so callers
// must pass the handle of a living item.
QTreeWidgetItem* CTreeCtrl::ItemOf(HTREEITEM item) const {
    return item == nullptr || item == TVI_ROOT || item == TVI_LAST
               ? nullptr
               : reinterpret_cast<QTreeWidgetItem*>(item);
}

HTREEITEM CTreeCtrl::InsertItem(const char* text, HTREEITEM parent, HTREEITEM after) {
    return InsertItem(text, 0, 0, parent, after);
}

HTREEITEM CTreeCtrl::InsertItem(const char* text, int image, int selectedImage, HTREEITEM parent,
                                HTREEITEM after) {
    if (!m_tree)
        return nullptr;
    QTreeWidgetItem* p = ItemOf(parent);
    const int count = p ? p->childCount() : m_tree->topLevelItemCount();
    int at = count;
    // Has to be tested before ItemOf, which does not filter TVI_FIRST and would cast it to an item
    // pointer.
    if (after == TVI_FIRST) {
        at = 0;
    } else if (QTreeWidgetItem* sibling = ItemOf(after)) {
        // With children A, B and C, inserting after A finds i = 0 and gives position 1, between A
        // and B. A sibling under another parent gives -1 and nothing is inserted. Null or TVI_LAST
        // leaves the position at the count, 3, which appends.
        const int i = p ? p->indexOfChild(sibling) : m_tree->indexOfTopLevelItem(sibling);
        if (i < 0)
            return nullptr;
        at = i + 1;
    }
    // Made without a parent, so its images are set before it enters the tree. From the insertion
    // on, the tree owns it.
    auto* item = new QTreeWidgetItem(QStringList(QString::fromUtf8(text ? text : "")));
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, selectedImage);
    ApplyImage(item);
    if (p)
        p->insertChild(at, item);
    else
        m_tree->insertTopLevelItem(at, item);
    return HandleOf(item);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM handle) {
    if (handle == TVI_ROOT)
        return DeleteAllItems();
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item)
        return FALSE;
    // Walking up from the edited item also catches an edit somewhere below the item being deleted.
    // It must end before the delete, because EndLabelEdit still reads the edited item.
    for (QTreeWidgetItem* e = m_editItem; e; e = e->parent())
        if (e == item)
            EndLabelEdit(false);
    // The drop target may likewise lie below the item. Left set, it would make the next
    // SelectDropTarget write to a freed item.
    for (QTreeWidgetItem* d = ItemOf(m_drop); d; d = d->parent())
        if (d == item)
            m_drop = nullptr;
    delete item;  // takes itself out of its parent, children with it
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
    if (!m_tree)
        return FALSE;
    // Ended before the clear, because the closing notification still names the item and reads its
    // data.
    EndLabelEdit(false);
    m_drop = nullptr;
    m_tree->clear();
    return TRUE;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    return m_tree && m_tree->topLevelItemCount() > 0 ? HandleOf(m_tree->topLevelItem(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM handle) const {
    if (handle == nullptr || handle == TVI_ROOT)
        return GetRootItem();
    QTreeWidgetItem* item = ItemOf(handle);
    return item && item->childCount() > 0 ? HandleOf(item->child(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM handle) const {
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item)
        return nullptr;
    // In Qt a top-level item has no parent, so its position has to be asked of the tree instead.
    if (QTreeWidgetItem* parent = item->parent()) {
        const int next = parent->indexOfChild(item) + 1;
        return next < parent->childCount() ? HandleOf(parent->child(next)) : nullptr;
    }
    const int next = m_tree->indexOfTopLevelItem(item) + 1;
    return next < m_tree->topLevelItemCount() ? HandleOf(m_tree->topLevelItem(next)) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM handle) const {
    QTreeWidgetItem* item = ItemOf(handle);
    return item ? HandleOf(item->parent()) : nullptr;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM handle) const {
    QTreeWidgetItem* item = ItemOf(handle);
    return item && item->childCount() > 0;
}

std::string CTreeCtrl::GetItemText(HTREEITEM handle) const {
    QTreeWidgetItem* item = ItemOf(handle);
    return item ? item->text(0).toStdString() : std::string();
}

UINT CTreeCtrl::GetCount() const {
    if (!m_tree)
        return 0;
    UINT count = 0;
    // The iterator also visits the children of collapsed items, so this is the total and not the
    // number of rows on show.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        ++count;
    return count;
}

BOOL CTreeCtrl::Expand(HTREEITEM handle, UINT code) {
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item)
        return FALSE;
    item->setExpanded(code == TVE_EXPAND);
    return TRUE;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM handle) {
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item)
        return FALSE;
    m_tree->scrollToItem(item);
    return TRUE;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
    return m_tree ? HandleOf(m_tree->currentItem()) : nullptr;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM handle) {
    if (!m_tree)
        return FALSE;
    // A null handle leaves no current item. Qt signals the change inside this call, so the parent
    // has its TVN_SELCHANGED before SelectItem returns.
    m_tree->setCurrentItem(ItemOf(handle));
    return TRUE;
}

// Either item may be null, on the first selection or when it is cleared, and its handle is then
// null. The cause is taken from m_action, which the Tree event handlers set around Qt's own
// handling.
void CTreeCtrl::SelectionChanged(QTreeWidgetItem* now, QTreeWidgetItem* before) {
    CWnd* parent = GetParent();
    if (!parent)
        return;
    NMTREEVIEW nm{};
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = GetDlgCtrlID();
    nm.hdr.code = TVN_SELCHANGED;
    nm.action = m_action;
    nm.itemOld.hItem = HandleOf(before);
    nm.itemNew.hItem = HandleOf(now);
    parent->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&nm));
}

LRESULT CTreeCtrl::Notify(NMHDR* hdr) {
    CWnd* parent = GetParent();
    return parent ? parent->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(hdr))
                  : 0;
}

void CTreeCtrl::NotifyBeginDrag(QTreeWidgetItem* item, POINT point) {
    NMTREEVIEW nm{};
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = GetDlgCtrlID();
    nm.hdr.code = TVN_BEGINDRAG;
    nm.action = TVC_BYMOUSE;
    nm.itemNew.mask = TVIF_PARAM;
    nm.itemNew.hItem = HandleOf(item);
    nm.itemNew.lParam = static_cast<LPARAM>(GetItemData(HandleOf(item)));
    nm.ptDrag = point;
    Notify(&nm.hdr);
}

// A key press is reported and then still goes on to the base class, while redraw and scroll
// messages are answered here. During a label edit the keys belong to the editor and are not
// reported.
LRESULT CTreeCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN && m_tree && !m_edit) {
        NMTVKEYDOWN nm{};
        nm.hdr.hwndFrom = GetSafeHwnd();
        nm.hdr.idFrom = GetDlgCtrlID();
        nm.hdr.code = TVN_KEYDOWN;
        nm.wVKey = static_cast<WORD>(wParam);
        Notify(&nm.hdr);
    }
    if (msg == WM_SETREDRAW && m_tree) {
        m_tree->setUpdatesEnabled(wParam != 0);
        // Repaints asked for while updates were off are lost, so the whole viewport is asked for
        // again.
        if (wParam)
            m_tree->viewport()->update();
        return 0;
    }
    if (msg == WM_VSCROLL && m_tree) {
        QScrollBar* bar = m_tree->verticalScrollBar();
        // triggerAction moves by the bar's own line and page steps and stops at the ends of its
        // range.
        switch (LOWORD(wParam)) {
            case SB_LINEUP:
                bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
                break;
            case SB_LINEDOWN:
                bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                break;
            case SB_PAGEUP:
                bar->triggerAction(QAbstractSlider::SliderPageStepSub);
                break;
            case SB_PAGEDOWN:
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                break;
            default:
                break;
        }
        return 0;
    }
    return CHostWnd::WindowProc(msg, wParam, lParam);
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM handle) const {
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item)
        return nullptr;
    if (QTreeWidgetItem* parent = item->parent()) {
        // The first child gives -1, which becomes null.
        const int prev = parent->indexOfChild(item) - 1;
        return prev >= 0 ? HandleOf(parent->child(prev)) : nullptr;
    }
    const int prev = m_tree->indexOfTopLevelItem(item) - 1;
    return prev >= 0 ? HandleOf(m_tree->topLevelItem(prev)) : nullptr;
}

HTREEITEM CTreeCtrl::GetFirstVisibleItem() const {
    // A point just inside the corner falls on the top row wherever the tree is scrolled; an empty
    // tree gives null.
    return m_tree ? HandleOf(m_tree->itemAt(QPoint(1, 1))) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM handle) const {
    QTreeWidgetItem* item = ItemOf(handle);
    // itemBelow follows the rows as displayed: it steps into expanded items, passes over the
    // children of collapsed ones and goes on past the bottom edge of the view.
    return item ? HandleOf(m_tree->itemBelow(item)) : nullptr;
}

UINT CTreeCtrl::GetVisibleCount() const {
    if (!m_tree)
        return 0;
    // An empty tree has no row to measure, so the font height plus 2 is used, which also keeps the
    // divisor above zero. Part rows do not count: a viewport 205 high with rows of 20 gives 10.
    int row = m_tree->sizeHintForRow(0);
    if (row <= 0)
        row = m_tree->fontMetrics().height() + 2;
    return static_cast<UINT>(m_tree->viewport()->height() / row);
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM handle, RECT* rect, BOOL textOnly) const {
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item || !rect)
        return FALSE;
    // An item under a collapsed parent has no row, so its rectangle is invalid and the result is
    // FALSE.
    QRect r = m_tree->visualItemRect(item);
    if (!r.isValid())
        return FALSE;
    // setLeft moves the left edge only and the right edge stays. The full row reaches back to the
    // viewport's edge; the text part starts past the icon, so a left of 40 with a 16 wide icon
    // becomes 60.
    if (!textOnly)
        r.setLeft(0);
    else if (!item->icon(0).isNull())
        r.setLeft(r.left() + m_tree->iconSize().width() + 4);
    // Moves the rectangle into the control's client coordinates without resizing it. RECT's right
    // and bottom lie one past the last pixel, so they are made from width and height: left 60 and
    // width 50 give 110, where QRect's right() would say 109.
    r.moveTopLeft(m_tree->viewport()->mapTo(GetWidget(), r.topLeft()));
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

UINT CTreeCtrl::GetIndent() const {
    return m_tree ? static_cast<UINT>(m_tree->indentation()) : 0;
}

BOOL CTreeCtrl::SetItemText(HTREEITEM handle, const char* text) {
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item)
        return FALSE;
    item->setText(0, QString::fromUtf8(text ? text : ""));
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM handle) const {
    QTreeWidgetItem* item = ItemOf(handle);
    return item ? static_cast<DWORD_PTR>(item->data(0, kDataRole).toULongLong()) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM handle, DWORD_PTR data) {
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item)
        return FALSE;
    // Stored as a 64-bit number, so a pointer kept as item data comes back whole.
    item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM handle, int& image, int& selectedImage) const {
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item)
        return FALSE;
    image = item->data(0, kImageRole).toInt();
    selectedImage = item->data(0, kSelectedImageRole).toInt();
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM handle, int image, int selectedImage) {
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item)
        return FALSE;
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, selectedImage);
    ApplyImage(item);
    return TRUE;
}

// The icon is a copy of the list's pictures, so this has to run again whenever an index or the
// list changes. Without a list, or with an index outside it, the item loses its icon.
void CTreeCtrl::ApplyImage(QTreeWidgetItem* item) const {
    const int image = item->data(0, kImageRole).toInt();
    if (m_images && image >= 0 && image < ImageList_GetImageCount(m_images)) {
        QIcon icon(QPixmap::fromImage(ImageList_GetImage(m_images, image)));
        const int selected = item->data(0, kSelectedImageRole).toInt();
        // When the selected image is the same or not in the list, no second picture is added and
        // Qt makes the selected look from the normal one.
        if (selected != image && selected >= 0 && selected < ImageList_GetImageCount(m_images))
            icon.addPixmap(QPixmap::fromImage(ImageList_GetImage(m_images, selected)),
                           QIcon::Selected);
        item->setIcon(0, icon);
    } else {
        item->setIcon(0, QIcon());
    }
}

HIMAGELIST CTreeCtrl::SetImageList(HIMAGELIST list, int which) {
    if (which != TVSIL_NORMAL)
        return nullptr;
    HIMAGELIST before = m_images;
    m_images = list;
    if (m_tree) {
        // The icon size goes back to 16 by 16 when the list is taken away.
        int cx = 16, cy = 16;
        if (list)
            ImageList_GetIconSize(list, &cx, &cy);
        m_tree->setIconSize(QSize(cx, cy));
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
            ApplyImage(*it);
    }
    return before;
}

UINT CTreeCtrl::GetItemState(HTREEITEM handle, UINT mask) const {
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item)
        return 0;
    // Only bold and the state-image bits are stored. Expanded, selected and drop-highlighted are
    // read from the tree and m_drop at each call, so they cannot go stale.
    UINT state = static_cast<UINT>(item->data(0, kStateRole).toUInt());
    if (item->isExpanded())
        state |= TVIS_EXPANDED;
    if (item->isSelected() || m_tree->currentItem() == item)
        state |= TVIS_SELECTED;
    if (handle == m_drop)
        state |= TVIS_DROPHILITED;
    return state & mask;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM handle, UINT state, UINT mask) {
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item)
        return FALSE;
    const UINT kept = TVIS_BOLD | TVIS_STATEIMAGEMASK;
    UINT now = static_cast<UINT>(item->data(0, kStateRole).toUInt());
    // Replaces just the stored bits named in mask. For a bold item and a mask of
    // TVIS_STATEIMAGEMASK, the image bits are taken from state and bold stays. Bits outside kept
    // are not stored; those handled are applied below.
    now = (now & ~(mask & kept)) | (state & mask & kept);
    item->setData(0, kStateRole, now);
    if (mask & TVIS_BOLD) {
        QFont font = item->font(0);
        font.setBold((now & TVIS_BOLD) != 0);
        item->setFont(0, font);
    }
    if (mask & TVIS_EXPANDED) {
        // A state change tells nobody, as on the platform.
        const bool quiet = std::exchange(m_quietExpand, true);
        item->setExpanded((state & TVIS_EXPANDED) != 0);
        // The former value is put back, not false, so that a call made during another silent
        // change does not end that silence early.
        m_quietExpand = quiet;
    }
    if (mask & TVIS_DROPHILITED)
        SelectDropTarget((state & TVIS_DROPHILITED) ? handle : nullptr);
    return TRUE;
}

HIMAGELIST CTreeCtrl::CreateDragImage(HTREEITEM handle) {
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item)
        return nullptr;
    // resolve fills in from the tree's font whatever the item's own font leaves unset. The same
    // font is used for drawing below, so the measured width fits the text.
    const QFontMetrics metrics(item->font(0).resolve(m_tree->font()));
    const QString text = item->text(0);
    const QSize icon = item->icon(0).isNull() ? QSize(0, 0) : m_tree->iconSize();
    const int gap = icon.isEmpty() ? 0 : 4;
    // A 16 by 16 icon and a text 40 wide and 15 high give 16 + 4 + 40 + 4 = 64 wide and 16 + 2 =
    // 18 high. Without an icon the gap goes too.
    const int w = icon.width() + gap + metrics.horizontalAdvance(text) + 4;
    const int h = std::max(icon.height(), metrics.height()) + 2;
    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the picture is handed to the image list; a
        // QImage should not be copied from while it is being painted on.
        QPainter painter(&picture);
        if (!icon.isEmpty())
            item->icon(0).paint(&painter, QRect(QPoint(0, (h - icon.height()) / 2), icon));
        painter.setFont(item->font(0).resolve(m_tree->font()));
        painter.setPen(m_tree->palette().color(QPalette::Text));
        painter.drawText(QRect(icon.width() + gap, 0, w - icon.width() - gap, h),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    // The list holds this one picture and no reference to it is kept here, so the caller has to
    // destroy it. If the picture cannot be added, the list is destroyed and null is returned.
    HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR32, 1, 1);
    if (list && ImageList_AddImage(list, picture) < 0) {
        ImageList_Destroy(list);
        list = nullptr;
    }
    return list;
}

BOOL CTreeCtrl::Select(HTREEITEM item, UINT code) {
    if (code == TVGN_CARET)
        return SelectItem(item);
    if (code == TVGN_DROPHILITE) {
        const BOOL done = SelectDropTarget(item);
        if (m_tree)
            m_tree->viewport()->update();
        return done;
    }
    if (code == TVGN_FIRSTVISIBLE)
        return EnsureVisible(item);
    return FALSE;
}

BOOL CTreeCtrl::IsEditingLabel() const {
    return m_edit != nullptr;
}

BOOL CTreeCtrl::EditLabel(HTREEITEM handle) {
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item || !m_tree)
        return FALSE;
    // Only one editor exists at a time; the text of an open one is offered to the parent before
    // the next edit begins.
    EndLabelEdit(true);
    // Scrolling comes before GetItemRect, because the editor is placed where the row is on screen.
    m_tree->scrollToItem(item);
    // pszText points into this string, so it has to live until Notify returns.
    const std::string text = item->text(0).toStdString();
    NMTVDISPINFO nm{};
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = GetDlgCtrlID();
    nm.hdr.code = TVN_BEGINLABELEDIT;
    nm.item.mask = TVIF_TEXT | TVIF_PARAM;
    nm.item.hItem = handle;
    nm.item.pszText = text.c_str();
    nm.item.lParam = static_cast<LPARAM>(GetItemData(handle));
    // A non-zero answer refuses the edit. Nothing has been created by then, so there is nothing to
    // undo.
    if (Notify(&nm.hdr) != 0)
        return FALSE;
    RECT r;
    if (!GetItemRect(handle, &r, TRUE))
        return FALSE;
    m_editItem = item;
    m_edit = new LabelEdit(this, m_tree->viewport());
    // GetItemRect answers in the control's coordinates, but the editor is a child of the viewport.
    const QPoint at = m_tree->viewport()->mapFrom(GetWidget(), QPoint(r.left, r.top));
    // The editor runs to 2 pixels short of the viewport's right edge, but is at least 80 wide: in
    // a viewport of 200, a label at 40 gets 158 and one at 150 gets 80 instead of 48.
    m_edit->setGeometry(at.x(), at.y(), std::max(80, m_tree->viewport()->width() - at.x() - 2),
                        r.bottom - r.top);
    m_edit->setText(item->text(0));
    m_edit->selectAll();
    m_edit->show();
    m_edit->setFocus();
    return TRUE;
}

void CTreeCtrl::EndLabelEdit(bool accept) {
    if (!m_edit)
        return;
    // The members are moved to locals and cleared before anything else happens. Hiding the editor,
    // moving the focus or the parent's handler can lead back here, and such a call must find no
    // edit open.
    LabelEdit* edit = m_edit;
    QTreeWidgetItem* item = m_editItem;
    m_edit = nullptr;
    m_editItem = nullptr;
    const std::string text = edit->text().toStdString();
    edit->hide();
    // This may be running inside the editor's own key or focus handler, so the deletion waits for
    // the event loop.
    edit->deleteLater();
    if (m_tree)
        m_tree->setFocus();
    NMTVDISPINFO nm{};
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = GetDlgCtrlID();
    nm.hdr.code = TVN_ENDLABELEDIT;
    nm.item.mask = TVIF_TEXT | TVIF_PARAM;
    nm.item.hItem = HandleOf(item);
    // A null text tells the parent that the edit was cancelled.
    nm.item.pszText = accept ? text.c_str() : nullptr;
    nm.item.lParam = static_cast<LPARAM>(GetItemData(HandleOf(item)));
    // A non-zero answer asks the tree to take the text itself.
    if (Notify(&nm.hdr) != 0 && accept)
        item->setText(0, QString::fromStdString(text));
}

// Qt signals after the change, so the item is already open or closed when TVN_ITEMEXPANDING goes
// out, and a refusal has to be undone. When it is accepted, TVN_ITEMEXPANDED follows.
void CTreeCtrl::ExpandChanged(QTreeWidgetItem* item, bool expanded) {
    if (m_quietExpand)
        return;
    NMTREEVIEW nm{};
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = GetDlgCtrlID();
    nm.hdr.code = TVN_ITEMEXPANDING;
    nm.action = expanded ? TVE_EXPAND : TVE_COLLAPSE;
    nm.itemNew.mask = TVIF_PARAM | TVIF_STATE;
    nm.itemNew.hItem = HandleOf(item);
    nm.itemNew.lParam = static_cast<LPARAM>(GetItemData(nm.itemNew.hItem));
    nm.itemNew.state = GetItemState(nm.itemNew.hItem, ~0u);
    if (Notify(&nm.hdr) != 0) {
        // Refused: put the item back as it was.
        m_quietExpand = true;
        // Setting it back makes Qt signal again; m_quietExpand keeps that from starting another
        // round of notifications.
        item->setExpanded(!expanded);
        m_quietExpand = false;
        return;
    }
    nm.hdr.code = TVN_ITEMEXPANDED;
    // The handler may have taken the item away; look for it without touching it.
    bool there = false;
    // Only addresses are compared, so a deleted item is not read.
    for (QTreeWidgetItemIterator it(m_tree); *it && !there; ++it)
        there = *it == item;
    if (!there)
        return;
    // Read again, because the first handler may have changed the item's state.
    nm.itemNew.state = GetItemState(nm.itemNew.hItem, ~0u);
    Notify(&nm.hdr);
}

BOOL CTreeCtrl::GetItem(TVITEM* out) const {
    QTreeWidgetItem* item = out ? ItemOf(out->hItem) : nullptr;
    if (!item)
        return FALSE;
    if (out->mask & TVIF_TEXT) {
        if (out->pszText && out->cchTextMax > 0) {
            const std::string text = item->text(0).toStdString();
            // cchTextMax counts the closing zero: a buffer of 8 takes 7 bytes of a 10-byte text
            // and then the zero. With no buffer or a size of zero, the text is skipped and the
            // call still succeeds.
            const std::size_t n = std::min<std::size_t>(text.size(), out->cchTextMax - 1);
            char* dest = const_cast<char*>(out->pszText);
            std::memcpy(dest, text.data(), n);
            dest[n] = 0;
        }
    }
    if (out->mask & TVIF_IMAGE)
        out->iImage = item->data(0, kImageRole).toInt();
    if (out->mask & TVIF_SELECTEDIMAGE)
        out->iSelectedImage = item->data(0, kSelectedImageRole).toInt();
    if (out->mask & TVIF_PARAM)
        out->lParam = static_cast<LPARAM>(GetItemData(out->hItem));
    // A stateMask of zero asks for all the state bits.
    if (out->mask & TVIF_STATE)
        out->state = GetItemState(out->hItem, out->stateMask ? out->stateMask : ~0u);
    // An item whose expand mark is forced on counts as having children even while it has none,
    // which lets an owner fill it when it is first opened.
    if (out->mask & TVIF_CHILDREN)
        out->cChildren =
            item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator || item->childCount() > 0
                ? 1
                : 0;
    return TRUE;
}

BOOL CTreeCtrl::SetItem(const TVITEM* in) {
    QTreeWidgetItem* item = in ? ItemOf(in->hItem) : nullptr;
    if (!item)
        return FALSE;
    if (in->mask & TVIF_TEXT)
        item->setText(0, QString::fromUtf8(in->pszText ? in->pszText : ""));
    // Both indexes are stored before the icon is made once from the pair. An index not named in
    // mask keeps its value.
    if (in->mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)) {
        if (in->mask & TVIF_IMAGE)
            item->setData(0, kImageRole, in->iImage);
        if (in->mask & TVIF_SELECTEDIMAGE)
            item->setData(0, kSelectedImageRole, in->iSelectedImage);
        ApplyImage(item);
    }
    if (in->mask & TVIF_PARAM)
        SetItemData(in->hItem, static_cast<DWORD_PTR>(in->lParam));
    if (in->mask & TVIF_STATE)
        SetItemState(in->hItem, in->state, in->stateMask);
    // A non-zero cChildren shows the expand mark even without children; zero shows it only while
    // real children exist.
    if (in->mask & TVIF_CHILDREN)
        item->setChildIndicatorPolicy(in->cChildren
                                          ? QTreeWidgetItem::ShowIndicator
                                          : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return TRUE;
}

COLORREF CTreeCtrl::GetBkColor() const {
    if (!m_tree)
        return 0;
    const QColor c = m_tree->palette().color(QPalette::Base);
    // COLORREF keeps red in the lowest byte: red 0x10, green 0x20 and blue 0x30 give 0x302010.
    return static_cast<COLORREF>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

BOOL CTreeCtrl::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const {
    if (!m_tree || !info || (bar != SB_HORZ && bar != SB_VERT))
        return FALSE;
    const QScrollBar* sb =
        bar == SB_HORZ ? m_tree->horizontalScrollBar() : m_tree->verticalScrollBar();
    info->fMask = mask;
    if (mask & SIF_RANGE) {
        info->nMin = sb->minimum();
        // Qt's maximum is the last position the bar can take, while nMax counts to the end of the
        // last page. A maximum of 80 with a page of 20 gives 99, and 99 - 20 + 1 leads back to 80.
        info->nMax = sb->maximum() + sb->pageStep() - 1;
    }
    if (mask & SIF_PAGE)
        info->nPage = static_cast<UINT>(sb->pageStep());
    if (mask & SIF_POS)
        info->nPos = sb->value();
    if (mask & SIF_TRACKPOS)
        info->nTrackPos = sb->sliderPosition();
    return TRUE;
}

int CTreeCtrl::SetScrollInfo(int bar, const SCROLLINFO* info, BOOL) {
    if (!m_tree || !info || (bar != SB_HORZ && bar != SB_VERT))
        return 0;
    // The range is the tree's own, made from its items; only the position moves.
    QScrollBar* sb = bar == SB_HORZ ? m_tree->horizontalScrollBar() : m_tree->verticalScrollBar();
    // setValue clamps to the bar's range, so items added since the last layout have to be counted
    // first, or a position among them would be cut short.
    m_tree->LayOutNow();
    if (info->fMask & SIF_POS)
        sb->setValue(info->nPos);
    // The position really reached: asking for 500 where the maximum is 80 returns 80.
    return sb->value();
}
