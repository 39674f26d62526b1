#pragma once

// What the two task progress dialogs share: a list of worker tasks run
// strictly one after another, each started from the message that reports
// the end of the one before, the worker message, the Cancel question, and
// hiding the main window while the dialog is minimised.

#include <mutex>
#include <string>
#include <vector>

#include "controls/CtrlBtnMac.h"
#include "platform/ui/Dialog.h"
#include "services/AsyncThread.h"

constexpr UINT SC_MINIMIZE = 0xF020, SC_RESTORE = 0xF120;

class CDlgProcessBase : public CDialog {
public:
    // Not owned: the creator deletes the tasks once the dialog has ended.
    using TaskList = std::vector<CAsyncThread*>;

    CDlgProcessBase(UINT frame, TaskList* tasks, CWnd* parent);
    ~CDlgProcessBase() override;

    // Before DoModal only.
    void SetTasks(TaskList* tasks) { m_tasks = tasks; }
    // The dialog's end code. A task still running when the dialog ends
    // some other way is stopped first, so the creator may delete it.
    INT_PTR DoModal() override;

    int GetTaskIndex() const;
    BOOL IsCancelling() const;
    std::string GetLastText() const;
    CCtrlBtnMac& GetCancelButton() { return m_cancelButton; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    // The next task's start, under the lock: FALSE when none is left, or
    // when it cannot start (it then counts as failed, see StartFailed).
    BOOL StartNext();
    // The Cancel question about the running task; TRUE when it was
    // confirmed and the task told to stop.
    BOOL AskCancel();
    void ShowMainWindow(BOOL show);
    // While minimised the title follows the percent.
    void ShowPercentInTitle(int percent);

    // One worker message (codes of AsyncCode); lParam as the code gives it.
    virtual void OnTaskMessage(WPARAM code, LPARAM lParam) = 0;
    // The title shown again on restore.
    virtual std::string GetFixedTitle() const = 0;
    // Cancel pressed (or Escape, or the close box) while the label shows
    // the running state; the compact dialog also says it is stopping.
    virtual void OnCancelConfirmed() {}

    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
    // Enter (IDOK, also the list's id) must not end a dialog whose tasks run.
    void OnOK() override {}

    mutable std::mutex m_lock;  // the index, the cancel flag and the start of a task
    TaskList* m_tasks = nullptr;
    int m_index = -1;
    bool m_started = false;  // the task at the index was started here
    BOOL m_cancel = FALSE;
    std::string m_lastText;
    CCtrlBtnMac m_cancelButton;

private:
    bool TaskInRange(int index) const;
};

std::string LoadResText(UINT id);
