/*
 * Runs the worker tasks behind a small window with a text line, a bar and a Cancel button.
 * OnInitDialog starts the first task, and from then on OnTaskMessage drives the dialog, starting
 * the next task or closing through End. Confirming Cancel only tells the task to stop; the window
 * stays until the task reports its end. m_lock is not recursive, so it must be free when
 * StartNext, AskCancel or IsCancelling is called.
 */
#include "wizards/DlgProcessCtrl.h"

#include <algorithm>

#include "controls/CtrlLabel.h"
#include "controls/CtrlMsgBox.h"
#include "controls/FontMgr.h"

namespace {

constexpr UINT kCaptionFailed = 10134, kTextStopping = 10135, kTitle = 10136, kTextCancel = 10177;

}  // namespace

CDlgProcessCtrl::CDlgProcessCtrl(TaskList* tasks, CWnd* parent)
    : CDlgProcessBase(kFrame, tasks, parent), m_label(std::make_unique<CCtrlLabel>()) {}

CDlgProcessCtrl::~CDlgProcessCtrl() = default;

std::string CDlgProcessCtrl::GetFixedTitle() const {
    return LoadResText(kTitle);
}

int CDlgProcessCtrl::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    // The controls start empty and get their places in OnInitDialog, from the client size.
    const RECT none{0, 0, 0, 0};
    m_label->Create("", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, none, this, kLabelId);
    m_bar.Create(WS_CHILD | WS_VISIBLE, none, this, kBarId);
    m_cancelButton.Create(LoadResText(kTextCancel).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                          none, this, IDCANCEL);
    m_cancelButton.SetFont(CFontMgr::Instance().GetFont(0, 8, false, false));
    return 0;
}

BOOL CDlgProcessCtrl::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(GetFixedTitle().c_str());
    RECT client;
    GetClientRect(&client);
    const int w = client.right - client.left, h = client.bottom - client.top;
    m_label->MoveWindow(15, 12, w - 30, 20);
    m_bar.MoveWindow(15, 40, w - 30, 20);
    m_cancelButton.MoveWindow((w - 100) / 2, h - 40, 100, 28);

    m_label->SetBkColor(RGB(255, 255, 255), RGB(255, 255, 255), FALSE);
    m_label->SetTextColor(RGB(0, 0, 0));
    m_label->SetTextFont(CFontMgr::Instance().GetFont(2, 10, false, false));
    m_bar.SetRange(0, 100);
    m_bar.ShowText(TRUE);
    m_bar.SetEmptyColor(RGB(0xCC, 0xCC, 0xCC));
    // FALSE means there is no task at all. A task that fails to start still gives TRUE, and its
    // posted ASYNC_FAILED ends the dialog later.
    if (!StartNext())
        End(kFailed);
    return TRUE;
}

void CDlgProcessCtrl::OnCancelConfirmed() {
    m_label->SetText(LoadResText(kTextStopping));
}

void CDlgProcessCtrl::OnCancel() {
    // The dialog ends when the task reports its end.
    AskCancel();
}

void CDlgProcessCtrl::End(int code) {
    m_bar.SetPos(0);
    m_label->SetText("");
    {
        // With the flag set, a Cancel question still on screen comes to nothing when it is
        // answered. The lock is let go before the window calls.
        std::lock_guard<std::mutex> lock(m_lock);
        m_cancel = TRUE;
    }
    ShowMainWindow(TRUE);
    EndDialog(code);
}

void CDlgProcessCtrl::OnTaskMessage(WPARAM code, LPARAM lParam) {
    // Only the codes that carry text may read through this pointer; for ASYNC_PERCENT and
    // ASYNC_ENABLE_CANCEL lParam is a plain number.
    const char* text = reinterpret_cast<const char*>(lParam);
    switch (code) {
        case ASYNC_PERCENT: {
            const int percent = std::clamp(int(lParam), 0, 100);
            m_bar.SetPos(percent);
            ShowPercentInTitle(percent);
            break;
        }
        case ASYNC_DETAIL: {
            const std::string detail = text ? text : "";
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_lastText = detail;
            }
            m_label->SetText(detail);
            break;
        }
        case ASYNC_FINISHED:
            // A task may finish normally after it was told to stop. The run still counts as
            // cancelled, and no further task is started.
            if (IsCancelling())
                End(IDCANCEL);
            else if (!StartNext())
                End(IDOK);
            break;
        case ASYNC_CANCELLED:
            End(IDCANCEL);
            break;
        case ASYNC_FAILED: {
            // An empty reason, such as StartNext posts, closes the dialog without a message box.
            const std::string why = text ? text : "";
            if (!why.empty())
                CCtrlMsgBox::MsgBox(GetSafeHwnd(), why.c_str(), LoadResText(kCaptionFailed).c_str(),
                                    MB_OK | MB_ICONERROR);
            End(kFailed);
            break;
        }
        case ASYNC_ENABLE_CANCEL:
            m_cancelButton.EnableWindow(lParam != 0);
            break;
        default:
            // Status and messages are not shown here. Ending on them would
            // leave the task running while its creator deletes it.
            break;
    }
}
