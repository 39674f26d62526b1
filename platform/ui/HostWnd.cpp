/*
 * Embeds a Qt widget in a CWnd and makes its input take a round trip through Win32 messages. The
 * event filter catches a key, mouse or focus event and turns it into a message; if no handler
 * stops it, DefWindowProc gives the event to the widget through PassToWidget. m_passing is set
 * during that last leg, so the filter lets the event through instead of translating it again. Host
 * has to come first, as the filter, layout and default handling depend on it. Handlers may delete
 * the window, so the dispatching code keeps a copy of m_alive and tests it before touching
 * members.
 */
#include "platform/ui/HostWnd.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFont>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include "platform/gdi/Drawing.h"
#include "platform/gdi/Font.h"
#include "platform/ui/SysColor.h"

// A null font, or one GetObject can't describe, gives a default QFont. Otherwise the family and
// size come from the realized face when there is one, and from the LOGFONT when not.
QFont QFontOf(HFONT font) {
    QFont q;
    LOGFONT lf{};
    if (!font || !GetObject(font, sizeof lf, &lf))
        return q;
    const std::shared_ptr<const RealizedFont> realized = font->realized();
    q.setFamily(QString::fromStdString(realized ? realized->face().family()
                                                : FontFace::StandIn(lf.lfFaceName)));
    // With no realized face the size is the magnitude of lfHeight, so -13 gives 13 pixels. A
    // result below 1, such as from height 0, leaves Qt's default size, since setPixelSize needs a
    // positive value.
    const double em = realized ? realized->em() : std::abs(double(lf.lfHeight));
    if (em >= 1)
        q.setPixelSize(int(std::lround(em)));
    // Weight 0 means "don't care" in GDI and becomes 400, normal. The clamp keeps other values
    // within the 1 to 1000 that QFont accepts.
    q.setWeight(QFont::Weight(lf.lfWeight > 0 ? std::clamp(int(lf.lfWeight), 1, 1000) : 400));
    q.setItalic(lf.lfItalic);
    q.setUnderline(lf.lfUnderline);
    q.setStrikeOut(lf.lfStrikeOut);
    return q;
}

// Takes the hosted widget's input before it acts, so that the window's
// messages decide what happens.
class CHostWnd::Filter : public QObject {
public:
    explicit Filter(CHostWnd* host) : m_host(host) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        return m_host->FilterEvent(watched, e);
    }
    // Parts can be destroyed before the window is; their QPointers then turn null and the
    // destructor skips them.
    std::vector<QPointer<QWidget>> watched;

private:
    CHostWnd* m_host;
};

namespace {

// Picks the events that FilterEvent swallows at the window's own widget. Focus, paint and resize
// events aren't among them and go on to it as usual.
bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

// The focus moved to another window (a message box the control itself
// shows, another program, a pop-up list): not within this window.
bool IsWindowSwitch(const QEvent* e) {
    // The cast holds for FocusIn and FocusOut alone, so the caller must have checked the type.
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(e)->reason();
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

// Supplies the modifiers for Qt events built from a message, which has no Qt event to copy them
// from. A negative GetKeyState means the key is down.
Qt::KeyboardModifiers HeldModifiers() {
    Qt::KeyboardModifiers m;
    if (GetKeyState(VK_SHIFT) < 0)
        m |= Qt::ShiftModifier;
    if (GetKeyState(VK_CONTROL) < 0)
        m |= Qt::ControlModifier;
    if (GetKeyState(VK_MENU) < 0)
        m |= Qt::AltModifier;
    return m;
}

}  // namespace

CHostWnd::CHostWnd() = default;

CHostWnd::~CHostWnd() {
    if (m_filter) {
        for (const QPointer<QWidget>& w : m_filter->watched)
            if (w)
                w->removeEventFilter(m_filter);
        if (QWidget* host = GetWidget())
            host->removeEventFilter(m_filter);
    }
    // The flag is set through the shared bool, so a handler still on the stack with its own copy
    // of the pointer can see that the object has gone.
    delete m_filter;
    *m_alive = false;
}

// Does nothing before the window has its widget or when one is already hosted.
void CHostWnd::Host(QWidget* widget) {
    QWidget* host = GetWidget();
    if (!host || !widget || m_hosted)
        return;
    // Recorded while the window's widget is whole, for IsWindowGoing to compare with later.
    m_hostType = &typeid(*host);
    m_hosted = widget;
    widget->setParent(host);
    // One Tab stop: the window's focus is the widget's.
    widget->setFocusPolicy(GetStyle() & WS_TABSTOP ? Qt::StrongFocus : Qt::ClickFocus);
    host->setFocusProxy(widget);
    // Mouse events the widget leaves alone stop at it, as the window's
    // default handling has had them.
    widget->setAttribute(Qt::WA_NoMousePropagation);
    widget->setAccessibleName(host->accessibleName());
    SetInputWidget(widget);
    // The filter must exist before WatchPart, which returns without doing anything when there is
    // none.
    m_filter = new Filter(this);
    // The window's own widget isn't entered in the watched list, so the destructor takes the
    // filter off it separately.
    host->installEventFilter(m_filter);
    WatchPart(widget);
    LayOut();
    widget->show();
}

void CHostWnd::WatchPart(QWidget* part) {
    if (!part || !m_filter)
        return;
    part->installEventFilter(m_filter);
    m_filter->watched.emplace_back(part);
}

bool CHostWnd::IsWindowGoing() const {
    // Within the widget's destructor its type is the base class's.
    QWidget* host = m_hosted ? m_hosted->parentWidget() : nullptr;
    // A missing parent counts as going too, as does a window that hosts nothing.
    return !host || !m_hostType || typeid(*host) != *m_hostType;
}

// Gives the frame's thickness on one side: WS_BORDER with WS_EX_CLIENTEDGE makes 1 + 2 = 3. The
// client edge wins when both extended styles are set. OnPaint draws by the same rules, and the two
// must stay in step or the widget would cover part of the frame or leave a gap.
int CHostWnd::EdgeWidth() const {
    if (!HasClientEdge())
        return 0;
    int edge = GetStyle() & WS_BORDER ? 1 : 0;
    if (GetExStyle() & WS_EX_CLIENTEDGE)
        edge += 2;
    else if (GetExStyle() & WS_EX_STATICEDGE)
        edge += 1;
    return edge;
}

void CHostWnd::LayOut() {
    QWidget* host = GetWidget();
    if (!host || !m_hosted)
        return;
    const int edge = EdgeWidth();
    SetFrameInset(edge);
    // With an edge of 2, a window of 100 by 20 gives the widget 96 by 16 at (2, 2). A window
    // narrower than its two edges would give a negative size, which is raised to 0.
    m_hosted->setGeometry(edge, edge, std::max(0, host->width() - 2 * edge),
                          std::max(0, host->height() - 2 * edge));
}

void CHostWnd::OnPaint() {
    CPaintDC dc(this);
    const int edge = EdgeWidth();
    if (!dc || edge == 0 || !GetWidget())
        return;
    // Starts from the whole widget and works inwards, shrinking the rectangle by one pixel on all
    // sides after a ring that has another inside it.
    RECT r{0, 0, GetWidget()->width(), GetWidget()->height()};
    auto deflate = [&r] {
        ++r.left;
        ++r.top;
        --r.right;
        --r.bottom;
    };
    if (GetStyle() & WS_BORDER) {
        Draw3dRect(dc, r, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
        deflate();
    }
    if (GetExStyle() & WS_EX_CLIENTEDGE) {
        Draw3dRect(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        deflate();
        Draw3dRect(dc, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    } else if (GetExStyle() & WS_EX_STATICEDGE) {
        Draw3dRect(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    }
}

// The widget is laid out before the base class dispatches the size or style message, so handlers
// called from there find it in its new place. The font is set after the dispatch, which may have
// deleted the window; hence the test of the flag before m_hosted is read.
LRESULT CHostWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SIZE)
        LayOut();
    if (msg == WM_STYLECHANGED) {
        // The frame may have changed.
        LayOut();
        Invalidate();
    }
    const std::shared_ptr<bool> alive = m_alive;
    const LRESULT result = CWnd::WindowProc(msg, wParam, lParam);
    if (msg == WM_SETFONT && *alive && m_hosted)
        // A font of no face of its own lets the widget inherit the window's.
        m_hosted->setFont(wParam ? QFontOf(reinterpret_cast<HFONT>(wParam)) : QFont());
    return result;
}

bool CHostWnd::PassToWidget(QObject* target, QEvent* e) {
    if (!target)
        return false;
    const std::shared_ptr<bool> alive = m_alive;
    // The old value is put back afterwards, not false, because calls can nest: an inner one must
    // not end the outer one's pass.
    const bool was = std::exchange(m_passing, true);
    // Starts as accepted, so a false result means that the widget's handling ignored the event.
    e->setAccepted(true);
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            // Through Qt's delivery, so that the widget's own filters of its
            // parts see it; it stops at the hosted widget.
            QCoreApplication::sendEvent(target, e);
            break;
        default:
            // Straight to the widget: an ignored key would otherwise go up to
            // the window and come back as a message.
            static_cast<QObject*>(target)->event(e);
            break;
    }
    if (*alive)
        m_passing = was;
    // The event belongs to the caller, so it can be read even if the window was deleted meanwhile.
    return e->isAccepted();
}

// Returning true ends Qt's delivery of the event, and false lets it go on to the watched object.
bool CHostWnd::FilterEvent(QObject* watched, QEvent* e) {
    // PassToWidget is at work, so this event is on its way back to the widget and mustn't become a
    // message again.
    if (m_passing)
        return false;
    if (watched == GetWidget()) {
        // What reaches the window's own widget came up from the hosted one
        // or hit the frame: the hosted widget's messages have been sent.
        if (IsInput(e->type())) {
            e->accept();
            return true;
        }
        return false;
    }
    if (!m_hosted)
        return false;
    const std::shared_ptr<bool> alive = m_alive;
    auto* part = qobject_cast<QWidget*>(watched);
    switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // The widget gets the key from DefWindowProc, so a handler that keeps the message also
            // keeps the key from the widget.
            TranslateKey(static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress);
            e->accept();
            return true;
        case QEvent::InputMethod: {
            auto* im = static_cast<QInputMethodEvent*>(e);
            if (im->commitString().isEmpty())
                return false;  // composing: the widget shows it
            // The composition goes; its result is typed.
            QInputMethodEvent composing(im->preeditString(), im->attributes());
            PassToWidget(watched, &composing);
            if (*alive)
                TranslateText(im->commitString());
            e->accept();
            return true;
        }
        case QEvent::ContextMenu:
            // WM_CONTEXTMENU's default shows it.
            e->accept();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel: {
            const QPoint local = static_cast<QSinglePointEvent*>(e)->position().toPoint();
            // A part reports positions relative to itself. With the hosted widget at (2, 2) and a
            // viewport at its origin, (10, 5) becomes (12, 7) in the window's widget and (10, 5)
            // again in client coordinates.
            const QPoint inHost = part ? part->mapTo(GetWidget(), local) : local;
            // In client coordinates: the hosted widget's.
            const POINT p{inHost.x() - m_hosted->x(), inHost.y() - m_hosted->y()};
            // DefWindowProc reads this pair to find the event behind the mouse message. The
            // previous values are restored because a handler can run an event loop that brings in
            // another mouse event before this one is finished.
            QObject* const savedTarget = std::exchange(m_target, watched);
            QEvent* const savedEvent = std::exchange(m_event, e);
            if (!TranslateMouse(e, p) && *alive)
                PassToWidget(watched, e);  // a double click already sent as the press
            if (*alive) {
                m_target = savedTarget;
                m_event = savedEvent;
            }
            e->accept();
            return true;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            if (watched != m_hosted)
                return false;
            // Unlike keys and the mouse, focus changes reach the widget before the window hears of
            // them, which is why DefWindowProc has nothing left to do for WM_SETFOCUS and
            // WM_KILLFOCUS.
            PassToWidget(watched, e);
            // The flag is tested first, since IsWindowGoing reads members.
            if (!*alive || IsWindowSwitch(e) || IsWindowGoing())
                return true;
            if (e->type() == QEvent::FocusIn) {
                // The window's accessible name may have changed since Host copied it.
                if (QWidget* host = GetWidget())
                    m_hosted->setAccessibleName(host->accessibleName());
                WindowProc(WM_SETFOCUS, 0, 0);
            } else {
                // WM_KILLFOCUS carries the window that has the focus now, or null when
                // CWnd::GetFocus finds none.
                CWnd* next = CWnd::GetFocus();
                WindowProc(WM_KILLFOCUS,
                           reinterpret_cast<WPARAM>(next ? next->GetSafeHwnd() : nullptr), 0);
            }
            return true;
        }
        default:
            return false;
    }
}

LRESULT CHostWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!m_hosted)
        return CWnd::DefWindowProc(msg, wParam, lParam);
    switch (msg) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
            const QEvent::Type type = down ? QEvent::KeyPress : QEvent::KeyRelease;
            // The Qt event behind the message is reused only if its type and virtual key still
            // match. A message sent by code, or one whose key was replaced on the way, gets a key
            // event built from wParam.
            const QKeyEvent* k = CurrentKeyEvent();
            // The key without its text: the characters come as WM_CHAR.
            QKeyEvent key = k && k->type() == type && VirtualKeyOf(k) == wParam
                                ? QKeyEvent(type, k->key(), k->modifiers(), k->nativeScanCode(),
                                            k->nativeVirtualKey(), k->nativeModifiers(), QString(),
                                            k->isAutoRepeat(), k->count())
                                : QKeyEvent(type, QtKeyOf(UINT(wParam)), HeldModifiers());
            const bool taken = PassToWidget(m_hosted, &key);
            // The context menu's keys are the system's whatever the widget
            // did with them.
            const bool menuKey =
                (!down && wParam == VK_APPS) ||
                (msg == WM_SYSKEYDOWN && wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0);
            if (!taken || menuKey)
                return CWnd::DefWindowProc(msg, wParam, lParam);
            return 0;
        }
        case WM_CHAR: {
            const char32_t c = char32_t(wParam);
            // Control characters such as Enter (0x0D) and Backspace (0x08) stop here, and so do
            // values beyond the last Unicode code point.
            if (c < 0x20 || c == 0x7F || c > 0x10FFFF)
                return 0;  // what the key down did
            // Ctrl and Alt are taken out because AltGr can show up as both held, and Qt's text
            // widgets don't insert the text of a key pressed with Ctrl.
            QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown,
                            HeldModifiers() & ~(Qt::ControlModifier | Qt::AltModifier),
                            QString::fromUcs4(&c, 1));
            PassToWidget(m_hosted, &typed);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
        case WM_MOUSEMOVE:
        case WM_MOUSEWHEEL: {
            // The widget gets the original Qt event, not one rebuilt from wParam and lParam, so
            // changing those on the way doesn't alter what it sees. For a message sent by code
            // there is no event; nothing is passed and accepted stays true.
            bool accepted = true;
            if (m_event && m_target)
                accepted = PassToWidget(m_target, m_event);
            // The system's part: the context menu after the right button,
            // the parent's turn for a wheel the widget left alone.
            if (msg == WM_RBUTTONUP || (msg == WM_MOUSEWHEEL && !accepted))
                return CWnd::DefWindowProc(msg, wParam, lParam);
            return 0;
        }
        case WM_CONTEXTMENU: {
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Both coordinates at -1 mark a menu asked for from the keyboard. It has no pointer
            // position, so the widget's centre is used.
            const bool keyboard = at.x == -1 && at.y == -1;
            const QPoint global =
                keyboard ? m_hosted->mapToGlobal(m_hosted->rect().center()) : QPoint(at.x, at.y);
            QContextMenuEvent menu(
                keyboard ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse,
                m_hosted->mapFromGlobal(global), global, HeldModifiers());
            if (!PassToWidget(m_hosted, &menu))
                return CWnd::DefWindowProc(msg, wParam, lParam);
            return 0;
        }
        case WM_HSCROLL:
        case WM_VSCROLL: {
            // The widget's own scroll bar, as the window's is.
            auto* area = qobject_cast<QAbstractScrollArea*>(m_hosted.data());
            // A non-zero lParam names a scroll bar control that sent the message, so it doesn't
            // concern the widget's own bars.
            if (!area || lParam)
                return CWnd::DefWindowProc(msg, wParam, lParam);
            QScrollBar* bar =
                msg == WM_HSCROLL ? area->horizontalScrollBar() : area->verticalScrollBar();
            // The left and right codes of WM_HSCROLL have the same values as the up and down ones,
            // so one switch serves both bars.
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
                case SB_TOP:
                    bar->triggerAction(QAbstractSlider::SliderToMinimum);
                    break;
                case SB_BOTTOM:
                    bar->triggerAction(QAbstractSlider::SliderToMaximum);
                    break;
                case SB_THUMBPOSITION:
                case SB_THUMBTRACK:
                    // The position is 16 bits and signed: 0xFFFE gives -2. QScrollBar then holds
                    // it within its own range.
                    bar->setValue(short(HIWORD(wParam)));
                    break;
                default:
                    break;
            }
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            return 0;  // the widget has had the focus change
        default:
            return CWnd::DefWindowProc(msg, wParam, lParam);
    }
}
