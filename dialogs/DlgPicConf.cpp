/*
 * Runs a two-page sheet in which Back and Next change the slide while the page stays. A page saves
 * the old slide, takes the neighbour and posts WM_PICCONF_SLIDE; the sheet then updates its
 * position label and path field and hands the slide to the other page, so both pages work on the
 * same one. The crop page moves a rectangle, in fractions of the picture, between the slide's main
 * item and its view, and passes it to the main page's preview on Done. The tab base gives the main
 * page's tabs their slide, the shared controls and an optional child page.
 */
#include "dialogs/DlgPicConf.h"

#include <algorithm>
#include <cstdio>

#include "controls/CtrlEdit.h"
#include "controls/CtrlLabel.h"
#include "controls/FontMgr.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "editors/CtrlPicView.h"
#include "editors/CtrlSlidePreview.h"
#include "resources/ResourceLibrary.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "platform/ui/SysColor.h"
#include "core/model/ModelUtil.h"

namespace {

// kTextClose is the same string id that DlgMissSearch.cpp uses for its OK button, so a change to
// that text shows in both dialogs.
constexpr UINT kTextCaption = 10373, kTextPosition = 10370, kTextClose = 10217,
               kTextDone = 10198, kTextReset = 10234, kTextCropView = 10469, kTextLockAspect = 10354;

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

}  // namespace

// ---- the tab base ----

CDlgPicConfPage_subpg::CDlgPicConfPage_subpg() {
    // The tab panel's frame is the window colour; a tab shown over another
    // paints all of itself.
    m_background = GetSysColorBrush(COLOR_WINDOW);
}

CDlgPicConfPage_subpg::~CDlgPicConfPage_subpg() {
    DestroyWindow();
}

std::string CDlgPicConfPage_subpg::GetTitle() {
    return m_child != nullptr ? m_child->GetTitle() : std::string();
}

// IsPageVisible calls this, so an override runs whenever the tab panel asks about the tab, not
// just when the slide changes. Without a child page the tab always shows.
BOOL CDlgPicConfPage_subpg::Load() {
    return m_child != nullptr ? m_child->IsPageVisible() : TRUE;
}

// The pointers are borrowed: the tab never deletes them, and their owners have to outlive its use
// of them.
void CDlgPicConfPage_subpg::Attach(CCtrlSlidePreview* preview, CCtrlSlider* timeline,
                                   CCtrlBtnMac* play, CCtrlEdit* pathEdit) {
    m_preview = preview;
    m_timeline = timeline;
    m_play = play;
    m_pathEdit = pathEdit;
}

CAlbumItem* CDlgPicConfPage_subpg::GetItem() const {
    return m_slide != nullptr ? m_slide->GetMainItem() : nullptr;
}

int CDlgPicConfPage_subpg::OnCreate() {
    if (CCtrlTabPanelPg::OnCreate() == -1)
        return -1;
    // Tab walks into the tab's controls.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    // The child is created over the whole client area and OnSize keeps it there. If it cannot be
    // created, the tab's own creation fails with it.
    if (m_child != nullptr) {
        RECT r;
        GetClientRect(&r);
        if (!m_child->Create(this, r, UINT(-1), WS_CHILD | WS_VISIBLE))
            return -1;
        m_child->ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    }
    return 0;
}

void CDlgPicConfPage_subpg::OnSize(UINT type, int cx, int cy) {
    CCtrlTabPanelPg::OnSize(type, cx, cy);
    if (m_child != nullptr && m_child->GetWidget() && cx > 0 && cy > 0)
        m_child->MoveWindow(0, 0, cx, cy);
}

// ---- slide navigation, the same on both pages ----

BOOL CDlgPicConfPageBase::OnSetActive() {
    // The plain page activation: the wizard base would set the buttons by
    // page position, where here they follow the slides.
    if (!CPropertyPage::OnSetActive())
        return FALSE;
    // Posts the button states and the slide to the sheet, so the label and the other page also
    // catch up when a page is merely switched to.
    UpdateNavigation();
    if (CPropertySheet* sheet = GetSheet()) {
        sheet->SetWindowText(sheet->GetCaption().c_str());
        sheet->PostMessage(WM_WIZARD_PLACE_PAGE);
        // Changes are kept on closing, so the Cancel button is labelled as one that closes.
        if (CWnd* close = sheet->GetDlgItem(IDCANCEL))
            close->SetWindowText(Text(kTextClose).c_str());
    }
    return TRUE;
}

// Always gives -1, which tells the sheet to stay on its page. On the middle one of three slides,
// Next saves that slide, shows the third and leaves only Back enabled. At either end to is null:
// the page is saved and the slide stays.
LRESULT CDlgPicConfPageBase::Step(CSlide* to) {
    if (m_slide == nullptr)
        return -1;
    // Has to come before SetSlide: SavePage writes into m_slide, which SetSlide replaces.
    SavePage();
    if (to != nullptr) {
        SetSlide(to);
        UpdateNavigation();
    }
    return -1;
}

LRESULT CDlgPicConfPageBase::OnWizardBack() {
    return Step(m_slide != nullptr ? m_slide->GetPrevSlide() : nullptr);
}

LRESULT CDlgPicConfPageBase::OnWizardNext() {
    return Step(m_slide != nullptr ? m_slide->GetNextSlide() : nullptr);
}

void CDlgPicConfPageBase::UpdateNavigation() {
    CPropertySheet* sheet = GetSheet();
    if (sheet == nullptr || !sheet->GetWidget())
        return;
    // The first of several slides gives PSWIZB_NEXT alone, one in the middle both flags, and a
    // single slide none.
    LPARAM flags = 0;
    if (m_slide != nullptr && m_slide->GetPrevSlide() != nullptr)
        flags |= PSWIZB_BACK;
    if (m_slide != nullptr && m_slide->GetNextSlide() != nullptr)
        flags |= PSWIZB_NEXT;
    sheet->PostMessage(PSM_SETWIZBUTTONS, 0, flags);
    // Posted, so the sheet handles it after the current call has finished. The slide travels as a
    // bare pointer and must still exist by then.
    sheet->PostMessage(WM_PICCONF_SLIDE, reinterpret_cast<WPARAM>(m_slide),
                       reinterpret_cast<LPARAM>(this));
}

// ---- the crop page ----

CDlgPicConfCrop::CDlgPicConfCrop() : m_view(std::make_unique<CCtrlPicViewCrop>()) {}

// The window is destroyed while m_view and the buttons are still there; members go only after this
// body has run.
CDlgPicConfCrop::~CDlgPicConfCrop() {
    DestroyWindow();
}

CAlbumItem* CDlgPicConfCrop::GetItem() {
    return m_slide != nullptr ? m_slide->GetMainItem() : nullptr;
}

// Before the window exists the slide is just remembered, as the controls LoadPage fills are not
// created yet.
void CDlgPicConfCrop::SetSlide(CSlide* slide) {
    CDlgPicConfPageBase::SetSlide(slide);
    if (GetWidget())
        LoadPage();
}

int CDlgPicConfCrop::OnCreate() {
    if (CDlgPicConfPageBase::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    const HFONT font = CFontMgr::Instance().GetFont(0, 8, false, false);
    const DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    if (!m_view->Create(WS_CHILD | WS_VISIBLE, none, this, kViewId, Text(kTextCropView).c_str(),
                        TRUE) ||
        !m_done.Create(Text(kTextDone).c_str(), button, none, this, kDoneId) ||
        !m_reset.Create(Text(kTextReset).c_str(), button, none, this, kResetId) ||
        !m_aspect.Create(Text(kTextLockAspect).c_str(), button | BS_AUTOCHECKBOX, none, this,
                         kAspectId))
        return -1;
    m_view->SetBkColor(GetSysColor(COLOR_WINDOW));
    for (CWnd* w : std::initializer_list<CWnd*>{&m_done, &m_reset, &m_aspect})
        w->SetFont(font);
    return 0;
}

void CDlgPicConfCrop::OnSize(UINT type, int cx, int cy) {
    CDlgPicConfPageBase::OnSize(type, cx, cy);
    // The first size can arrive before OnCreate has made the controls.
    if (cx <= 0 || cy <= 0 || !m_done.GetWidget())
        return;
    // The lowest 30 pixels are kept for the buttons, 24 high with a gap of 6. At 600 by 400 the
    // view is 600 by 370 and the buttons stand at y 376, Done at x 480 and Reset at 380.
    m_view->MoveWindow(0, 0, cx, std::max(0, cy - 30));
    m_done.MoveWindow(cx - 120, cy - 24, 80, 24);
    m_reset.MoveWindow(cx - 220, cy - 24, 80, 24);
    m_aspect.MoveWindow(40, cy - 24, 220, 24);
}

void CDlgPicConfCrop::LoadPage() {
    if (!m_view->GetWidget())
        return;
    if (CAlbumItem* item = GetItem()) {
        const std::string path = item->GetFilePath();
        if (!pixvane::ascii::EqualsNoCase(m_view->GetPath(), path) && m_view->SetPicture(path.c_str())) {
            double cx = 0, cy = 0, w = 1, h = 1;
            item->GetCropRect(&cx, &cy, &w, &h);
            m_view->SetCropRect(cx, cy, w, h);
        }
    } else {
        m_view->SetPicture(nullptr);
    }
    // The ratio lock is not stored with the item, so each load starts without it. The view and the
    // check box are set together to agree.
    m_view->SetAspectRatio(0);
    m_aspect.SetCheck(BST_UNCHECKED);
    m_view->Invalidate();
}

void CDlgPicConfCrop::SavePage() {
    CAlbumItem* item = GetItem();
    // Closing the sheet saves this page even if it never showed a picture. The view then has no
    // crop of its own to give, and the one stored in the item must stay.
    if (item == nullptr || m_view->GetPath().empty())
        return;
    double cx = 0, cy = 0, w = 1, h = 1;
    m_view->GetCropFractions(&cx, &cy, &w, &h);
    item->SetCropRect(cx, cy, w, h);
}

// Writes the whole picture, 0, 0, 1, 1, into the item at once and not just into the view. The
// preview is not touched here; it gets the rectangle with Done.
void CDlgPicConfCrop::OnReset() {
    CAlbumItem* item = GetItem();
    if (item == nullptr)
        return;
    item->SetCropRect(0, 0, 1, 1);
    m_view->SetCropRect(0, 0, 1, 1);
    m_view->SetAspectRatio(0);
    m_view->Invalidate();
    m_aspect.SetCheck(BST_UNCHECKED);
}

BOOL CDlgPicConfCrop::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kDoneId: {
            // Saved first, because the preview below is given the rectangle read back from the
            // item.
            SavePage();
            CAlbumItem* item = GetItem();
            if (item != nullptr && m_preview != nullptr) {
                double cx = 0, cy = 0, w = 1, h = 1;
                item->GetCropRect(&cx, &cy, &w, &h);
                m_preview->SetItemCrop(cx, cy, w, h);
            }
            if (CPropertySheet* sheet = GetSheet())
                sheet->SetActivePage(GetReturnPage());
            return TRUE;
        }
        case kResetId:
            OnReset();
            return TRUE;
        case kAspectId: {
            // An automatic check box has already switched when the command arrives, so GetCheck
            // gives the new state. Checked means 16:9 when the AspRatio setting is 1 and 4:3
            // otherwise; unchecked passes 0, as LoadPage and OnReset do.
            const bool wide = GetSettingInt("AspRatio", 0) == 1;
            m_view->SetAspectRatio(m_aspect.GetCheck() == BST_CHECKED ? (wide ? 16.0 / 9.0 : 4.0 / 3.0)
                                                                      : 0.0);
            return TRUE;
        }
        default:
            return CDlgPicConfPageBase::OnCommand(wParam, lParam);
    }
}

// ---- the sheet ----

CDlgPicConf::CDlgPicConf(CWnd* parent)
    : CDlgWizard(Text(kTextCaption).c_str(), parent),
      m_label(std::make_unique<CCtrlLabel>()),
      m_path(std::make_unique<CCtrlEdit>()) {
    // Set before CreatePages, so the path field is known when the tabs are made.
    m_main.SetPathEdit(m_path.get());
    m_main.CreatePages();
    AddPage(&m_main);
    AddPage(&m_crop);
    // The crop page borrows the preview that m_main owns. m_crop is declared after m_main and so
    // is destroyed before it.
    m_crop.SetPreview(&m_main.GetPreview());
    SetWizardSize(744, 630);
}

CDlgPicConf::~CDlgPicConf() {
    DestroyWindow();
    // The tabs go after the sheet's window but while m_path still exists. m_path is declared after
    // m_main, so it would be gone by the time m_main is destroyed.
    m_main.DeletePages();
}

void CDlgPicConf::SetSlide(CSlide* slide) {
    m_main.SetSlide(slide);
    m_crop.SetSlide(slide);
}

int CDlgPicConf::OnCreate() {
    if (CDlgWizard::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    if (!m_label->Create("", WS_CHILD | WS_VISIBLE, none, this, kLabelId) ||
        !m_path->Create(WS_CHILD | WS_VISIBLE | ES_READONLY | ES_AUTOHSCROLL, none, this, kPathId))
        return -1;
    m_label->SetBkColor(GetSysColor(COLOR_WINDOW));
    m_label->SetBorder(FALSE);
    m_label->SetTextFont(CFontMgr::Instance().GetFont(0, 8, true, false));
    m_path->SetFont(CFontMgr::Instance().GetFont(0, 8, false, false));
    return 0;
}

BOOL CDlgPicConf::OnInitDialog() {
    const BOOL result = CDlgWizard::OnInitDialog();
    // Runs after the base class, so that a Back button already in place can set the line and the
    // right end of the path field.
    LayoutLabel();
    return result;
}

void CDlgPicConf::OnSize(UINT type, int cx, int cy) {
    CDlgWizard::OnSize(type, cx, cy);
    LayoutLabel();
}

void CDlgPicConf::LayoutLabel() {
    // The sheet can be sized before OnCreate has made the label.
    if (!m_label->GetWidget())
        return;
    RECT client;
    GetClientRect(&client);
    const int height = client.bottom - client.top;
    // The label keeps to its text; the path runs from it to the Back button.
    RECT label{20, height - 30, 220, height - 8};
    // A text 96 pixels wide gives a right edge of 20 + 96 + 4 = 120, and the path starts at 130. A
    // text without width keeps the 200 pixels set above.
    const SIZE text = m_label->CalcTextSize();
    if (text.cx > 0)
        label.right = label.left + text.cx + 4;
    m_label->MoveWindow(label);
    // Used when there is no Back button: the path field is then 200 pixels wide.
    int right = label.right + 210, top = label.top, bottom = label.bottom;
    if (CWnd* back = GetDlgItem(ID_WIZBACK); back && back->GetWidget()) {
        RECT b;
        back->GetWindowRect(&b);
        // GetWindowRect gives screen coordinates, while MoveWindow on a child needs those of the
        // sheet's client area. With Back at x 400 the path field ends at 390.
        ScreenToClient(&b);
        right = b.left - 10;
        // The row of buttons decides the line the two sit on; the label's
        // text, drawn at its top, stands level with the edit's.
        top = b.top;
        bottom = b.bottom;
        label.top = top + 4;
        label.bottom = bottom;
        m_label->MoveWindow(label);
    }
    m_path->MoveWindow(label.right + 10, top, std::max(0, right - label.right - 10), bottom - top);
}

void CDlgPicConf::OnSlideShown(CSlide* slide, CDlgPicConfPageBase* from) {
    if (slide == nullptr)
        return;
    int count = 0;
    // The index counts from 0 and the label from 1: index 2 among 9 slides passes 3 and 9. The
    // text from the resources is the format itself, so it has to take two int values in this
    // order.
    const int position = slide->GetIndexInContainer(&count);
    const std::string format = LoadDecoratedString(kTextPosition, 0x08);
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), position + 1, count);
    m_label->SetText(text);
    m_path->SetWindowText(slide->GetMainItemPath().c_str());
    // The label's width follows its text, so a new position moves the start of the path field as
    // well.
    LayoutLabel();
    CDlgPicConfPageBase* other = from == &m_main ? static_cast<CDlgPicConfPageBase*>(&m_crop)
                                                 : static_cast<CDlgPicConfPageBase*>(&m_main);
    // A page that already has the slide is not loaded again. from is only compared and never
    // followed, so anything but the main page counts as the crop page.
    if (other->GetSlide() != slide)
        other->SetSlide(slide);
}

LRESULT CDlgPicConf::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The number is also that of the main page's WM_TL_MOVING; the window that receives the
    // message tells the two apart.
    if (msg == WM_PICCONF_SLIDE) {
        OnSlideShown(reinterpret_cast<CSlide*>(wParam),
                     reinterpret_cast<CDlgPicConfPageBase*>(lParam));
        return 0;
    }
    return CDlgWizard::WindowProc(msg, wParam, lParam);
}

BOOL CDlgPicConf::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Taken before the wizard's own handling, so that closing goes through the saving in OnCancel.
    if (LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return CDlgWizard::OnCommand(wParam, lParam);
}

void CDlgPicConf::OnCancel() {
    // Everything was written as it changed; closing keeps it.
    m_main.SavePage();
    // Both pages are saved, since the one not in front may hold changes too: a crop stays in the
    // view until SavePage writes it to the item.
    m_crop.SavePage();
    // 1 is the value of IDOK, so DoModal reports the closed sheet as accepted.
    EndDialog(1);
}
