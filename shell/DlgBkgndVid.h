#pragma once

// The background-video trim dialog of the disc-menu bar: the clip in a
// media view, a slider with a start and an end mark, and a box that says
// whether the page plays that part of the clip or shows one frame of it
// (the poster frame, the slider's thumb while the box is clear) as a still
// background. Times and frames convert over the clip's frame count.

#include <string>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlSlider.h"
#include "controls/WndMediaView.h"
#include "platform/ui/Dialog.h"

class CDlgBkgndVid : public CDialog {
public:
    static constexpr UINT kViewId = 4096, kTrimId = 4097, kSliderId = 4098, kLengthId = 4099;
    static constexpr UINT kMarkMoved = 1034, kMarkMoving = 1035, kMarkSelected = 1036;

    explicit CDlgBkgndVid(CWnd* parent = nullptr);
    ~CDlgBkgndVid() override;

    // Before the dialog runs: the clip and the part of it in use (length -1
    // to the end, 0 one frame).
    void Init(const std::string& file, double start, double length);
    // After IDOK: the part in use, or the frame shown as a still (length 0).
    void GetRange(double* start, double* length) const;

    int FrameOfTime(double seconds) const;
    double TimeOfFrame(int frame) const;

    int GetFrameCount() const { return m_frames; }
    double GetClipLength() const { return m_clipLength; }
    int GetStartFrame() const { return m_start; }
    int GetEndFrame() const { return m_end; }
    int GetPosterFrame() const { return m_poster; }
    BOOL GetTrim() const { return m_trim; }
    CWndMediaView& GetView() { return m_view; }
    CCtrlCheckBoxMac& GetTrimBox() { return m_trimBox; }
    CCtrlSlider& GetSlider() { return m_slider; }
    CCtrlLabel& GetLengthLabel() { return m_length; }
    const std::string& GetLengthText() const { return m_lengthText; }

protected:
    int OnCreate() override;
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowFrame(int frame);
    void UpdateLength();
    void TrimToggled();

    CWndMediaView m_view;
    CCtrlCheckBoxMac m_trimBox;
    CCtrlSlider m_slider;
    CCtrlLabel m_length;
    CCtrlBtnMac m_ok;
    CCtrlBtnMac m_cancel;
    std::string m_lengthText;
    // What Init was given, the answer while the clip has no frames to pick.
    double m_givenStart = 0, m_givenLength = -1;
    int m_frames = 0;
    double m_clipLength = -1.0;
    int m_start = 0;
    int m_end = -1;
    int m_poster = 0;
    BOOL m_trim = FALSE;
};
