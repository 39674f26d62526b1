#pragma once

// A question, or a notice, that the user may silence for good with its
// check box. The silencing is the setting named by the key (section
// "Settings"): 0 once silenced, and then the question is not shown and the
// caller goes on as if answered yes.

#include <memory>
#include <string>

#include "controls/CtrlBtnMac.h"
#include "platform/ui/Dialog.h"

// Its names clash with the model's styled text, which callers include too.
class CCtrlLabel;

class CDlgYesNo : public CDialog {
public:
    static constexpr UINT kCheckId = 4096;

    explicit CDlgYesNo(CWnd* parent = nullptr);
    ~CDlgYesNo() override;

    // IDOK at once when the key's setting is 0; else the dialog's answer:
    // IDYES for the first button, IDCANCEL for the second, Escape or closing.
    // checkText and caption may be null for the default texts; yesNo 0 is the
    // notice form, with one button.
    int Ask(const char* key, const char* text, const char* checkText, const char* caption,
            BOOL yesNo);

    CCtrlBtnMac& GetFirstButton() { return m_first; }
    CCtrlBtnMac& GetSecondButton() { return m_second; }
    CCtrlCheckBoxMac& GetCheckBox() { return m_check; }
    CWnd& GetLabel();
    BOOL GetChecked() const { return m_checked; }
    RECT GetIconRect() const { return m_iconRect; }

protected:
    int OnCreate() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
    void OnPaint() override;

private:
    std::string m_key, m_text, m_checkText, m_caption;
    BOOL m_checked = FALSE;
    BOOL m_yesNo = TRUE;
    CCtrlBtnMac m_first, m_second;
    CCtrlCheckBoxMac m_check;
    std::unique_ptr<CCtrlLabel> m_label;
    RECT m_iconRect{};
};
