/*
 * Shows the run of the worker tasks as a growing list of rows. A status or detail text opens a
 * row, and the next one marks it done, so at most one row is tracked as open, by m_rowInProgress.
 * OnTaskMessage starts each following task when one finishes. CloseRun then moves the dialog into
 * its final state, in which task messages are ignored and the Cancel button, now relabelled, ends
 * it with m_endCode. The end code and the last text must be set before CloseRun.
 */
#include "wizards/DlgProcessListCtrl.h"

#include <algorithm>

#include "controls/FontMgr.h"
#include "platform/ui/Edit.h"
#include "services/DecoratedString.h"

namespace {

constexpr UINT kTextCancel = 10177, kMarkDone = 10191, kMarkFailed = 10200, kTextOk = 10217,
               kTextCancelled = 10566, kTitle = 10567, kTextNothing = 10568, kTextAllDone = 10569;
constexpr int kWidth = 400, kHeight = 340;
const char kFailedText[] = "Process Failed.";

}  // namespace

CDlgProcessListCtrl::CDlgProcessListCtrl(TaskList* tasks, CWnd* parent)
    : CDlgProcessBase(kEmptyFrame, tasks, parent) {
    // The empty frame, resizable and with a minimise box.
    DLGFRAME frame;
    // If the frame cannot be loaded, the dialog keeps the one given to the base constructor.
    if (LoadDialogFrame(kEmptyFrame, &frame)) {
        frame.style |= WS_MINIMIZEBOX | WS_THICKFRAME;
        InitModalIndirect(frame, parent);
    }
}

CDlgProcessListCtrl::~CDlgProcessListCtrl() = default;

std::string CDlgProcessListCtrl::GetFixedTitle() const {
    return LoadResText(kTitle);
}

BOOL CDlgProcessListCtrl::IsRunClosed() const {
    return m_closed;
}

int CDlgProcessListCtrl::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    m_cancelButton.Create(LoadResText(kTextCancel).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                          none, this, IDCANCEL);
    m_cancelButton.SetFont(CFontMgr::Instance().GetFont(0, 9, true, false));
    m_list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, none, this, kListId);
    SetWindowText(GetFixedTitle().c_str());
    SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER);
    return 0;
}

void CDlgProcessListCtrl::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // A size message can come before the list exists, and minimising can report an empty client
    // area; the children then stay as they are.
    if (cx <= 0 || cy <= 0 || !m_list.GetWidget())
        return;
    // A client area of 400 by 300 gives a list of 360 by 220 and a button at 150, 260.
    m_list.MoveWindow(20, 20, cx - 40, cy - 80);
    m_cancelButton.MoveWindow((cx - 100) / 2, cy - 40, 100, 30);
}

BOOL CDlgProcessListCtrl::OnInitDialog() {
    CDialog::OnInitDialog();
    RECT client;
    GetClientRect(&client);
    OnSize(0, client.right - client.left, client.bottom - client.top);
    m_list.Reset();
    m_rowInProgress = FALSE;
    if (!StartNext()) {
        StoreText(LoadResText(kTextNothing));
        CloseRun();
    }
    return TRUE;
}

// The same button serves both states: it asks during the run and ends the dialog afterwards.
void CDlgProcessListCtrl::OnCancel() {
    if (m_closed) {
        EndDialog(m_endCode);
        return;
    }
    AskCancel();
}

void CDlgProcessListCtrl::StoreText(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lastText = text;
}

// Marks a row once only: if a message has already ended it, just the flag is cleared.
void CDlgProcessListCtrl::MarkRow(UINT mark) {
    if (m_rowInProgress)
        m_list.EndRow(LoadResText(mark), "");
    m_rowInProgress = FALSE;
}

void CDlgProcessListCtrl::AddProgressRow(const std::string& text) {
    MarkRow(kMarkDone);
    StoreText(text);
    m_list.AddRow(text, TRUE);
    m_rowInProgress = TRUE;
}

void CDlgProcessListCtrl::CloseRun() {
    std::string last;
    {
        // Index -1 and the cancel flag make a Cancel question still open come to nothing and leave
        // DoModal no task to stop. The text is copied so that the lock is free during the window
        // calls.
        std::lock_guard<std::mutex> lock(m_lock);
        m_cancel = TRUE;
        m_index = -1;
        last = m_lastText;
    }
    m_closed = true;
    ShowMainWindow(TRUE);
    SetWindowText(GetFixedTitle().c_str());
    ShowWindow(SW_RESTORE);
    if (!last.empty()) {
        m_list.AddRow(last, FALSE);
        m_rowInProgress = FALSE;
    }
    m_cancelButton.SetWindowText(LoadResText(kTextOk).c_str());
    // The button may be disabled by a confirmed Cancel or by ASYNC_ENABLE_CANCEL, and the user
    // needs it now to leave.
    m_cancelButton.EnableWindow(TRUE);
    MessageBeep(0 /* MB_OK */);
}

void CDlgProcessListCtrl::OnTaskMessage(WPARAM code, LPARAM lParam) {
    if (m_closed)
        return;  // nothing runs any more
    const char* p = reinterpret_cast<const char*>(lParam);
    switch (code) {
        case ASYNC_STATUS:
            AddProgressRow(p ? p : "");
            break;
        case ASYNC_PERCENT: {
            const int percent = std::clamp(int(lParam), 0, 100);
            m_list.SetProgress(percent);
            ShowPercentInTitle(percent);
            break;
        }
        case ASYNC_DETAIL: {
            const std::string text = p ? p : "";
            StoreText(text);
            // An empty detail clears the last text but adds no row.
            if (!text.empty())
                AddProgressRow(text);
            break;
        }
        case ASYNC_MESSAGE:
        case ASYNC_MESSAGE_KIND: {
            const std::string text = p ? p : "";
            StoreText(text);
            m_list.EndRow(LoadResText(code == ASYNC_MESSAGE ? kMarkDone : kMarkFailed), text);
            // The row has its mark already, so the next MarkRow must not give it another.
            m_rowInProgress = FALSE;
            break;
        }
        case ASYNC_FINISHED:
            // The task completed although it was told to stop, so its row is marked done while the
            // run ends as cancelled.
            if (IsCancelling()) {
                StoreText(LoadResText(kTextCancelled));
                m_endCode = IDCANCEL;
                MarkRow(kMarkDone);
                CloseRun();
            } else if (!StartNext()) {
                // Between two tasks the open row is left alone; the next task's first row marks it
                // done.
                MarkRow(kMarkDone);
                StoreText(LoadDecoratedString(kTextAllDone, 0x20));
                m_endCode = IDOK;
                CloseRun();
            }
            break;
        case ASYNC_CANCELLED:
            MarkRow(kMarkFailed);
            StoreText(LoadResText(kTextCancelled));
            m_endCode = IDCANCEL;
            CloseRun();
            break;
        case ASYNC_FAILED: {
            // A null or empty text is replaced, so that CloseRun has a last row to show even for a
            // task that could not start.
            const std::string text = p && *p ? p : kFailedText;
            StoreText(text);
            MarkRow(kMarkFailed);
            m_endCode = kFailed;
            CloseRun();
            break;
        }
        case ASYNC_ENABLE_CANCEL:
            m_cancelButton.EnableWindow(lParam != 0);
            break;
        default:
            break;
    }
}
