#include "wizards/DlgProcessBase.h"

#include <algorithm>
#include <cstdio>

#include "controls/CtrlMsgBox.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WinApp.h"
#include "resources/ResourceLibrary.h"

namespace {

constexpr UINT kTextAskCancel = 10378, kCaptionAskCancel = 10379, kCaptionTaskReason = 10181;

}  // namespace

std::string LoadResText(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

CDlgProcessBase::CDlgProcessBase(UINT frame, TaskList* tasks, CWnd* parent)
    : CDialog(frame, parent), m_tasks(tasks) {
    m_background = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

CDlgProcessBase::~CDlgProcessBase() = default;

bool CDlgProcessBase::TaskInRange(int index) const {
    return m_tasks && index >= 0 && index < int(m_tasks->size());
}

INT_PTR CDlgProcessBase::DoModal() {
    const INT_PTR result = CDialog::DoModal();
    CAsyncThread* running = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_started && TaskInRange(m_index) && (*m_tasks)[m_index]->IsRunning())
            running = (*m_tasks)[m_index];
        m_cancel = TRUE;
    }
    // The creator deletes the tasks next: none may still run then.
    if (running)
        running->StopAndWait();
    return result;
}

int CDlgProcessBase::GetTaskIndex() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_index;
}

BOOL CDlgProcessBase::IsCancelling() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_cancel;
}

std::string CDlgProcessBase::GetLastText() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastText;
}

BOOL CDlgProcessBase::StartNext() {
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_index;
    m_started = false;
    if (!TaskInRange(m_index))
        return FALSE;
    CAsyncThread* task = (*m_tasks)[m_index];
    task->SetMessageId(WM_ASYNC_PROGRESS);
    m_started = task->Start(GetSafeHwnd());
    if (!m_started) {
        // No end code will come for it (it may be running for someone
        // else, so its state is left alone): waiting would never end.
        ::PostMessage(GetSafeHwnd(), WM_ASYNC_PROGRESS, ASYNC_FAILED, reinterpret_cast<LPARAM>(""));
    }
    return TRUE;
}

BOOL CDlgProcessBase::AskCancel() {
    CAsyncThread* task;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_cancel || !m_started || !TaskInRange(m_index))
            return FALSE;
        task = (*m_tasks)[m_index];
    }
    // The task runs on while the question is open: held, it could spoil a
    // disc being written, or stop while holding a lock this thread needs.
    // Its messages are handled meanwhile, its end too.
    std::string reason;
    int answer;
    if (task->QueryCancel(&reason))
        answer =
            CCtrlMsgBox::MsgBox(GetSafeHwnd(), LoadResText(kTextAskCancel).c_str(),
                                LoadResText(kCaptionAskCancel).c_str(), MB_ICONWARNING | MB_YESNO);
    else
        answer =
            CCtrlMsgBox::MsgBox(GetSafeHwnd(), reason.c_str(),
                                LoadResText(kCaptionTaskReason).c_str(), MB_ICONWARNING | MB_YESNO);
    if (answer != IDYES)
        return FALSE;
    std::lock_guard<std::mutex> lock(m_lock);
    // The run may have ended while the question was open; a task that
    // followed the one asked about stops too, since the whole run is.
    if (m_cancel || !m_started || !TaskInRange(m_index))
        return FALSE;
    (*m_tasks)[m_index]->Abort();
    m_cancel = TRUE;
    m_cancelButton.EnableWindow(FALSE);
    OnCancelConfirmed();
    return TRUE;
}

void CDlgProcessBase::ShowMainWindow(BOOL show) {
    if (CWnd* main = AfxGetMainWnd(); main && main != this)
        main->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CDlgProcessBase::ShowPercentInTitle(int percent) {
    if (!IsIconic())
        return;
    char title[64];
    std::snprintf(title, sizeof title, "%d%% ", percent);
    SetWindowText((title + GetLastText()).c_str());
}

HBRUSH CDlgProcessBase::OnCtlColor(HDC, CWnd*, UINT) {
    return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

LRESULT CDlgProcessBase::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ASYNC_PROGRESS) {
        OnTaskMessage(wParam, lParam);
        return 0;
    }
    if (msg == WM_SYSCOMMAND) {
        const UINT command = UINT(wParam & 0xFFF0);
        if (command == SC_MINIMIZE) {
            ShowMainWindow(FALSE);
            ShowWindow(SW_MINIMIZE);
            return 0;
        }
        if (command == SC_RESTORE) {
            SetWindowText(GetFixedTitle().c_str());
            ShowMainWindow(TRUE);
            ShowWindow(SW_RESTORE);
            return 0;
        }
    }
    return CDialog::WindowProc(msg, wParam, lParam);
}
