#include "editors/CtrlPreview.h"

#include <algorithm>

#include "platform/ui/Cursor.h"
#include "services/TaskPause.h"

namespace {

constexpr UINT kRefreshMs = 80;
// How long the interface thread lets the layers catch up before it shows.
constexpr UINT kShowWaitMs = 40;

std::vector<CCtrlPreview*>& Previews() {
    static std::vector<CCtrlPreview*> previews;
    return previews;
}

}  // namespace

// Stops every playing preview while another part of the program needs the
// machine; afterwards only an effect preview comes back by itself.
class CCtrlPreviewTask : public CTaskPause {
public:
    void Pause() override {
        std::vector<CCtrlPreview*> snapshot = Previews();
        for (CCtrlPreview* p : snapshot)
            if (std::find(Previews().begin(), Previews().end(), p) != Previews().end() &&
                p->IsPlaying())
                p->Stop(TRUE, 0);
    }
    void Resume() override {
        for (CCtrlPreview* p : Previews())
            if (p->ResumesAfterPause() && p->IsWindowVisible() && !p->IsPlaying()) {
                p->Play();
                break;
            }
    }
};

namespace {

void MakeTaskOnce() {
    // Made after the task list, so it goes before it at exit.
    static CCtrlPreviewTask task;
}

}  // namespace

CCtrlPreview::CCtrlPreview(int loop) : m_refresher(TRUE), m_audioClock(loop) {
    m_refresher.SetInterval(kRefreshMs);
    m_refresher.SetFrameCount(100);
    m_redrawEvent = m_refresher.AddEvent();
    if (m_redrawEvent) {
        m_redrawEvent->SetProc(this);
        m_redrawEvent->Start();
    }
    m_audioClock.SetInterval(50);
    m_audioClock.SetNotify(this);
    Previews().push_back(this);
    MakeTaskOnce();
}

CCtrlPreview::~CCtrlPreview() {
    m_refresher.Stop();
    m_audioClock.Stop();
    if (m_redrawEvent)
        m_refresher.DeleteEvent(m_redrawEvent);
    m_redrawEvent = nullptr;
    auto& list = Previews();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<CCtrlPreview*>& CCtrlPreview::GetPreviews() {
    return Previews();
}

BOOL CCtrlPreview::Create(CWnd* parent, const RECT& rect, DWORD style, UINT id, UINT frameMsg,
                          UINT playStateMsg) {
    m_frameMsg = frameMsg;
    m_playStateMsg = playStateMsg;
    // No mouse message: a preview reports no mouse input.
    const BOOL made = CWndBmpBuffer::Create("", parent, rect, style, 0, id);
    TakeOwnerHandle();
    return made;
}

void CCtrlPreview::TakeOwnerHandle() {
    // The timer threads post to the handles, never read the window objects.
    CWnd* owner = GetOwner();
    m_tickOwner = owner ? owner->GetSafeHwnd() : nullptr;
    m_tickSelf = GetSafeHwnd();
}

BOOL CCtrlPreview::Play() {
    TakeOwnerHandle();
    m_audioClock.Start();
    m_playing = m_refresher.Start();
    return m_playing;
}

void CCtrlPreview::Stop(BOOL notify, LPARAM lParam) {
    if (m_playing)
        m_playing = !m_refresher.Stop();
    else
        notify = FALSE;
    m_audioClock.Stop();
    if (notify && m_playStateMsg)
        NotifyOwner(m_playStateMsg, 0, lParam);
}

void CCtrlPreview::NotifyOwner(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (CWnd* owner = GetOwner())
        ::SendMessage(owner->GetSafeHwnd(), msg, wParam, lParam);
}

void CCtrlPreview::ShowFrame(ImageView* image, BOOL now) {
    if (!GetWidget())
        return;
    // Only the view's place and format are taken; its pixels are read once,
    // when the paint copies them to the window.
    if (image)
        BeginDisplay(image);
    else
        ResetDisplay();
    Invalidate(FALSE);
    if (now)
        UpdateWindow();
}

void CCtrlPreview::Redraw(BOOL wait) {
    ShowFrame(GetImage(wait), TRUE);
}

void CCtrlPreview::OnTimerEvent() {
    // The audio clock's last step may be up to one of its frames behind the
    // sound: the frame shown is the one nearest the sound heard now, drawn
    // by the layers before the interface thread is asked to show it.
    m_audioClock.CatchUp(kRefreshMs);
    // Many ticks while the interface thread is busy make one redraw.
    if (!m_showPosted.exchange(true))
        if (!::PostMessage(m_tickSelf, WM_PREVIEW_SHOWFRAME, 0, 0))
            m_showPosted = false;
}

BOOL CCtrlPreview::OnFinished() {
    ::PostMessage(m_tickSelf, WM_PREVIEW_ENDOFPLAY, 0, 0);
    return TRUE;
}

BOOL CCtrlPreview::OnFrame(int position, int count) {
    if (m_frameMsg)
        if (HWND owner = m_tickOwner)
            ::PostMessage(owner, m_frameMsg, WPARAM(position), LPARAM(count));
    return TRUE;
}

LRESULT CCtrlPreview::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PREVIEW_ENDOFPLAY:
            OnEndOfPlay();
            return 0;
        case WM_PREVIEW_SHOWFRAME:
            m_showPosted = false;
            // The periodic redraw never waits for slides to load. Per frame
            // the time goes to the director laying captions over the frame
            // its layers drew, and to the paint's one copy to the window.
            if (m_playing) {
                // The message may have waited behind others long enough for
                // the sound to pass the frame drawn for it.
                m_audioClock.CatchUp(kShowWaitMs);
                ShowFrame(GetImage(FALSE), FALSE);
            }
            return 0;
        default:
            return CWndBmpBuffer::WindowProc(msg, wParam, lParam);
    }
}

void CCtrlPreview::OnEndOfPlay() {
    Stop(FALSE, 0);
    if (m_playStateMsg)
        NotifyOwner(m_playStateMsg, 1, 0);
}

void CCtrlPreview::OnSize(UINT type, int cx, int cy) {
    CWndBmpBuffer::OnSize(type, cx, cy);
    if (!m_playing && cx > 0 && cy > 0)
        SetTimer(1, 200);
}

void CCtrlPreview::OnTimer(UINT_PTR id) {
    if (id != 1) {
        CWndBmpBuffer::OnTimer(id);
        return;
    }
    if (m_playing)
        return;
    KillTimer(1);
    if (UpdateSize())
        Redraw(TRUE);
}

void CCtrlPreview::OnDestroy() {
    Stop(FALSE, 0);
    CWndBmpBuffer::OnDestroy();
}

BOOL CCtrlPreview::UpdateSize() {
    RECT client;
    GetClientRect(&client);
    SIZE frame{0, 0};
    GetFrameSize(&frame);
    const LONG w = client.right - client.left, h = client.bottom - client.top;
    if (w <= 0 || h <= 0 || frame.cx <= 0 || frame.cy <= 0 || (frame.cx == w && frame.cy == h))
        return FALSE;
    CreateDirector(SIZE{w, h});
    ResetDisplay();
    return TRUE;
}

void CCtrlPreview::FitWindowRect(RECT* rect, BOOL wide, BOOL noMove) {
    const int rw = wide ? 16 : 4;
    const int rh = wide ? 9 : 3;
    const bool border = (GetStyle() & WS_BORDER) != 0;
    int w = rect->right - rect->left;
    int h = rect->bottom - rect->top;
    if (border) {
        w -= 2;
        h -= 2;
    }
    const float s = std::min(float(w) / float(rw), float(h) / float(rh));
    int width = int(s * float(rw));
    width = width / 16 * 16;
    const float s2 = float(width) / float(rw);
    const int newWidth = int(s2 * float(rw));
    const int newHeight = int(s2 * float(rh));
    rect->right = rect->left + newWidth;
    rect->bottom = rect->top + newHeight;
    const int dx = (w - newWidth) / 2, dy = (h - newHeight) / 2;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    if (border) {
        rect->left -= 1;
        rect->top -= 1;
        rect->right += 1;
        rect->bottom += 1;
    }
    if (!noMove)
        MoveWindow(*rect, TRUE);
}
