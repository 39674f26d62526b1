#pragma once

// The resizable progress dialog that logs every step of its worker tasks
// as a row of a progress list. When the run is over (all finished, one
// cancelled or failed) it says so in a last row and waits for the user to
// press its button, then ends with IDOK, IDCANCEL or 3 for a failure.

#include "editors/CtrlProgressList.h"
#include "wizards/DlgProcessBase.h"

class CDlgProcessListCtrl : public CDlgProcessBase {
public:
    static constexpr UINT kEmptyFrame = 103, kListId = 1;
    static constexpr int kFailed = 3;

    CDlgProcessListCtrl(TaskList* tasks, CWnd* parent);
    ~CDlgProcessListCtrl() override;

    CCtrlProgressList& GetList() { return m_list; }
    int GetEndCode() const { return m_endCode; }
    // The run is over and the dialog waits for its button.
    BOOL IsRunClosed() const;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnTaskMessage(WPARAM code, LPARAM lParam) override;
    std::string GetFixedTitle() const override;

private:
    void StoreText(const std::string& text);
    // A row still showing its bar gets the mark.
    void MarkRow(UINT mark);
    void AddProgressRow(const std::string& text);
    void CloseRun();

    CCtrlProgressList m_list;
    int m_endCode = IDOK;
    BOOL m_rowInProgress = FALSE;
    bool m_closed = false;
};
