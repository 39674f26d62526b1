/*
 * Fills a tree node when it opens and keeps the tree presentable during a long fill. The expanding
 * notice leads to PrepareNode, which puts in a placeholder and stops redrawing; the expanded
 * notice leads to FillNode, which starts the worker, covers the tree with a picture of itself and
 * calls FillChildren. When that returns, the worker is stopped first, then the picture goes and
 * redrawing comes back. The user-interface thread and the worker share the stop flag, two progress
 * numbers and two events. The fill may destroy the window or the whole object, so FillNode and
 * Refresh check for both before they go on.
 */
#include "controls/CtrlTreeWait.h"

#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstring>

#include "platform/gdi/Brush.h"
#include "platform/gdi/Drawing.h"
#include "platform/sound/MmTimer.h"
#include "platform/ui/SysColor.h"
#include "platform/win/Sync.h"

// Stands over the tree while a node fills and shows the picture taken
// before: its paints are the window's erases.
class CCtrlTreeWait::Cover : public QWidget {
public:
    // The cover paints all of itself, so Qt need not clear it first; mouse events pass through to
    // the tree, and it never takes the focus.
    Cover(CCtrlTreeWait* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* e) override { m_owner->PaintEvent(this, e->region()); }

private:
    CCtrlTreeWait* m_owner;
};

namespace {

void DeleteChildren(CTreeCtrl& tree, HTREEITEM node) {
    // Asks for the first child anew each time, since the handle just deleted can no longer lead to
    // its sibling.
    while (HTREEITEM child = tree.GetChildItem(node))
        tree.DeleteItem(child);
}

}  // namespace

CCtrlTreeWait::CCtrlTreeWait() = default;

// The flag falls first, so that a fill still on the stack finds out and touches no member. In a
// destructor the virtual OnBusyEnd reaches this class's empty version, not a derived one.
CCtrlTreeWait::~CCtrlTreeWait() {
    *m_alive = false;
    StopBusy();
    if (m_hSnapshot)
        DeleteObject(m_hSnapshot);
}

void CCtrlTreeWait::OnBusyBegin(HTREEITEM) {}
void CCtrlTreeWait::OnBusyTick(BOOL, int, int) {}
void CCtrlTreeWait::OnBusyEnd() {}

BOOL CCtrlTreeWait::NeedsRefill(HTREEITEM) {
    return FALSE;
}

void CCtrlTreeWait::SetProgress(int a, int b) {
    // The two values are stored separately, so the worker may see a new one beside an old one. The
    // event exists only during the busy phase, and reports that come faster than the worker wakes
    // merge into one wake.
    m_nProgressA.store(a, std::memory_order_relaxed);
    m_nProgressB.store(b, std::memory_order_relaxed);
    if (m_hWakeEvent)
        SetEvent(m_hWakeEvent);
}

void CCtrlTreeWait::AddProgress(int d) {
    m_nProgressB.fetch_add(d, std::memory_order_relaxed);
    if (m_hWakeEvent)
        SetEvent(m_hWakeEvent);
}

BOOL CCtrlTreeWait::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* nm = reinterpret_cast<NMTREEVIEW*>(lParam);
    if (msg != WM_NOTIFY || !nm || nm->hdr.hwndFrom != m_hWnd ||
        (nm->hdr.code != TVN_ITEMEXPANDING && nm->hdr.code != TVN_ITEMEXPANDED))
        return CTreeCtrl::OnChildNotify(msg, wParam, lParam, result);
    const HTREEITEM node = nm->itemNew.hItem;
    if (nm->hdr.code == TVN_ITEMEXPANDING) {
        if (nm->action & TVE_EXPAND)
            PrepareNode(node);
    } else if (nm->action & TVE_EXPAND) {
        // Null when PrepareNode kept the node's children, and then there is nothing to fill.
        if (m_hFilling)
            FillNode(m_hFilling);
    } else if ((nm->action & TVE_COLLAPSE) && NeedsRefill(node)) {
        // The children flag keeps the button for the next opening.
        DeleteChildren(*this, node);
    }
    *result = 0;
    // No member is touched after FillNode, because the fill may have deleted this object.
    return TRUE;
}

BOOL CCtrlTreeWait::PrepareNode(HTREEITEM node) {
    // Read before the old children go, since deleting the last one closes the node.
    const BOOL expanded = node != TVI_ROOT && GetItemState(node, TVIS_EXPANDED) != 0;
    if (GetChildItem(node)) {
        if (!NeedsRefill(node)) {
            m_hFilling = nullptr;
            return FALSE;
        }
        DeleteChildren(*this, node);
    }
    m_hFilling = node;
    // Paints what is still pending before redrawing is switched off. On TRUE it stays off, and
    // FillNode must switch it on again.
    UpdateWindow();
    SendMessage(WM_SETREDRAW, FALSE);
    m_hPlaceholder = InsertItem(m_strPlaceholder.c_str(), node, TVI_LAST);
    // Losing its last child closes an open node here; the opening under way
    // shows the placeholder.
    if (expanded)
        SetItemState(node, TVIS_EXPANDED, TVIS_EXPANDED);
    m_nProgressA.store(1, std::memory_order_relaxed);
    m_nProgressB.store(0, std::memory_order_relaxed);
    return TRUE;
}

void CCtrlTreeWait::FillNode(HTREEITEM node) {
    // A copy of the shared flag outlives the object, unlike the member.
    const std::shared_ptr<bool> alive = m_alive;
    if (m_bShowPlaceholder) {
        SendMessage(WM_SETREDRAW, TRUE);
        EnsureVisible(m_hPlaceholder);
        UpdateWindow();
    }
    // The order matters: OnBusyBegin is given the placeholder, and the picture needs its rectangle
    // for the busy mark, so both come before it is deleted.
    StartBusy();
    TakeSnapshot();
    SendMessage(WM_SETREDRAW, FALSE);
    DeleteItem(m_hPlaceholder);
    m_hPlaceholder = nullptr;
    const BOOL filled = FillChildren(node);
    if (!*alive)
        return;  // the fill deleted the tree
    StopBusy();
    m_hFilling = nullptr;
    if (!m_hWnd) {
        DropSnapshot();  // destroyed during the fill
        return;
    }
    if (node != TVI_ROOT) {
        if (filled) {
            TVITEM item{};
            item.mask = TVIF_CHILDREN;
            item.hItem = node;
            // The flag follows what was really inserted: a node left without children loses its
            // button.
            item.cChildren = GetChildItem(node) ? 1 : 0;
            SetItem(&item);
        } else if (!GetChildItem(node)) {
            // An unsuccessful fill that inserted nothing leaves the node closed with its children
            // flag as it was, so it can be opened again.
            SetItemState(node, 0, TVIS_EXPANDED);
        }
    }
    // The cover goes before redrawing starts, so the next paint shows the filled tree.
    DropSnapshot();
    SendMessage(WM_SETREDRAW, TRUE);
}

void CCtrlTreeWait::Refresh(HTREEITEM node) {
    if (node != TVI_ROOT) {
        TVITEM item{};
        item.mask = TVIF_CHILDREN;
        item.hItem = node;
        // A node without the children flag has nothing to make again.
        if (!GetItem(&item) || item.cChildren == 0)
            return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    SendMessage(WM_SETREDRAW, FALSE);
    // Frozen, the platform's tree keeps its scroll bars through the delete
    // and the fill; ours moves them at once, so the position is read first.
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    GetScrollInfo(SB_HORZ, &info, SIF_ALL);
    DeleteChildren(*this, node);
    // With the children gone, PrepareNode finds nothing to keep and answers TRUE.
    if (PrepareNode(node))
        FillNode(node);
    if (!*alive || !m_hWnd)
        return;
    if (node == TVI_ROOT) {
        // FillNode left redrawing on; it goes off again so that the two scrolls below show as one
        // change.
        SendMessage(WM_SETREDRAW, FALSE);
        EnsureVisible(GetRootItem());
        SetScrollInfo(SB_HORZ, &info, FALSE);
    }
    SendMessage(WM_SETREDRAW, TRUE);
}

void CCtrlTreeWait::StartBusy() {
    OnBusyBegin(m_hPlaceholder);
    m_bStop.store(false);
    // Both start signalled: the worker's first wait returns at once.
    m_hTimerEvent = CreateEvent(FALSE, TRUE);
    m_hWakeEvent = CreateEvent(FALSE, TRUE);
    // The worker gets its own copies of the handles and does not read the members, which StopBusy
    // changes.
    const HANDLE timer = m_hTimerEvent, wake = m_hWakeEvent;
    m_hThread = CreateThread([this, timer, wake] {
        if (m_bStop.load())
            return DWORD(0);
        const HANDLE events[2] = {timer, wake};
        do {
            // With both events signalled the lower index wins, so the first tick counts as a timer
            // wake, even with a period of 0, and the second comes from the wake event.
            const DWORD woke = WaitForMultipleObjects(2, events, FALSE, INFINITE);
            // The flag is read after the wait because StopBusy wakes the worker only to end it;
            // that wake must not become a tick.
            if (m_bStop.load() || (woke != WAIT_OBJECT_0 && woke != WAIT_OBJECT_0 + 1))
                break;
            OnBusyTick(woke == WAIT_OBJECT_0, m_nProgressA.load(std::memory_order_relaxed),
                       m_nProgressB.load(std::memory_order_relaxed));
        } while (!m_bStop.load());
        return DWORD(0);
    });
    // The timer sets the event directly, with no callback; a period of 0 leaves only the other
    // wakes.
    if (m_nTimerPeriod > 0)
        m_nTimerId =
            timeSetEvent(m_nTimerPeriod, 5, reinterpret_cast<LPTIMECALLBACK>(m_hTimerEvent), 0,
                         TIME_CALLBACK_EVENT_SET | TIME_PERIODIC);
}

void CCtrlTreeWait::StopBusy() {
    // Nothing to stop, so a second call does not reach OnBusyEnd again.
    if (!m_hTimerEvent && !m_hWakeEvent && !m_hThread)
        return;
    // The timer ends before its event is closed, or it would set a dead handle.
    if (m_nTimerId) {
        timeKillEvent(m_nTimerId);
        m_nTimerId = 0;
    }
    // Set before the event, so that the worker sees it as soon as it wakes.
    m_bStop.store(true);
    if (m_hWakeEvent)
        SetEvent(m_hWakeEvent);
    if (m_hThread) {
        // A tick may be sending to this thread: answer it while waiting, or
        // both threads would wait for each other.
        WaitHandlingSends(m_hThread, INFINITE);
        JoinThread(m_hThread);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    CloseHandle(m_hTimerEvent);
    CloseHandle(m_hWakeEvent);
    m_hTimerEvent = m_hWakeEvent = nullptr;
    OnBusyEnd();
}

void CCtrlTreeWait::TakeSnapshot() {
    QWidget* widget = GetWidget();
    if (!widget)
        return;
    // The whole window, its edge too: the cover stands over all of it.
    const QRect whole = widget->rect();
    const QImage picture =
        widget->grab(whole).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.width();
    // The negative height makes the rows run from the top, as in the QImage they are copied from.
    info.bmiHeader.biHeight = -picture.height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    if (!bitmap)
        return;
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(bitmap->row(y), picture.constScanLine(y), std::size_t(picture.width()) * 4);
    // The picture is in device pixels: a tree of 200 by 300 at ratio 2 gives 400 by 600, and
    // OnEraseBkgnd divides by the scale to get 200 by 300 back.
    bitmap->setScale(picture.devicePixelRatio());
    if (m_hSnapshot)
        DeleteObject(m_hSnapshot);
    m_hSnapshot = bitmap;
    m_bSnapshot = TRUE;
    if (m_bShowPlaceholder) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        // Drawn into the picture itself, so that each erase restores the mark with the rest.
        PaintBusyIcon(dc);
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    m_cover = new Cover(this, widget);
    m_cover->setGeometry(whole);
    SetPaintWidget(m_cover);
    m_cover->show();
    m_cover->raise();
    Invalidate(TRUE);
}

void CCtrlTreeWait::DropSnapshot() {
    if (m_cover) {
        // Painting goes back to the tree's own widget before the cover is deleted.
        SetPaintWidget(nullptr);
        delete m_cover;
        m_cover = nullptr;
    }
    if (m_hSnapshot) {
        DeleteObject(m_hSnapshot);
        m_hSnapshot = nullptr;
    }
    m_bSnapshot = FALSE;
}

void CCtrlTreeWait::PaintBusyIcon(HDC dc) {
    RECT text;
    if (!GetImageList(TVSIL_NORMAL) || !m_hPlaceholder || !GetItemRect(m_hPlaceholder, &text, TRUE))
        return;
    const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
    RECT box;
    // With text at 40 and an icon 16 wide the box runs from 21 to 37; in a row from 20 to 38 a
    // 16-pixel icon stands at 21 to 37.
    box.right = text.left - 3;
    box.left = box.right - cx;
    box.top = text.top + (text.bottom - text.top - cy) / 2;
    box.bottom = box.top + cy;
    // On the tree's own ground, so that it does not flicker.
    // The ground reaches the text: our items keep a wider gap after their
    // image than the platform's, and the image must not show beside the mark.
    HBRUSH ground = CreateSolidBrush(GetBkColor() & 0xFFFFFF);
    RECT fill = box;
    fill.right = text.left;
    FillRect(dc, &fill, ground);
    DeleteObject(ground);
    if (m_hBusyIcon)
        DrawIcon(dc, box.left, box.top, m_hBusyIcon);
}

BOOL CCtrlTreeWait::OnEraseBkgnd(HDC dc) {
    if (!m_bSnapshot || !m_hSnapshot)
        return CTreeCtrl::OnEraseBkgnd(dc);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, m_hSnapshot);
    const double scale = m_hSnapshot->scale() > 0 ? m_hSnapshot->scale() : 1;
    BitBlt(dc, 0, 0, int(m_hSnapshot->width() / scale), int(m_hSnapshot->height() / scale), memory,
           0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    // The erase has just painted over anything the worker drew, so it is woken to draw its mark
    // again.
    if (m_hWakeEvent)
        SetEvent(m_hWakeEvent);
    return TRUE;
}

void CCtrlTreeWait::OnPaint() {
    if (!m_bSnapshot) {
        CTreeCtrl::OnPaint();
        return;
    }
    PAINTSTRUCT paint;
    // BeginPaint brings on the erase, which draws the picture; the items are left out because the
    // tree is half built.
    BeginPaint(&paint);
    EndPaint(&paint);
}

void CCtrlTreeWait::OnDestroy() {
    // Before the window goes, while the object is whole for the worker.
    StopBusy();
    DropSnapshot();
    CTreeCtrl::OnDestroy();
}
