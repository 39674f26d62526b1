#pragma once

// The compact progress dialog: one status line and one progress bar over a
// list of worker tasks run one after another. Ends with IDOK when every
// task finished, IDCANCEL when one was cancelled, 3 when one failed or
// there was none.

#include <memory>

#include "controls/CtrlProgTxt.h"
#include "wizards/DlgProcessBase.h"

class CCtrlLabel;

class CDlgProcessCtrl : public CDlgProcessBase {
public:
    static constexpr UINT kFrame = 102, kLabelId = 1007, kBarId = 1006;
    static constexpr int kFailed = 3;

    CDlgProcessCtrl(TaskList* tasks, CWnd* parent);
    ~CDlgProcessCtrl() override;

    CCtrlLabel& GetLabel() { return *m_label; }
    CCtrlProgTxt& GetBar() { return m_bar; }

protected:
    int OnCreate() override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnTaskMessage(WPARAM code, LPARAM lParam) override;
    std::string GetFixedTitle() const override;
    void OnCancelConfirmed() override;

private:
    void End(int code);

    std::unique_ptr<CCtrlLabel> m_label;
    CCtrlProgTxt m_bar;
};
