#pragma once

// Which finished disc source to burn when the output folder holds more than
// one: the DVD-Video folder (when the caller says there is one) or one of
// the disc images, each a ".cue"/".bin" pair named without its extension.
// After IDOK either the DVD folder was chosen or the chosen name is the
// image's.

#include <memory>
#include <string>
#include <vector>

#include <QWidget>  // the list box's hosted widget

#include "controls/CtrlBtnMac.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListBox.h"

// Its names clash with the model's styled text, which callers include too.
class CCtrlLabel;

class CDlgVideoSelect : public CDialog {
public:
    static constexpr UINT kLabelId = 4550, kListId = 4551;

    explicit CDlgVideoSelect(CWnd* parent = nullptr);
    ~CDlgVideoSelect() override;

    // A DVD-Video folder is there to offer, as the first line.
    void SetDvd(BOOL dvd) { m_dvd = dvd; }
    BOOL GetDvd() const { return m_dvd; }
    // Images to offer, after those added before.
    void AddImage(const std::vector<std::string>& names);
    const std::vector<std::string>& GetImages() const { return m_images; }

    // After IDOK: the DVD folder was chosen (the name is empty then), or
    // the name of the chosen image.
    BOOL IsDvdChosen() const { return m_dvdChosen; }
    const std::string& GetChosenName() const { return m_chosen; }

    CListBox& GetList() { return m_list; }
    CWnd& GetLabel();
    CCtrlBtnMac& GetOkButton() { return m_ok; }
    CCtrlBtnMac& GetCancelButton() { return m_cancel; }
    // The rounded frame around the list, as drawn.
    RECT GetFrameRect() const;

protected:
    int OnCreate() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;

private:
    BOOL m_dvd = FALSE;
    std::vector<std::string> m_images;
    BOOL m_dvdChosen = FALSE;
    std::string m_chosen;
    std::unique_ptr<CCtrlLabel> m_label;
    CListBox m_list;
    CCtrlBtnMac m_ok, m_cancel;
};
