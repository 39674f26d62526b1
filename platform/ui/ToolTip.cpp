/*
 * Works out from relayed mouse messages which tool the pointer is on, and runs a one-shot timer
 * that puts the tool's text up through QToolTip. RelayEvent records the hot window and id, Show
 * looks the tool up again by that pair, and Hide forgets what was shown. Tools are remembered by
 * key and not by pointer, because adding or erasing one can move the others in the vector. Create
 * has to come first, since it makes the timer.
 */
#include "platform/ui/ToolTip.h"

#include <cstdint>

#include <QTimer>
#include <QToolTip>
#include <QWidget>

CToolTipCtrl::CToolTipCtrl() = default;

CToolTipCtrl::~CToolTipCtrl() {
    DestroyWindow();
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD) {
    if (m_created || !parent || !parent->GetWidget())
        return FALSE;
    m_parent = parent;
    m_created = true;
    m_active = TRUE;
    m_timer = std::make_unique<QTimer>();
    m_timer->setSingleShot(true);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { Show(); });
    return TRUE;
}

void CToolTipCtrl::DestroyWindow() {
    if (!m_created)
        return;
    // The tip on screen belongs to one of the tools about to be dropped, so it is taken down
    // first.
    Hide();
    m_timer.reset();
    m_tools.clear();
    m_created = false;
    m_active = FALSE;
    m_hot = false;
}

// The pointer is good only until m_tools next changes.
CToolTipCtrl::Tool* CToolTipCtrl::Find(HWND hwnd, UINT_PTR id) {
    for (Tool& t : m_tools)
        if (t.hwnd == hwnd && t.id == id)
            return &t;
    return nullptr;
}

const CToolTipCtrl::Tool* CToolTipCtrl::Find(HWND hwnd, UINT_PTR id) const {
    return const_cast<CToolTipCtrl*>(this)->Find(hwnd, id);
}

void CToolTipCtrl::Activate(BOOL active) {
    if (!m_created)
        return;
    m_active = active;
    if (!active) {
        m_timer->stop();
        Hide();
    }
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, const char* text, const RECT* rect, UINT_PTR id) {
    if (!m_created || !wnd)
        return FALSE;
    RECT r{};
    if (rect)
        r = *rect;
    else
        wnd->GetClientRect(&r);
    const std::string value = text ? text : "";
    // Overwriting in place keeps each window and id pair unique, so the first match in Find is the
    // only one.
    if (Tool* t = Find(wnd->GetSafeHwnd(), id)) {
        t->rect = r;
        t->text = value;
    } else {
        m_tools.push_back({wnd->GetSafeHwnd(), id, r, value});
    }
    return TRUE;
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
    if (!m_created || !wnd)
        return;
    const HWND hwnd = wnd->GetSafeHwnd();
    // With m_hot cleared, the next move counts as entering whatever tool lies there.
    if (m_hot && m_hotWnd == hwnd && m_hotId == id) {
        m_hot = false;
        m_timer->stop();
    }
    if (m_shownWnd == hwnd && m_shownId == id)
        Hide();
    std::erase_if(m_tools, [&](const Tool& t) { return t.hwnd == hwnd && t.id == id; });
}

void CToolTipCtrl::SetToolRect(CWnd* wnd, UINT_PTR id, const RECT& rect) {
    if (Tool* t = wnd && m_created ? Find(wnd->GetSafeHwnd(), id) : nullptr)
        t->rect = rect;
}

void CToolTipCtrl::UpdateTipText(const char* text, CWnd* wnd, UINT_PTR id) {
    Tool* t = wnd && m_created ? Find(wnd->GetSafeHwnd(), id) : nullptr;
    if (!t)
        return;
    t->text = text ? text : "";
    if (m_shownWnd == t->hwnd && m_shownId == id && IsTipShown())
        Show();
}

BOOL CToolTipCtrl::GetToolInfo(CWnd* wnd, UINT_PTR id, std::string* text, RECT* rect) const {
    const Tool* t = wnd && m_created ? Find(wnd->GetSafeHwnd(), id) : nullptr;
    if (!t)
        return FALSE;
    if (text)
        *text = t->text;
    if (rect)
        *rect = t->rect;
    return TRUE;
}

void CToolTipCtrl::SetDelayTime(DWORD which, int ms) {
    if (which == TTDT_INITIAL)
        m_initialMs = ms;
    else if (which == TTDT_AUTOPOP)
        m_autoPopMs = ms;
}

void CToolTipCtrl::RelayEvent(const MSG* msg) {
    if (!m_created || !msg)
        return;
    switch (msg->message) {
        case WM_MOUSEMOVE: {
            CWnd* wnd = CWnd::FromHandle(msg->hwnd);
            if (!wnd)
                return;
            // The coordinates are signed 16-bit halves: a low word of 0xFFFB is -5, as happens
            // left of a window with the capture, not 65531.
            POINT p{LONG(std::int16_t(LOWORD(msg->lParam))),
                    LONG(std::int16_t(HIWORD(msg->lParam)))};
            const Tool* under = nullptr;
            // Where rectangles overlap, the tool added first wins.
            for (const Tool& t : m_tools)
                if (t.hwnd == msg->hwnd && PtInRect(t.rect, p)) {
                    under = &t;
                    break;
                }
            // The hit test needs client coordinates, QToolTip screen ones. The point is stored
            // even for moves inside one tool, so the tip appears where the pointer is when the
            // delay ends.
            wnd->ClientToScreen(&p);
            m_point = p;
            const bool same = under && m_hot && m_hotWnd == under->hwnd && m_hotId == under->id;
            // The delay runs from entering the tool; further moves inside it do not restart it.
            if (same)
                return;
            m_timer->stop();
            Hide();
            m_quiet = false;
            m_hot = under != nullptr;
            if (!under)
                return;
            m_hotWnd = under->hwnd;
            m_hotId = under->id;
            if (m_active)
                m_timer->start(m_initialMs);
            return;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            m_timer->stop();
            Hide();
            m_quiet = true;
            return;
        default:
            return;
    }
}

void CToolTipCtrl::Show() {
    if (!m_active || !m_hot || m_quiet)
        return;
    // Looked up now, so that a text or rectangle changed during the delay is the one used.
    const Tool* t = Find(m_hotWnd, m_hotId);
    CWnd* wnd = CWnd::FromHandle(m_hotWnd);
    if (!t || !wnd || !wnd->GetWidget() || t->text.empty())
        return;
    const QRect area(t->rect.left, t->rect.top, t->rect.right - t->rect.left,
                     t->rect.bottom - t->rect.top);
    QToolTip::showText(QPoint(m_point.x, m_point.y), QString::fromUtf8(t->text), wnd->GetWidget(),
                       area, m_autoPopMs);
    m_shownWnd = t->hwnd;
    m_shownId = t->id;
}

void CToolTipCtrl::Hide() {
    // QToolTip is shared by the whole application, so it is hidden only when this control has
    // shown something.
    if (m_shownWnd && QToolTip::isVisible())
        QToolTip::hideText();
    m_shownWnd = nullptr;
    m_shownId = 0;
}

BOOL CToolTipCtrl::IsTipShown() const {
    if (!m_shownWnd || !QToolTip::isVisible())
        return FALSE;
    const Tool* t = Find(m_shownWnd, m_shownId);
    // Another widget may have put its own text into the shared tip since, so the text is compared
    // as well.
    return t && QToolTip::text() == QString::fromUtf8(t->text);
}
