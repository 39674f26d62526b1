/*
 * Lets the user choose a part of a clip, or one frame of it, and hands the choice back in seconds.
 * Init comes before the dialog runs, loading the clip and turning the given times into the frame
 * numbers m_start, m_end and m_poster and the flag m_trim. OnInitDialog puts these on the slider;
 * slider messages and the check box then change them and move the picture along. GetRange converts
 * them back, or returns Init's own values if the clip has fewer than two frames.
 */
#include "shell/DlgBkgndVid.h"

#include <algorithm>
#include <cmath>

#include "controls/FontMgr.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/SysColor.h"
#include "services/DecoratedString.h"
#include "util/FileUtil.h"

namespace {

constexpr UINT kEmptyFrame = 103;
constexpr unsigned kEmptyText = 10214, kTrimText = 10550, kLengthText = 10209, kOkText = 10217,
                   kCancelText = 10177, kTitle = 10549;

std::string Text(unsigned id, unsigned char flags = 0) {
    return LoadDecoratedString(id, flags);
}

HFONT Font(int face) {
    return CFontMgr::Instance().GetFont(face, 8, false, false);
}

}  // namespace

CDlgBkgndVid::CDlgBkgndVid(CWnd* parent) : CDialog(kEmptyFrame, parent) {}

CDlgBkgndVid::~CDlgBkgndVid() {
    DestroyWindow();
}

// Rounds to the nearest frame: in a 10 second clip of 250 frames, 1.03 seconds gives 25.75 and so
// frame 26. The result may equal m_frames, which stands for the end of the clip. The early return
// also covers a clip that did not load, whose length is still -1.
int CDlgBkgndVid::FrameOfTime(double seconds) const {
    if (m_frames <= 1)
        return 0;
    return std::min(static_cast<int>(m_frames * seconds / m_clipLength + 0.5), m_frames);
}

double CDlgBkgndVid::TimeOfFrame(int frame) const {
    if (m_frames <= 1)
        return 0;
    return std::min(frame * m_clipLength / m_frames, m_clipLength);
}

void CDlgBkgndVid::Init(const std::string& file, double start, double length) {
    // Stored before anything can fail, so that GetRange has an answer even if the file does not
    // load.
    m_givenStart = start;
    m_givenLength = length;
    if (!m_view.SetMediaFile(file))
        return;
    m_frames = m_view.GetFrameCount();
    m_clipLength = m_view.GetLength();
    if (m_frames <= 1)
        return;
    // Any negative length means up to the end. The small tolerance keeps a rounding error around 0
    // from being taken for a range.
    if (length < -1e-6)
        length = m_clipLength;
    m_trim = std::fabs(length) > 1e-6;
    if (m_trim) {
        m_start = FrameOfTime(start);
        // A sum past the end is capped by FrameOfTime: in a 10 second clip of 250 frames, start 4
        // with length -1 asks for 14 seconds and gives frame 250.
        m_end = FrameOfTime(start + length);
        // Used if the user later clears the box: 2 seconds in for clips over 10 seconds, otherwise
        // a fifth of the clip, such as 1 second of 5.
        m_poster = FrameOfTime(m_clipLength > 10 ? 2.0 : m_clipLength * 0.2);
    } else {
        // For a still, the start names the frame, and the marks span the whole clip in case the
        // box is ticked later.
        m_start = 0;
        m_end = m_frames;
        m_poster = FrameOfTime(start);
    }
}

void CDlgBkgndVid::GetRange(double* start, double* length) const {
    double s = 0, l = 0;
    if (m_frames <= 1) {
        // Nothing could be picked: the page keeps what it had.
        s = m_givenStart;
        l = m_givenLength;
    } else if (m_trim) {
        s = TimeOfFrame(m_start);
        // An end mark on the last position goes out as -1, the same form Init accepts. With 250
        // frames in 10 seconds, marks 50 and 150 give start 2 and length 4, while 50 and 250 give
        // 2 and -1.
        l = m_end < m_frames ? TimeOfFrame(m_end) - s : -1;
    } else {
        // The length stays 0, which tells the caller that this is a still.
        s = TimeOfFrame(m_poster);
    }
    if (start)
        *start = s;
    if (length)
        *length = l;
}

int CDlgBkgndVid::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    const COLORREF white = GetSysColor(COLOR_WINDOW);
    m_view.Create("Background Preview", white, Text(kEmptyText).c_str(), this, none,
                  WS_CHILD | WS_VISIBLE, kViewId);
    m_trimBox.Create(Text(kTrimText).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                     none, this, kTrimId);
    m_trimBox.SetFont(Font(0));
    // On a dark desktop the box takes its face colour, so its text reads.
    m_trimBox.SetOwnBkgnd(white != RGB(255, 255, 255));
    m_slider.CreateWithMessages(WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_NOTICKS, none, this,
                                kSliderId, kMarkMoving, kMarkMoved, kMarkSelected);
    m_slider.SetRange(0, std::max(m_frames, 0));
    // On the dialog's own background, light or dark.
    m_slider.SetColors(0, 0, white);
    m_length.Create("", WS_CHILD | WS_VISIBLE | SS_RIGHT, none, this, kLengthId);
    m_length.SetTextFont(Font(2));
    m_length.SetBkColor(white);
    m_ok.Create(Text(kOkText).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, none,
                this, IDOK);
    m_ok.SetFont(Font(0));
    m_cancel.Create(Text(kCancelText).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                    none, this, IDCANCEL);
    m_cancel.SetFont(Font(0));
    SetWindowText(Text(kTitle).c_str());
    // Comes last because OnSize places nothing until the cancel button has its window.
    SetWindowPos(nullptr, 0, 0, 320, 220, SWP_NOMOVE | SWP_NOZORDER);
    return 0;
}

BOOL CDlgBkgndVid::OnInitDialog() {
    CDialog::OnInitDialog();
    // Done before the early return so that the label has its text even when the controls are
    // disabled.
    UpdateLength();
    if (m_frames < 2) {
        m_trimBox.EnableWindow(FALSE);
        m_slider.EnableWindow(FALSE);
        return TRUE;
    }
    m_slider.SetRange(0, m_frames, TRUE);
    m_slider.RemoveAllMarks();
    // The start goes in first; WindowProc later reads mark 0 as the start and mark 1 as the end.
    m_slider.AddMark(m_start);
    m_slider.AddMark(m_end);
    m_slider.SetJumpToMark(FALSE);
    m_trimBox.SetCheck(m_trim ? 1 : 0);
    m_slider.EnableMarks(m_trim);
    ShowFrame(m_trim ? m_start : m_poster);
    return TRUE;
}

void CDlgBkgndVid::ShowFrame(int frame) {
    m_slider.SetPos(frame);
    m_view.SetFrame(frame);
}

void CDlgBkgndVid::UpdateLength() {
    // The difference in frames is converted as if it were a position, so marks 50 and 150 at 25
    // frames a second show 4 seconds. The lower limit of 0 covers an end before the start, as with
    // the initial m_end of -1.
    const double seconds = m_trim ? TimeOfFrame(std::max(m_end - m_start, 0)) : 0.0;
    m_lengthText = Text(kLengthText) + ": " + FormatDuration(seconds, 4);
    if (m_length.GetSafeHwnd())
        m_length.SetText(m_lengthText);
}

// The marks and the poster frame are both kept while the other mode is on, so toggling back
// returns to the earlier choice.
void CDlgBkgndVid::TrimToggled() {
    m_trim = m_trimBox.GetCheck() == 1;
    m_slider.EnableMarks(m_trim);
    ShowFrame(m_trim ? m_start : m_poster);
    m_slider.Invalidate();
    UpdateLength();
}

void CDlgBkgndVid::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (cx <= 0 || cy <= 0 || !m_cancel.GetSafeHwnd())
        return;
    m_view.MoveWindow(10, 10, cx - 140, cy - 70);
    m_slider.MoveWindow(10, cy - 55, cx - 140, 20);
    m_length.MoveWindow(cx - 110, cy - 55, 100, 20);
    m_trimBox.MoveWindow(10, cy - 30, cx - 20, 20);
    m_ok.MoveWindow(cx - 90, 10, 80, 24);
    m_cancel.MoveWindow(cx - 90, 40, 80, 24);
}

void CDlgBkgndVid::OnHScroll(UINT code, UINT pos, CWnd* bar) {
    if (bar != &m_slider) {
        CDialog::OnHScroll(code, pos, bar);
        return;
    }
    const int frame = m_slider.GetPos();
    m_view.SetFrame(frame);
    // With the box ticked, moving the thumb only previews a frame; with it clear, the thumb's
    // frame is the choice itself.
    if (!m_trim)
        m_poster = frame;
}

BOOL CDlgBkgndVid::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kTrimId && HIWORD(wParam) == BN_CLICKED) {
        TrimToggled();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CDlgBkgndVid::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case kMarkMoved:
        case kMarkMoving:
            ShowFrame(static_cast<int>(lParam));
            // Marks on one frame are one mark.
            m_start = std::max(m_slider.GetMark(0), 0);
            m_end = m_slider.GetMarkCount() > 1 ? m_slider.GetMark(1) : m_start;
            UpdateLength();
            return 0;
        case kMarkSelected: {
            const int mark = m_slider.GetMark(static_cast<int>(wParam));
            // wParam is the index of the mark, and a negative answer means there is no frame to
            // show.
            if (mark >= 0)
                ShowFrame(mark);
            return 0;
        }
        default:
            return CDialog::WindowProc(msg, wParam, lParam);
    }
}

BOOL CDlgBkgndVid::OnEraseBkgnd(HDC dc) {
    RECT client;
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    return TRUE;
}

// Gives the child controls the same window colours that OnEraseBkgnd paints, so they blend into
// the dialog under any colour scheme.
HBRUSH CDlgBkgndVid::OnCtlColor(HDC dc, CWnd*, UINT) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return GetSysColorBrush(COLOR_WINDOW);
}
