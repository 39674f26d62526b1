/*
 * Wraps a QScrollBar so that user input becomes scroll messages and the parent decides the
 * position. Qt signals go through Send to the parent, which answers with SetScrollInfo or
 * SetScrollPos; those update m_info, and Apply copies it to the Qt bar. m_info is the authority,
 * and the widget is set back to it after each action. While m_dragging is set, Apply leaves the
 * thumb to the mouse.
 */
#include "platform/ui/ScrollBar.h"

#include <algorithm>

#include <QScrollBar>
#include <QSignalBlocker>

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CWnd::Create("", style, rect, parent, id))
        return FALSE;
    m_bar = new QScrollBar(style & SBS_VERT ? Qt::Vertical : Qt::Horizontal, GetWidget());
    m_bar->setFocusPolicy(Qt::NoFocus);
    // Without tracking the bar's value stays put during a drag, while sliderMoved still reports
    // the thumb.
    m_bar->setTracking(false);
    QScrollBar* bar = m_bar;
    // Qt emits this after moving the slider position but before changing the value, so resetting
    // the position in the handler cancels the bar's own step.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [this](int action) {
        switch (action) {
            case QAbstractSlider::SliderSingleStepAdd:
                Send(SB_LINEDOWN, 0);
                break;
            case QAbstractSlider::SliderSingleStepSub:
                Send(SB_LINEUP, 0);
                break;
            case QAbstractSlider::SliderPageStepAdd:
                Send(SB_PAGEDOWN, 0);
                break;
            case QAbstractSlider::SliderPageStepSub:
                Send(SB_PAGEUP, 0);
                break;
            case QAbstractSlider::SliderToMinimum:
                Send(SB_TOP, 0);
                break;
            case QAbstractSlider::SliderToMaximum:
                Send(SB_BOTTOM, 0);
                break;
            default:
                break;  // a drag is told by sliderMoved and its release
        }
        // The parent moves the thumb, not the bar.
        if (m_bar)
            m_bar->setSliderPosition(m_info.nPos);
    });
    QObject::connect(bar, &QAbstractSlider::sliderPressed, bar, [this] { m_dragging = true; });
    QObject::connect(bar, &QAbstractSlider::sliderMoved, bar, [this](int pos) {
        m_info.nTrackPos = pos;
        Send(SB_THUMBTRACK, pos);
    });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [this] {
        // m_dragging stays set during SB_THUMBPOSITION, so the parent can still read the full drop
        // position from GetScrollInfo. Once it is cleared, Apply moves the thumb to wherever the
        // parent left nPos.
        const int pos = m_bar->sliderPosition();
        m_info.nTrackPos = pos;
        Send(SB_THUMBPOSITION, pos);
        m_dragging = false;
        Send(SB_ENDSCROLL, 0);
        Apply();
    });
    Host(m_bar);
    Apply();
    return TRUE;
}

LRESULT CScrollBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Read before the base class runs, since handling the release can clear m_dragging and a drag
    // would then send SB_ENDSCROLL twice.
    const bool dragged = m_dragging;
    const LRESULT result = CHostWnd::WindowProc(msg, wParam, lParam);
    // A press on an arrow or the channel ends with SB_ENDSCROLL, as a drag
    // does after its SB_THUMBPOSITION.
    if (msg == WM_LBUTTONUP && !dragged && GetSafeHwnd())
        Send(SB_ENDSCROLL, 0);
    return result;
}

int CScrollBar::GetScrollLimit() const {
    // Range 0..100 with page 10 gives 91; page 0 counts as 1 and gives 100. The outer max keeps
    // the limit from falling below nMin, which std::clamp needs.
    return std::max(m_info.nMin, m_info.nMax - std::max(int(m_info.nPage), 1) + 1);
}

// The message carries only 16 bits of position: 70000 arrives as 4464. Larger ranges need
// nTrackPos from GetScrollInfo.
void CScrollBar::Send(UINT code, int pos) {
    if (CWnd* parent = GetParent())
        parent->SendMessage((GetStyle() & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL,
                            MAKEWPARAM(int(code), pos & 0xFFFF),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CScrollBar::Apply() {
    if (!m_bar)
        return;
    const QSignalBlocker quiet(m_bar);
    // The range goes in before the value, because Qt clamps a value to the current range.
    m_bar->setRange(m_info.nMin, GetScrollLimit());
    m_bar->setPageStep(std::max(1, int(m_info.nPage)));
    m_bar->setSingleStep(1);
    if (!m_dragging)
        m_bar->setValue(m_info.nPos);
    const bool canScroll = m_info.nMax > m_info.nMin &&
                           (m_info.nPage == 0 || int(m_info.nPage) <= m_info.nMax - m_info.nMin);
    m_bar->setEnabled(canScroll && IsWindowEnabled());
}

int CScrollBar::SetScrollInfo(const SCROLLINFO* in, BOOL) {
    if (!in)
        return m_info.nPos;
    if (in->fMask & SIF_RANGE) {
        m_info.nMin = in->nMin;
        m_info.nMax = in->nMax;
    }
    // Clamped after the range is stored, so a call setting both uses the new range. For 0..100 the
    // page may reach 101, which disables the bar.
    if (in->fMask & SIF_PAGE)
        m_info.nPage =
            UINT(std::clamp<long long>(in->nPage, 0, (long long)m_info.nMax - m_info.nMin + 1));
    if (in->fMask & SIF_POS)
        m_info.nPos = in->nPos;
    // Done even without SIF_POS: at position 95 in 0..100, a new page of 10 pulls it back to 91.
    m_info.nPos = std::clamp(m_info.nPos, m_info.nMin, GetScrollLimit());
    Apply();
    return m_info.nPos;
}

BOOL CScrollBar::GetScrollInfo(SCROLLINFO* out, UINT mask) const {
    if (!out)
        return FALSE;
    if (mask & SIF_RANGE) {
        out->nMin = m_info.nMin;
        out->nMax = m_info.nMax;
    }
    if (mask & SIF_PAGE)
        out->nPage = m_info.nPage;
    if (mask & SIF_POS)
        out->nPos = m_info.nPos;
    if (mask & SIF_TRACKPOS)
        out->nTrackPos = m_dragging ? m_info.nTrackPos : m_info.nPos;
    out->fMask = mask;
    return (mask & SIF_ALL) != 0;
}

// Returns the position before the call, whereas SetScrollInfo returns the new one.
int CScrollBar::SetScrollPos(int pos, BOOL redraw) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
    const int old = m_info.nPos;
    SetScrollInfo(&info, redraw);
    return old;
}
