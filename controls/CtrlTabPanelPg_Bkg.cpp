/*
 * Lets the user choose a colour or a picture file, along with a placement and a check box option.
 * The two radio buttons show the mode, and SetColorMode sets both together with the state of the
 * path field. OnCommand sends clicks to handlers that adjust the controls and call StoreValues
 * once a choice is complete; a cancelled dialog stores nothing. Picture files come from a
 * replaceable chooser function, or from a file dialog while none is set.
 */
#include "controls/CtrlTabPanelPg_Bkg.h"

#include <algorithm>

#include "controls/BrowseFile.h"
#include "controls/DlgColorPicker.h"
#include "controls/FontMgr.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"
#include "util/FileUtil.h"

namespace {

constexpr UINT kTextTitle = 10172, kTextColor = 10179, kTextPicture = 10205, kTextStretch = 10250,
               kTextTile = 10171, kTextOption = 10562, kTextPictureFiles = 10158;

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// One chooser for the whole program, built at first use and returned by reference so that
// SetPictureChooser can replace it. An empty function means the file dialog is used.
std::function<std::vector<std::string>()>& TheChooser() {
    static std::function<std::vector<std::string>()> chooser;
    return chooser;
}

}  // namespace

void SetPictureChooser(std::function<std::vector<std::string>()> chooser) {
    TheChooser() = std::move(chooser);
}

int ChoosePictureFiles(std::vector<std::string>& files) {
    files.clear();
    // A chooser that is set replaces the dialog entirely; an empty list from it gives 0, which
    // ChoosePictureFile turns into an empty string.
    if (const auto& chooser = TheChooser()) {
        files = chooser();
        return int(files.size());
    }
    // Held in a named string because descs keeps only a pointer into it, which must stay valid
    // through the call below.
    const std::string description = Text(kTextPictureFiles);
    const char* exts[] = {kPictureExtensions};
    const char* descs[] = {description.c_str()};
    return BrowseOpenFilesInUserFolder(0, 1, exts, descs, files);
}

std::string ChoosePictureFile() {
    std::vector<std::string> files;
    return ChoosePictureFiles(files) > 0 ? files.front() : std::string();
}

std::string CCtrlTabPanelPg_Bkg::GetTitle() {
    return Text(kTextTitle);
}

BOOL CCtrlTabPanelPg_Bkg::IsPageVisible() {
    // CCtrlTabPanel::UpdatePages asks each of its pages this question, so every such update also
    // loads the values again.
    LoadValues();
    return TRUE;
}

CCtrlTabPanelPg_Bkg::CCtrlTabPanelPg_Bkg() {
    // The panel's page colour, which the buttons show their own face on
    // when it is not white.
    m_background = GetSysColorBrush(COLOR_WINDOW);
}

int CCtrlTabPanelPg_Bkg::OnCreate() {
    if (CCtrlTabPanelPg::OnCreate() == -1)
        return -1;
    CFontMgr& fonts = CFontMgr::Instance();
    const RECT none{0, 0, 0, 0};
    const DWORD child = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    // WS_GROUP opens the radio group here; the picture button leaves it out and so joins the same
    // group.
    m_colorRadio.Create((Text(kTextColor) + ":").c_str(), child | WS_GROUP | BS_AUTORADIOBUTTON,
                        none, this, kColorId);
    m_pictureRadio.Create((Text(kTextPicture) + ":").c_str(), child | BS_AUTORADIOBUTTON, none,
                          this, kPictureId);
    m_path.Create(child | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, none, this, kPathId);
    m_path.SetFont(fonts.GetFont(6, 8, false, false));
    m_swatch.Create("", child, none, this, kSwatchId);
    m_swatch.SetSwatchColor(m_color);
    m_browse.Create("...", child, none, this, kBrowseId);
    m_browse.SetFont(fonts.GetFont(0, 8, false, false));
    m_placement.Create(child | WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST, none, this, kPlacementId);
    m_placement.SetFont(fonts.GetFont(1, 8, false, false));
    // The order fixes the selection index: 0 is stretch, the default set below, and 1 is tile.
    m_placement.AddString(Text(kTextStretch).c_str());
    m_placement.AddString(Text(kTextTile).c_str());
    m_placement.SetCurSel(0);
    m_option.Create(Text(kTextOption).c_str(), child | BS_AUTOCHECKBOX | BS_LEFTTEXT, none, this,
                    kOptionId);
    m_option.SetFont(fonts.GetFont(4, 8, false, false));
    m_option.SetCheck(BST_UNCHECKED);
    const BOOL ownFace = GetSysColor(COLOR_WINDOW) != RGB(255, 255, 255);
    // The casts give the list a single element type, without which the loop could not deduce it.
    for (CCtrlBtnMac* button :
         {static_cast<CCtrlBtnMac*>(&m_colorRadio), static_cast<CCtrlBtnMac*>(&m_pictureRadio),
          static_cast<CCtrlBtnMac*>(&m_option)})
        button->SetOwnBkgnd(ownFace);
    return 0;
}

void CCtrlTabPanelPg_Bkg::OnSize(UINT, int cx, int cy) {
    if (cx <= 0 || cy <= 0)
        return;
    const RECT r{20, 10, cx - 20, cy - 10};
    const int width = r.right - r.left;
    m_colorRadio.MoveWindow(r.left + 25, r.top, 70, 30);
    m_swatch.MoveWindow(r.left + 105, r.top, 40, 30);
    m_pictureRadio.MoveWindow(r.left + 25, r.top + 50, 80, 30);
    // Our combo's window is its field alone; the list drops below it.
    m_placement.MoveWindow(r.left + 105, r.top + 52, 130, 22);
    // The 160 pixels leave room for the indent and the browse button. At cx = 400 the field runs
    // from 60 to 260 and the button starts at 280; below cx = 200 the width would turn negative
    // and is held at 0.
    m_path.MoveWindow(r.left + 40, r.top + 85, std::max(width - 160, 0), 22);
    m_browse.MoveWindow(r.right - 100, r.top + 84, 60, 24);
    // Wide enough for its text, its right edge where 80 pixels would end.
    const int optionWidth = std::max<int>(80, m_option.CalcIdealSize().cx);
    m_option.MoveWindow(r.right - 20 - optionWidth, r.top + 5, optionWidth, 20);
}

void CCtrlTabPanelPg_Bkg::SetColor(COLORREF colour) {
    m_color = colour;
    m_swatch.SetSwatchColor(colour);
    m_swatch.Invalidate(FALSE);
}

// Sets both buttons explicitly, as setting a check from code does not clear the other button of
// the group. The path field is enabled only in picture mode.
void CCtrlTabPanelPg_Bkg::SetColorMode(BOOL colour) {
    m_colorRadio.SetCheck(colour ? BST_CHECKED : BST_UNCHECKED);
    m_pictureRadio.SetCheck(colour ? BST_UNCHECKED : BST_CHECKED);
    m_path.EnableWindow(!colour);
}

void CCtrlTabPanelPg_Bkg::OnColorRadio() {
    // The click has already switched the automatic radio buttons, so only the path field has to
    // follow.
    m_path.EnableWindow(!IsColorMode());
    StoreValues();
}

void CCtrlTabPanelPg_Bkg::OnSwatch() {
    // Remembered because colour mode is switched on before the picker opens; cancelling must bring
    // picture mode back if it was on.
    const BOOL wasColour = IsColorMode();
    SetColorMode(TRUE);
    CDlgColorPicker picker(m_color, this);
    if (picker.DoModal() == IDOK) {
        SetColor(picker.GetColor());
        StoreValues();
    } else if (!wasColour) {
        SetColorMode(FALSE);
    }
}

void CCtrlTabPanelPg_Bkg::OnPictureRadio() {
    SetColorMode(FALSE);
    // A path already in the field is used again without asking. Otherwise a file has to be picked,
    // and cancelling falls back to colour mode with nothing stored.
    if (!m_path.GetWindowText().empty()) {
        StoreValues();
        return;
    }
    const std::string chosen = ChoosePictureFile();
    if (chosen.empty()) {
        SetColorMode(TRUE);
        return;
    }
    m_path.SetWindowText(chosen.c_str());
    StoreValues();
}

void CCtrlTabPanelPg_Bkg::OnBrowse() {
    const BOOL wasColour = IsColorMode();
    SetColorMode(FALSE);
    const std::string chosen = ChoosePictureFile();
    if (chosen.empty()) {
        // Returns to colour mode only if it was on before; in picture mode a cancelled choice
        // leaves the old path in place.
        if (wasColour)
            SetColorMode(TRUE);
        return;
    }
    m_path.SetWindowText(chosen.c_str());
    StoreValues();
}

BOOL CCtrlTabPanelPg_Bkg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
            case kColorId:
                OnColorRadio();
                return TRUE;
            case kSwatchId:
                OnSwatch();
                return TRUE;
            case kPictureId:
                OnPictureRadio();
                return TRUE;
            case kBrowseId:
                OnBrowse();
                return TRUE;
            // The check box toggles itself, so its new state only has to be stored.
            case kOptionId:
                StoreValues();
                return TRUE;
        }
    }
    // Notification codes are unique only within one kind of control, so the code is tested
    // together with the id.
    if (id == kPlacementId && code == CBN_SELCHANGE) {
        StoreValues();
        return TRUE;
    }
    return CCtrlTabPanelPg::OnCommand(wParam, lParam);
}
