/*
 * Previews a transition effect by handing slides, effect and durations to a CEffectDirector sized
 * to the client area. The three setters call EnsureDirector first, so the director is made on
 * demand and replaced when the window's size has changed. Frame count and position live in the
 * audio clock that both share. Without an effect, Play refuses and OnPaint shows a framed text
 * instead.
 */
#include <string>

#include "core/render/EffectDirector.h"
#include "editors/CtrlPreview.h"
#include "platform/gdi/TextLayout.h"
#include "resources/ResourceLibrary.h"

using pixvane::res::LoadText;

CCtrlPreviewEffect::CCtrlPreviewEffect() : CCtrlPreview(1) {}

CCtrlPreviewEffect::~CCtrlPreviewEffect() {
    DestroyWindow();
    Stop(FALSE, 0);
    ResetDisplay();
    m_director.reset();
}

void CCtrlPreviewEffect::EnsureDirector() {
    RECT client{0, 0, 0, 0};
    if (GetWidget())
        GetClientRect(&client);
    // An empty client area keeps an existing director. Without one, a 1 x 1 director stands in,
    // and the first call with a real size, say 320 x 240, replaces it.
    const bool empty = client.right <= client.left || client.bottom <= client.top;
    if (m_director && !empty) {
        SIZE frame;
        m_director->GetFrameSize(&frame);
        if (frame.cx != client.right - client.left || frame.cy != client.bottom - client.top) {
            ResetDisplay();
            m_director.reset();
        }
    }
    if (!m_director) {
        const SIZE size =
            empty ? SIZE{1, 1} : SIZE{client.right - client.left, client.bottom - client.top};
        m_director = std::make_unique<CEffectDirector>(&size, &m_audioClock);
    }
}

void CCtrlPreviewEffect::CreateDirector(SIZE size) {
    // Only replaces a director that exists. Sizes below 10 are raised, so 4 x 200 becomes 10 x
    // 200; slides, effect and durations are not carried over.
    if (!m_director)
        return;
    ResetDisplay();
    m_director.reset();
    const SIZE frame{std::max<LONG>(size.cx, 10), std::max<LONG>(size.cy, 10)};
    m_director = std::make_unique<CEffectDirector>(&frame, &m_audioClock);
}

BOOL CCtrlPreviewEffect::SetSlides(CAlbum* album, int first) {
    EnsureDirector();
    if (!m_director->SetSlides(album, first))
        return FALSE;
    // One cycle: slide A, A to B, slide B, B to A at 2 s each.
    m_frameCount = int(m_audioClock.GetFrameRate() * 8);
    m_audioClock.SetFrameCount(m_frameCount);
    m_audioClock.SetPosition(0, TRUE);
    return TRUE;
}

BOOL CCtrlPreviewEffect::SetEffect(CEffect* effect, int panZoom) {
    EnsureDirector();
    const BOOL result = m_director->SetEffect(effect);
    m_director->SetPanZoom(panZoom);
    // Without an effect the text of OnPaint takes over, which needs a repaint.
    if (!effect)
        Invalidate(TRUE);
    return result;
}

void CCtrlPreviewEffect::SetDurations(double slideSeconds, double transitionSeconds) {
    EnsureDirector();
    // A cycle holds two slides and two transitions: 3 s and 1 s at 25 frames per second give 25 *
    // 4 * 2 = 200 frames. Fractions are cut off.
    m_frameCount = int(m_audioClock.GetFrameRate() * (slideSeconds + transitionSeconds) * 2);
    m_audioClock.SetFrameCount(m_frameCount);
    m_audioClock.SetPosition(0, TRUE);
    m_director->SetDurations(slideSeconds, transitionSeconds);
}

int CCtrlPreviewEffect::CountMissingSlides() {
    return m_director ? m_director->GetSampleCount() : 2;
}

BOOL CCtrlPreviewEffect::Play() {
    if (!m_director || !m_director->GetEffect())
        return FALSE;
    return CCtrlPreview::Play();
}

ImageView* CCtrlPreviewEffect::GetImage(BOOL) {
    return m_director ? m_director->GetImage() : nullptr;
}

void CCtrlPreviewEffect::GetFrameSize(SIZE* size) {
    if (m_director)
        m_director->GetFrameSize(size);
    else
        *size = SIZE{0, 0};
}

void CCtrlPreviewEffect::OnPaint() {
    if (!m_director || m_director->GetEffect()) {
        CCtrlPreview::OnPaint();
        return;
    }
    // Made only after the branch above, since the base class paints the same message itself.
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    FillRect(dc, &inner, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    std::string text;
    LoadText(10080, text);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawText(dc, text.c_str(), -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
