#pragma once

// The tab page that chooses a slide's background: a colour (the swatch
// opens the colour picker) or a picture with a placement, and an option
// box. The owner fills the controls in LoadValues, which runs each time the
// tab panel updates its pages, and takes them in StoreValues, which runs
// after every change the user makes.

#include <functional>
#include <string>
#include <vector>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlTabPanel.h"
#include "platform/ui/Edit.h"

class CCtrlTabPanelPg_Bkg : public CCtrlTabPanelPg {
public:
    static constexpr UINT kBrowseId = 4096, kColorId = 4097, kPictureId = 4098, kSwatchId = 4099,
                          kPathId = 4100, kPlacementId = 4101, kOptionId = 4102;

    CCtrlTabPanelPg_Bkg();
    virtual void LoadValues() = 0;
    virtual void StoreValues() = 0;
    std::string GetTitle() override;
    BOOL IsPageVisible() override;

    // 1: the colour radio checked and the path box disabled; 0 the reverse.
    void SetColorMode(BOOL colour);
    BOOL IsColorMode() const { return m_colorRadio.GetCheck() == BST_CHECKED; }
    COLORREF GetColor() const { return m_color; }
    void SetColor(COLORREF colour);

    CCtrlBtnMacRadio& GetColorRadio() { return m_colorRadio; }
    CCtrlBtnMacRadio& GetPictureRadio() { return m_pictureRadio; }
    CCtrlBtnMac& GetSwatch() { return m_swatch; }
    CCtrlBtnMac& GetBrowse() { return m_browse; }
    CEdit& GetPathEdit() { return m_path; }
    CCtrlComboBox& GetPlacement() { return m_placement; }
    CCtrlCheckBoxMac& GetOption() { return m_option; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnColorRadio();
    void OnSwatch();
    void OnPictureRadio();
    void OnBrowse();

    CCtrlBtnMacRadio m_colorRadio, m_pictureRadio;
    CCtrlBtnMac m_swatch;
    CEdit m_path;
    CCtrlBtnMac m_browse;
    CCtrlComboBox m_placement;
    CCtrlCheckBoxMac m_option;
    COLORREF m_color = 0;
};

// Pictures chosen in the multi-selection open dialog, which starts in the
// remembered picture folder and remembers the folder of the choice; their
// number.
int ChoosePictureFiles(std::vector<std::string>& files);
// The first picture chosen, or an empty text.
std::string ChoosePictureFile();
// Tests answer here instead of the dialog; null goes back to it.
void SetPictureChooser(std::function<std::vector<std::string>()> chooser);
