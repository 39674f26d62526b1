#pragma once

// The outside MPEG encoder's project template per disc format: six paths,
// each kept under its key in the section "Settings" ("TMpgEncVcdNTSC" ...
// "TMpgEncDvdPAL"), which the outside-encoder engine reads. The dialog opens
// on the format of the current disc type and standard; OK stores all six,
// Cancel keeps what was stored.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include <QWidget>  // the combo box's hosted widget

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlComboBox.h"
#include "platform/gdi/Icon.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Edit.h"

// Its names clash with the model's styled text, which callers include too.
class CCtrlLabel;

class CDlgTMpgEnc : public CDialog {
public:
    static constexpr UINT kBrowseId = 4120, kClearId = 4121, kFormatId = 4122;
    static constexpr int kFormats = 6;

    explicit CDlgTMpgEnc(CWnd* parent = nullptr);
    ~CDlgTMpgEnc() override;

    // The format list's text and the settings key of format index.
    static const char* FormatText(int index);
    static const char* FormatKey(int index);
    // The format shown first: 2 x "DiscType" (0 VCD, 1 SVCD, 2 DVD), plus 1
    // when "PAL" is set. Another disc type counts as VCD.
    static int FirstFormat();

    // The path of a format as the dialog holds it.
    const std::string& GetPath(int index) const { return m_paths[size_t(index)]; }

    CCtrlComboBox& GetFormatList() { return m_formats; }
    CEdit& GetPathEdit() { return m_path; }
    CCtrlBtnMac& GetBrowseButton() { return m_browse; }
    CCtrlBtnMac& GetClearButton() { return m_clear; }
    CCtrlBtnMac& GetOkButton() { return m_ok; }
    CCtrlBtnMac& GetCancelButton() { return m_cancel; }
    CWnd& GetExplanation();
    CWnd& GetPathCaption();

    // Asks for a template file; empty when cancelled. Tests answer here;
    // null goes back to the open-file dialog.
    using Chooser = std::function<std::string()>;
    static void SetChooser(Chooser chooser);

protected:
    int OnCreate() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;

private:
    void LayOut();
    void ShowSelectedPath();
    void OnBrowse();
    void OnClear();

    std::array<std::string, kFormats> m_paths;
    std::unique_ptr<CCtrlLabel> m_explain, m_caption;
    CCtrlComboBox m_formats;
    CEdit m_path;
    CCtrlBtnMac m_clear, m_browse, m_ok, m_cancel;
    HICON m_clearIcon = nullptr;
};
