/*
 * Gives a window horizontal and vertical bars, built from Qt widgets on its host. User input goes
 * from Qt's signals through Send to the owner, which answers with Set; that stores the clamped
 * values in a Bar, and Apply writes them to the widget. Visibility takes another path: Show
 * records the flag and calls the changed callback, and only Layout places, shows or hides the
 * widgets. A change of visibility therefore needs a Layout call before it appears on screen.
 */
#include "platform/ui/ScrollBars.h"

#include <algorithm>

#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWidget>

#include "platform/ui/SysColor.h"
#include "platform/win/Window.h"

// State of one bar. info holds the position the window has set, and the widget merely displays it.
// Each Bar is allocated on its own because the signal handlers keep its address.
struct WindowScrollBars::Bar {
    int which = SB_HORZ;
    QScrollBar* widget = nullptr;  // child of the host
    // A new window's bar: range 0..100, no page, as Win32 starts it.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
    // What the window wants; the widget's own visibility follows in Layout.
    bool shown = false;
    bool disableNoScroll = false;
    bool dragging = false;
};

namespace {

// The largest position the window can scroll to.
int MaxPos(const SCROLLINFO& info) {
    // For 0..499 with page 200 the result is 300. The outer max keeps it at nMin or above, so that
    // std::clamp in Set gets ordered bounds.
    return std::max(info.nMin, info.nMax - std::max(int(info.nPage), 1) + 1);
}

// With range 0..99 a page of 99 still scrolls by one, while a page of 100 shows everything. Page 0
// means no page size was given, so the range alone decides.
bool CanScroll(const SCROLLINFO& info) {
    return info.nMax > info.nMin && (info.nPage == 0 || int(info.nPage) <= info.nMax - info.nMin);
}

// Ends a press on the arrows or the channel with SB_ENDSCROLL.
class ReleaseWatch : public QObject {
public:
    explicit ReleaseWatch(std::function<void()> released) : m_released(std::move(released)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            m_released();
        // False passes the release on, so the bar still handles it.
        return false;
    }

private:
    std::function<void()> m_released;
};

}  // namespace

WindowScrollBars::WindowScrollBars(CMsgTarget* owner, QWidget* host, std::function<void()> changed)
    : m_owner(owner), m_changed(std::move(changed)) {
    for (int which : {SB_HORZ, SB_VERT}) {
        Bar* b = new Bar;
        b->which = which;
        b->widget = new QScrollBar(which == SB_HORZ ? Qt::Horizontal : Qt::Vertical, host);
        b->widget->setFocusPolicy(Qt::NoFocus);
        b->widget->setTracking(false);
        b->widget->hide();
        QScrollBar* w = b->widget;
        // When this arrives the slider position has moved but the value has not, so the handler
        // can still undo the bar's own step.
        QObject::connect(w, &QAbstractSlider::actionTriggered, w, [this, b](int action) {
            switch (action) {
                case QAbstractSlider::SliderSingleStepAdd:
                    Send(*b, SB_LINEDOWN, 0);
                    break;
                case QAbstractSlider::SliderSingleStepSub:
                    Send(*b, SB_LINEUP, 0);
                    break;
                case QAbstractSlider::SliderPageStepAdd:
                    Send(*b, SB_PAGEDOWN, 0);
                    break;
                case QAbstractSlider::SliderPageStepSub:
                    Send(*b, SB_PAGEUP, 0);
                    break;
                case QAbstractSlider::SliderToMinimum:
                    Send(*b, SB_TOP, 0);
                    break;
                case QAbstractSlider::SliderToMaximum:
                    Send(*b, SB_BOTTOM, 0);
                    break;
                default:
                    break;  // a thumb drag is told by sliderMoved and its release
            }
            // The window moves the thumb, not the bar: the action ends where
            // the window has put the position meanwhile.
            b->widget->setSliderPosition(b->info.nPos);
        });
        QObject::connect(w, &QAbstractSlider::sliderPressed, w, [b] { b->dragging = true; });
        QObject::connect(w, &QAbstractSlider::sliderMoved, w, [this, b](int pos) {
            b->info.nTrackPos = pos;
            Send(*b, SB_THUMBTRACK, pos);
        });
        QObject::connect(w, &QAbstractSlider::sliderReleased, w, [this, b] {
            const int pos = b->widget->sliderPosition();
            // Cleared before the message goes out, so that when the owner answers with Set, Apply
            // may move the thumb. Were it still set, the thumb would stay where the mouse dropped
            // it.
            b->dragging = false;
            Send(*b, SB_THUMBPOSITION, pos);
            Send(*b, SB_ENDSCROLL, 0);
        });
        // An event filter sees the release before the bar does. After a drag, dragging is thus
        // still true and this stays silent, leaving SB_ENDSCROLL to the sliderReleased handler;
        // after a press on an arrow or the channel it sends the code itself.
        auto* watch = new ReleaseWatch([this, b] {
            if (!b->dragging)
                Send(*b, SB_ENDSCROLL, 0);
        });
        // The bar owns the watch and deletes it.
        watch->setParent(w);
        w->installEventFilter(watch);
        // SB_HORZ is 0 and SB_VERT is 1, matching the slots that Of picks.
        m_bars[which] = b;
        Apply(*b);
    }
}

// The widget goes before its Bar, because its handlers point to the Bar. The host has to outlive
// this object, as a host destroyed first takes its child bars with it.
WindowScrollBars::~WindowScrollBars() {
    for (Bar* b : m_bars) {
        delete b->widget;  // the host may not be going with this
        delete b;
    }
}

WindowScrollBars::Bar& WindowScrollBars::Of(int bar) const {
    return *m_bars[bar == SB_VERT ? 1 : 0];
}

// lParam is 0 for a window's own bars, which tells them from a scroll-bar control that passes its
// handle. The position is cut to 16 bits.
void WindowScrollBars::Send(const Bar& b, UINT code, int pos) {
    m_owner->SendMessage(b.which == SB_HORZ ? WM_HSCROLL : WM_VSCROLL,
                         MAKEWPARAM(int(code), pos & 0xFFFF), 0);
}

void WindowScrollBars::Apply(Bar& b) {
    const QSignalBlocker quiet(b.widget);
    const SCROLLINFO& i = b.info;
    b.widget->setRange(i.nMin, MaxPos(i));
    b.widget->setPageStep(std::max(1, int(i.nPage)));
    b.widget->setSingleStep(1);
    // A dragged thumb follows the mouse until released.
    if (!b.dragging)
        b.widget->setValue(i.nPos);
    b.widget->setEnabled(CanScroll(i));
}

// Order matters: the page is clamped against the new range, then the position against both, even
// when the call sets no position. With 0..499 and page 200, position 350 becomes 300. Only a call
// with a range or page can show or hide the bar.
int WindowScrollBars::Set(int bar, const SCROLLINFO& in, bool) {
    Bar& b = Of(bar);
    SCROLLINFO& i = b.info;
    if (in.fMask & SIF_RANGE) {
        i.nMin = in.nMin;
        i.nMax = in.nMax;
    }
    if (in.fMask & SIF_PAGE)
        i.nPage = UINT(std::clamp<long long>(in.nPage, 0, (long long)i.nMax - i.nMin + 1));
    if (in.fMask & SIF_POS)
        i.nPos = in.nPos;
    i.nPos = std::clamp(i.nPos, i.nMin, MaxPos(i));
    // Taken afresh from each call, so a Set without the flag turns it off.
    b.disableNoScroll = in.fMask & SIF_DISABLENOSCROLL;
    Apply(b);
    // A bar with nothing to scroll goes, unless asked to stay disabled.
    if ((in.fMask & (SIF_RANGE | SIF_PAGE)) && b.shown != (CanScroll(i) || b.disableNoScroll))
        Show(bar, CanScroll(i) || b.disableNoScroll);
    // Read after the changed callback, so a nested Set made there is reflected.
    return i.nPos;
}

// The caller picks fields through out->fMask; the others stay untouched. False means the mask
// named no known field.
bool WindowScrollBars::Get(int bar, SCROLLINFO* out) const {
    const Bar& b = Of(bar);
    const UINT mask = out->fMask;
    if (mask & SIF_RANGE) {
        out->nMin = b.info.nMin;
        out->nMax = b.info.nMax;
    }
    if (mask & SIF_PAGE)
        out->nPage = b.info.nPage;
    if (mask & SIF_POS)
        out->nPos = b.info.nPos;
    if (mask & SIF_TRACKPOS)
        out->nTrackPos = b.dragging ? b.info.nTrackPos : b.info.nPos;
    return (mask & SIF_ALL) != 0;
}

void WindowScrollBars::Show(int bar, bool show) {
    Bar& b = Of(bar);
    if (b.shown == show)
        return;
    // Set before the callback, so that Client and IsShown give the new state inside it and a
    // nested Show with the same value returns at once.
    b.shown = show;
    m_changed();
}

bool WindowScrollBars::IsShown(int bar) const {
    return Of(bar).shown;
}

QSize WindowScrollBars::Client(QSize window) const {
    const int w = IsShown(SB_VERT) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    const int h = IsShown(SB_HORZ) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    return QSize(std::max(0, window.width() - w), std::max(0, window.height() - h));
}

// Each bar stops where the other begins. In a 400 x 300 window with both bars 16 thick, the
// horizontal one is 384 x 16 at 0,284 and the vertical one 16 x 284 at 384,0, leaving the corner
// to neither.
void WindowScrollBars::Layout(QSize window) {
    const QSize client = Client(window);
    Bar& h = Of(SB_HORZ);
    Bar& v = Of(SB_VERT);
    h.widget->setGeometry(0, client.height(), client.width(), window.height() - client.height());
    v.widget->setGeometry(client.width(), 0, window.width() - client.width(), client.height());
    h.widget->setVisible(h.shown);
    v.widget->setVisible(v.shown);
    // Keeps the bars above the host's other child widgets.
    if (h.shown)
        h.widget->raise();
    if (v.shown)
        v.widget->raise();
}
