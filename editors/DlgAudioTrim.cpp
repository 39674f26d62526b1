#include "editors/DlgAudioTrim.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "controls/CtrlMsgBox.h"
#include "controls/FontMgr.h"
#include "controls/ResourcePictures.h"
#include "platform/ui/Static.h"
#include "platform/ui/SysColor.h"
#include "platform/win/Window.h"
#include "resources/ResourceLibrary.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"

namespace {

constexpr UINT kEmptyFrame = 103;
constexpr unsigned kTitle = 10010, kUseRangeText = 10011, kSetTitle = 10012, kSetCaption = 10013,
                   kFadeInText = 10113, kFadeOutText = 10114, kLoadFailed = 10160,
                   kCancelText = 10177, kEndText = 10199, kOkText = 10217, kWarning = 10233,
                   kStartText = 10248;
constexpr unsigned kZoomInIcon = 216, kZoomOutIcon = 217;
constexpr double kEpsilon = 0.000001;

std::string Text(unsigned id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

HFONT Font(int kind, int points = 8) {
    return CFontMgr::Instance().GetFont(kind, points, false, false);
}

// The time fields show hundredths, cut rather than rounded: a time typed
// is at an end when it reaches what the field shows of that end.
double AsShown(double seconds) {
    return std::floor(seconds * 100 + 1e-6) / 100;
}

// The dialogs stand on the window colour, white in the classic scheme.
BOOL EraseWhite(CWnd* wnd, HDC dc) {
    RECT client;
    wnd->GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    return TRUE;
}

HBRUSH WhiteFor(HDC dc) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return GetSysColorBrush(COLOR_WINDOW);
}

}  // namespace

CDlgAudioTrim::CDlgAudioTrim(CWnd* parent) : CDialog(kEmptyFrame, parent) {}

CDlgAudioTrim::~CDlgAudioTrim() {
    DestroyWindow();
    for (HICON icon : {m_zoomInIcon, m_zoomOutIcon})
        if (icon)
            DestroyIcon(icon);
}

void CDlgAudioTrim::SetClip(const CMusicFile* track) {
    if (track)
        m_clip.Copy(*track);
    m_play.SetMusicFile(&m_clip);
}

void CDlgAudioTrim::GetTrim(double* start, double* length) const {
    m_clip.GetTrim(start, length);
}

void CDlgAudioTrim::GetFades(double* fadeIn, double* fadeOut) const {
    if (fadeIn)
        *fadeIn = m_clip.GetFade(TRUE);
    if (fadeOut)
        *fadeOut = m_clip.GetFade(FALSE);
}

BOOL CDlgAudioTrim::SetProgress(int percent) {
    if (m_cancelRequested)
        return FALSE;
    m_progress.SendMessage(PBM_SETPOS, WPARAM(percent), 0);
    int quitCode = 0;
    if (!DispatchWaitingMessages(&quitCode)) {
        // The quit is meant for the program's loop: it ends the load (as a
        // cancel: the file is not at fault) and is posted again, so that the
        // program still ends.
        m_cancelRequested = TRUE;
        PostQuitMessage(quitCode);
        return FALSE;
    }
    return TRUE;
}

int CDlgAudioTrim::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    m_wave.Create(this, none, WS_VISIBLE, kWaveId);
    m_wave.EnableWindow(FALSE);
    m_ok.Create(Text(kOkText).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, IDOK);
    m_cancel.Create(Text(kCancelText).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this,
                    IDCANCEL);
    m_ok.SetFont(Font(0));
    m_cancel.SetFont(Font(0));
    m_scroll.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, none, this, kScrollId);
    m_progress.Create(WS_CHILD | WS_VISIBLE, none, this, kProgressId);
    m_play.Create("", WS_CHILD | WS_TABSTOP, none, this, kPlayId);
    m_play.SetNotifyMessages(0, kPlayStopped, 0, kPlayPosition);
    m_zoomIn.Create("", WS_CHILD | WS_TABSTOP, none, this, kZoomInId);
    m_zoomOut.Create("", WS_CHILD | WS_TABSTOP, none, this, kZoomOutId);
    m_zoomInIcon = LoadResourceIcon(kZoomInIcon);
    m_zoomOutIcon = LoadResourceIcon(kZoomOutIcon);
    m_zoomIn.SetIcon(m_zoomInIcon);
    m_zoomOut.SetIcon(m_zoomOutIcon);
    const COLORREF white = GetSysColor(COLOR_WINDOW);
    for (auto [label, text] :
         {std::pair{&m_startLabel, kStartText}, std::pair{&m_endLabel, kEndText}}) {
        label->Create(LoadDecoratedString(text, DS_COLON).c_str(),
                      WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE, none, this, 0xFFFF);
        label->SetBkColor(white);
        label->SetTextFont(Font(2));
    }
    for (auto [field, id] : {std::pair{&m_startField, kStartId}, std::pair{&m_endField, kEndId}}) {
        field->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, none, this, id);
        field->SetFractionScale(100);
        field->Set24HourFormat(TRUE);
        field->ShowHours(FALSE);
        field->SetFractionSeparator('.');
        field->SetFont(Font(6));
    }
    m_useRange.Create(Text(kUseRangeText).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this,
                      kUseRangeId);
    m_useRange.SetFont(Font(0));
    for (auto [box, id, text] : {std::tuple{&m_fadeIn, kFadeInId, kFadeInText},
                                 std::tuple{&m_fadeOut, kFadeOutId, kFadeOutText}}) {
        box->Create(Text(text).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, none,
                    this, id);
        box->SetFont(Font(4));
        // On a dark desktop the box takes its face colour, so its text reads.
        box->SetOwnBkgnd(white != RGB(255, 255, 255));
    }
    SetWindowPos(nullptr, 0, 0, 600, 360, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowText(Text(kTitle).c_str());
    return 0;
}

BOOL CDlgAudioTrim::OnInitDialog() {
    CDialog::OnInitDialog();
    // The load runs once the dialog shows.
    if (!m_clip.IsEmpty()) {
        SetBusy(TRUE);
        SetTimer(kLoadTimer, 100);
    }
    return TRUE;
}

void CDlgAudioTrim::SetBusy(BOOL busy) {
    m_busy = busy;
    if (busy)
        m_cancelRequested = FALSE;
    m_wave.EnableWindow(!busy);
    m_ok.EnableWindow(!busy);
    m_scroll.EnableWindow(!busy);
    m_progress.ShowWindow(busy ? SW_SHOW : SW_HIDE);
    for (CWnd* w : {static_cast<CWnd*>(&m_play), static_cast<CWnd*>(&m_zoomIn),
                    static_cast<CWnd*>(&m_zoomOut)})
        w->ShowWindow(busy ? SW_HIDE : SW_SHOW);
}

void CDlgAudioTrim::OnTimer(UINT_PTR id) {
    if (id != kLoadTimer) {
        CDialog::OnTimer(id);
        return;
    }
    KillTimer(kLoadTimer);
    Load();
}

void CDlgAudioTrim::Load() {
    if (!m_wave.Open(m_clip.GetPath().c_str(), this)) {
        if (!m_cancelRequested) {
            std::string text = Text(kLoadFailed);
            if (!m_wave.GetLastError().empty())
                text += "\n" + m_wave.GetLastError();
            CCtrlMsgBox::MsgBox(GetSafeHwnd(), text.c_str(), Text(kWarning).c_str(),
                                MB_OK | MB_ICONWARNING);
        }
        EndDialog(IDCANCEL);
        return;
    }
    SetBusy(FALSE);
    double start = 0, length = -1;
    m_clip.GetTrim(&start, &length);
    const double duration = m_wave.GetDuration();
    const bool openEnded = length < -kEpsilon;
    const double end = openEnded ? duration : start + length;
    const BOOL hours = duration >= 3600;
    m_startField.ShowHours(hours);
    m_endField.ShowHours(hours);
    m_startField.SetSeconds(start);
    m_endField.SetSeconds(end);
    m_fadeIn.SetCheck(m_clip.GetFade(TRUE) > 0 ? 1 : 0);
    m_fadeOut.SetCheck(m_clip.GetFade(FALSE) > 0 ? 1 : 0);
    if (!openEnded || start > kEpsilon)
        m_wave.SetSelection(start, openEnded ? duration - start : length);
    RecalcScroll();
    m_wave.Invalidate(TRUE);
}

void CDlgAudioTrim::RecalcScroll() {
    int minimum = 0, maximum = 0;
    m_wave.GetScrollRange(&minimum, &maximum);
    RECT client{};
    m_wave.GetClientRect(&client);
    SCROLLINFO info{sizeof(SCROLLINFO),
                    SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                    0,
                    maximum,
                    UINT(std::min<LONG>(client.right - client.left, maximum)),
                    0,
                    0};
    m_scroll.SetScrollInfo(&info, TRUE);
    m_wave.SetFirstColumn(0);
}

void CDlgAudioTrim::OnHScroll(UINT code, UINT pos, CWnd* bar) {
    if ((bar && bar != &m_scroll) || m_busy) {
        CDialog::OnHScroll(code, pos, bar);
        return;
    }
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    m_scroll.GetScrollInfo(&info, SIF_ALL);
    const int limit = m_scroll.GetScrollLimit();
    int at = info.nPos;
    const int step = m_wave.GetShortStep();
    switch (code) {
        case SB_LINELEFT:
            at = std::max(0, at - step);
            break;
        case SB_LINERIGHT:
            at = std::min(limit, at + step);
            break;
        case SB_PAGELEFT:
            if (at > 0)
                at = std::max(0, at - int(info.nPage));
            break;
        case SB_PAGERIGHT:
            if (at < limit)
                at = std::min(limit, at + int(info.nPage));
            break;
        case SB_LEFT:
            at = 0;
            break;
        case SB_RIGHT:
            at = limit;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            at = info.nTrackPos;
            break;
        default:
            break;
    }
    m_wave.SetFirstColumn(at);
    m_scroll.SetScrollPos(at, TRUE);
    CDialog::OnHScroll(code, pos, bar);
}

double CDlgAudioTrim::CurrentEnd() const {
    double start = 0, length = -1;
    m_clip.GetTrim(&start, &length);
    return length < -kEpsilon ? m_wave.GetDuration() : start + length;
}

void CDlgAudioTrim::FieldCommitted(UINT id) {
    // During the load the waveform knows no duration yet.
    if (m_busy)
        return;
    double s = 0, n = -1;
    m_clip.GetTrim(&s, &n);
    const double a = m_startField.GetSeconds();
    const double b = m_endField.GetSeconds();
    const double duration = m_wave.GetDuration();
    if (id == kStartId) {
        if (a < 0 || a > b) {
            m_startField.SetSeconds(s);
            return;
        }
        m_play.Stop();
        // The length is kept, so the end moves with the start.
        m_clip.SetRange(a, n);
        m_endField.SetSeconds(CurrentEnd());
    } else if (id == kEndId) {
        const bool openEnded = n < -kEpsilon;
        const double limit = openEnded ? duration : n;
        // The field can shorten the range, not lengthen it.
        if (a > b || b - a > limit + kEpsilon) {
            m_endField.SetSeconds(CurrentEnd());
            return;
        }
        m_play.Stop();
        if (b + kEpsilon >= AsShown(duration))
            m_clip.SetRange(s, -1);
        else
            m_clip.SetRange(s, b - a);
    }
}

void CDlgAudioTrim::UseRange() {
    double start = 0, length = 0;
    if (!m_wave.GetSelection(&start, &length)) {
        start = 0;
        length = m_wave.GetDuration();
    }
    m_startField.SetSeconds(start);
    m_endField.SetSeconds(start + length);
    m_play.Stop();
    m_clip.SetRange(start, length);
}

void CDlgAudioTrim::FadeChanged(UINT id) {
    const BOOL fadeIn = id == kFadeInId;
    CCtrlCheckBoxMac& box = fadeIn ? m_fadeIn : m_fadeOut;
    // The player reads the fades from its own thread while it plays.
    m_play.Stop();
    m_clip.SetFade(fadeIn, box.GetCheck() == 1 ? GetSettingFloat("AudioFade", 4.0f) : 0.0);
}

BOOL CDlgAudioTrim::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // What reads the waveform waits for the end of its load.
    if (m_busy && (id == kZoomInId || id == kZoomOutId || id == kUseRangeId))
        return TRUE;
    switch (id) {
        case kZoomInId:
        case kZoomOutId:
            if (LOWORD(wParam) == kZoomInId)
                m_wave.ZoomIn();
            else
                m_wave.ZoomOut();
            RecalcScroll();
            return TRUE;
        case kUseRangeId:
            UseRange();
            return TRUE;
        case kFadeInId:
        case kFadeOutId:
            FadeChanged(LOWORD(wParam));
            return TRUE;
        default:
            return CDialog::OnCommand(wParam, lParam);
    }
}

LRESULT CDlgAudioTrim::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case kPlayPosition: {
            double start = 0;
            m_clip.GetTrim(&start, nullptr);
            const float heard = std::bit_cast<float>(static_cast<std::uint32_t>(wParam));
            m_wave.SetPlayPos(heard + start);
            return 0;
        }
        case kPlayStopped:
            m_wave.SetPlayPos(-1);
            return 0;
        case WM_CTRLEDIT_NOTIFY:
            FieldCommitted(UINT(lParam));
            return 0;
        default:
            return CDialog::WindowProc(msg, wParam, lParam);
    }
}

void CDlgAudioTrim::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (cx == 0 || cy == 0)
        return;
    const int L = 20, T = 15, Rt = cx - 20, B = cy - 15;
    m_startLabel.MoveWindow(L, T + 8, 70, 24);
    m_startField.MoveWindow(L + 70, T + 8, 80, 24);
    m_endLabel.MoveWindow(L + 170, T + 8, 70, 24);
    m_endField.MoveWindow(L + 240, T + 8, 80, 24);
    m_useRange.MoveWindow(Rt - 190, T + 8, 190, 24);
    m_wave.MoveWindow(L, T + 40, Rt - L, B - 52 - (T + 40));
    m_scroll.MoveWindow(L, B - 52, Rt - L, 18);
    m_play.MoveWindow(L, B - 24, 32, 24);
    m_zoomIn.MoveWindow(L + 36, B - 24, 32, 24);
    m_zoomOut.MoveWindow(L + 72, B - 24, 32, 24);
    m_fadeIn.MoveWindow(L + 160, B - 24, 80, 24);
    m_fadeOut.MoveWindow(L + 260, B - 24, 80, 24);
    m_ok.MoveWindow(Rt - 170, B - 24, 80, 24);
    m_cancel.MoveWindow(Rt - 80, B - 24, 80, 24);
    m_progress.MoveWindow(L, B - 12, 200, 12);
}

BOOL CDlgAudioTrim::OnEraseBkgnd(HDC dc) {
    return EraseWhite(this, dc);
}

HBRUSH CDlgAudioTrim::OnCtlColor(HDC dc, CWnd*, UINT) {
    return WhiteFor(dc);
}

void CDlgAudioTrim::OnOK() {
    if (m_busy)
        return;
    CDialog::OnOK();
}

void CDlgAudioTrim::OnCancel() {
    // A load in progress stops at its next report, which ends the dialog.
    if (m_busy) {
        m_cancelRequested = TRUE;
        return;
    }
    EndDialog(IDCANCEL);
}

CDlgAudioTrimSet::CDlgAudioTrimSet(CWnd* parent) : CDialog(kEmptyFrame, parent) {}

CDlgAudioTrimSet::~CDlgAudioTrimSet() {
    DestroyWindow();
}

int CDlgAudioTrimSet::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    m_ok.Create(Text(kOkText).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, IDOK);
    m_cancel.Create(Text(kCancelText).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this,
                    IDCANCEL);
    m_ok.SetFont(Font(0));
    m_cancel.SetFont(Font(0));
    m_caption.Create(Text(kSetCaption).c_str(), WS_CHILD | WS_VISIBLE | SS_RIGHT, none, this,
                     0xFFFF);
    m_caption.SetBkColor(GetSysColor(COLOR_WINDOW));
    m_caption.SetTextFont(Font(2, 10));
    m_field.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, none, this, kFieldId);
    m_field.SetFont(Font(6));
    m_field.SetRange(1, 20);
    m_field.SetIntValue(int(GetSettingFloat("AudioTrim", 0.05f) * 100 + 0.5));
    SetWindowPos(nullptr, 0, 0, 360, 120, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowText(Text(kSetTitle).c_str());
    return 0;
}

void CDlgAudioTrimSet::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (cx == 0 || cy == 0)
        return;
    const RECT r{10, 10, cx - 10, cy - 10};
    m_caption.MoveWindow(r.left, r.top, r.right - 70, 24);
    m_field.MoveWindow(r.right - 50, r.top, 40, 24);
    m_ok.MoveWindow(r.right - 170, r.bottom - 24, 80, 24);
    m_cancel.MoveWindow(r.right - 80, r.bottom - 24, 80, 24);
}

BOOL CDlgAudioTrimSet::OnEraseBkgnd(HDC dc) {
    return EraseWhite(this, dc);
}

HBRUSH CDlgAudioTrimSet::OnCtlColor(HDC dc, CWnd*, UINT) {
    return WhiteFor(dc);
}

void CDlgAudioTrimSet::OnOK() {
    WriteSettingFloat("AudioTrim", float(m_field.GetIntValue() / 100.0));
    EndDialog(IDOK);
}
