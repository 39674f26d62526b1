#include "platform/ui/TreeCtrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPalette>
#include <QTreeWidget>

namespace {

HTREEITEM HandleOf(QTreeWidgetItem* item) {
    return reinterpret_cast<HTREEITEM>(item);
}

}  // namespace

// Tells the selection changes apart by what caused them.
class CTreeCtrl::Tree : public QTreeWidget {
public:
    Tree(CTreeCtrl* owner, QWidget* parent) : QTreeWidget(parent), m_owner(owner) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        m_owner->m_action = TVC_BYMOUSE;
        QTreeWidget::mousePressEvent(e);
        m_owner->m_action = TVC_UNKNOWN;
    }
    void keyPressEvent(QKeyEvent* e) override {
        m_owner->m_action = TVC_BYKEYBOARD;
        QTreeWidget::keyPressEvent(e);
        m_owner->m_action = TVC_UNKNOWN;
    }

private:
    CTreeCtrl* m_owner;
};

CTreeCtrl::CTreeCtrl() = default;
CTreeCtrl::~CTreeCtrl() = default;

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CWnd::Create("", style | WS_TABSTOP, rect, parent, id))
        return FALSE;
    m_tree = new Tree(this, GetWidget());
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setRootIsDecorated((style & TVS_LINESATROOT) != 0);
    m_tree->setItemsExpandable((style & TVS_HASBUTTONS) != 0);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(false);
    QObject::connect(
        m_tree, &QTreeWidget::currentItemChanged, m_tree,
        [this](QTreeWidgetItem* now, QTreeWidgetItem* before) { SelectionChanged(now, before); });
    Host(m_tree);
    WatchPart(m_tree->viewport());
    return TRUE;
}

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

QTreeWidgetItem* CTreeCtrl::ItemOf(HTREEITEM item) const {
    return item == nullptr || item == TVI_ROOT || item == TVI_LAST
               ? nullptr
               : reinterpret_cast<QTreeWidgetItem*>(item);
}

HTREEITEM CTreeCtrl::InsertItem(const char* text, HTREEITEM parent, HTREEITEM) {
    if (!m_tree)
        return nullptr;
    auto* item = new QTreeWidgetItem(QStringList(QString::fromUtf8(text ? text : "")));
    if (QTreeWidgetItem* p = ItemOf(parent))
        p->addChild(item);
    else
        m_tree->addTopLevelItem(item);
    return HandleOf(item);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM handle) {
    if (handle == TVI_ROOT)
        return DeleteAllItems();
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item)
        return FALSE;
    for (QTreeWidgetItem* d = ItemOf(m_drop); d; d = d->parent())
        if (d == item)
            m_drop = nullptr;
    delete item;  // takes itself out of its parent, children with it
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
    if (!m_tree)
        return FALSE;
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
    m_tree->setCurrentItem(ItemOf(handle));
    return TRUE;
}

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
