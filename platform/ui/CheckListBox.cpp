/*
 * Puts a check box on each row of the Qt list behind CListBox and turns the checks itself. The
 * check lives in the item's Qt::CheckStateRole, which SetCheck and GetCheck translate to and from
 * the BST_ values. A mouse press goes through CheckHit to find the row, then Toggle, then the
 * list's default handling, and last the notice to the parent; Space takes the selected row and
 * skips the default handling.
 */
#include "platform/ui/CheckListBox.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include "platform/ui/Button.h"

namespace {

// BST_INDETERMINATE (2) gives a partial check, 0 none, and other values such as 1 or -1 a full
// one.
Qt::CheckState QtState(int check) {
    if (check == 0)
        return Qt::Unchecked;
    return check == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Checked;
}

}  // namespace

CCheckListBox::CCheckListBox() = default;
CCheckListBox::~CCheckListBox() = default;

BOOL CCheckListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The boxes must fit in the rows, whatever the font.
    m_minItemHeight = QApplication::style()->pixelMetric(QStyle::PM_IndicatorHeight) + 2;
    if (!CListBox::Create(style, rect, parent, id))
        return FALSE;
    QListWidget* list = GetList();
    // Every item shows its box from the start, clear. The items are not
    // user-checkable to Qt: the check turns here, on the press, before the
    // selection moves, as the system's list does it.
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, GetWidget(),
                     [list](const QModelIndex&, int first, int last) {
                         // Both ends are included: a single row inserted at 3 comes as first 3,
                         // last 3.
                         for (int i = first; i <= last; ++i)
                             if (QListWidgetItem* item = list->item(i)) {
                                 item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
                                 // Qt draws a box only for an item that has a value in this role,
                                 // so even a clear box must be stored.
                                 item->setData(Qt::CheckStateRole, Qt::Unchecked);
                             }
                     });
    return TRUE;
}

void CCheckListBox::SetCheck(int index, int check) {
    QListWidget* list = GetList();
    if (!list || index < 0 || index >= list->count())
        return;
    list->item(index)->setData(Qt::CheckStateRole, QtState(check));
}

int CCheckListBox::GetCheck(int index) const {
    QListWidget* list = GetList();
    if (!list || index < 0 || index >= list->count())
        return LB_ERR;
    switch (list->item(index)->data(Qt::CheckStateRole).value<Qt::CheckState>()) {
        case Qt::Checked:
            return BST_CHECKED;
        case Qt::PartiallyChecked:
            return BST_INDETERMINATE;
        default:
            return BST_UNCHECKED;
    }
}

// Asks the style where it would draw the box, so the result follows the desktop's look. The option
// must describe the row as the list paints it, or the box would be placed elsewhere.
RECT CCheckListBox::GetCheckRect(int index) const {
    QListWidget* list = GetList();
    if (!list || index < 0 || index >= list->count())
        return RECT{0, 0, 0, 0};
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(list->item(index));
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.font = list->font();
    QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    // The style answers in viewport coordinates; callers want the window's.
    box.translate(list->viewport()->mapTo(GetWidget(), QPoint(0, 0)));
    // QRect's right and bottom are the last pixels inside, RECT's the first outside: a box at left
    // 3, 13 wide, has right() 15 and becomes 16.
    return RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
}

int CCheckListBox::CheckHit(POINT point) const {
    QListWidget* list = GetList();
    if (!list)
        return -1;
    QPoint at(point.x, point.y);
    // An event sent to the viewport carries its position in viewport coordinates already;
    // otherwise the window's point is mapped there. The cast needs a mouse event, so call this
    // only from mouse handlers.
    if (CurrentTarget() == list->viewport() && CurrentEvent())
        at = static_cast<QMouseEvent*>(CurrentEvent())->position().toPoint();
    else
        at = list->viewport()->mapFrom(GetWidget(), at);
    QListWidgetItem* item = list->itemAt(at);
    if (!item)
        return -1;
    const int index = list->row(item);
    const RECT box = GetCheckRect(index);
    const QPoint inWindow = list->viewport()->mapTo(GetWidget(), at);
    // The margin before the box counts as the box, and a pixel or two after.
    return inWindow.x() < box.right + 2 ? index : -1;
}

// An index out of range does nothing: GetCheck gives LB_ERR and SetCheck ignores it.
void CCheckListBox::Toggle(int index) {
    // Indeterminate clears, as the program's check boxes do.
    SetCheck(index, GetCheck(index) == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED);
}

void CCheckListBox::OnLButtonDown(UINT, POINT point) {
    // The hit is taken before the default handling, which may scroll or move the selection. The
    // parent is told last, so it finds both the new check and the new selection.
    const int hit = CheckHit(point);
    if (hit >= 0)
        Toggle(hit);
    Default();  // the selection, and LBN_SELCHANGE
    if (hit >= 0)
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CLBN_CHKCHANGE),
                                reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CCheckListBox::OnLButtonDblClk(UINT flags, POINT point) {
    // The second click of a double click on a box turns it again.
    if (CheckHit(point) >= 0) {
        OnLButtonDown(flags, point);
        return;
    }
    Default();
}

void CCheckListBox::OnKeyDown(UINT key, UINT, UINT) {
    if (key != VK_SPACE) {
        Default();
        return;
    }
    // Space is kept from the default handling. With no selection it does nothing and the parent
    // hears nothing.
    const int selected = GetCurSel();
    if (selected == LB_ERR)
        return;
    Toggle(selected);
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CLBN_CHKCHANGE),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
}
