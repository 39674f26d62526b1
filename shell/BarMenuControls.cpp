// The disc-menu bar's windows: its children, their places, the music
// selector and the trim dialog. The labels' style names clash with the
// model's text styles, so the model's side of the bar is in BarMenu.cpp.
#include "controls/CtrlLabel.h"
#include "controls/FontMgr.h"
#include "controls/ResourcePictures.h"
#include "core/model/ExtThumbCache.h"
#include "core/model/MusicFile.h"
#include "editors/CtrlAudioSel.h"
#include "editors/CtrlPicList.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/SysColor.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "shell/BarMenu.h"
#include "shell/DlgBkgndVid.h"
#include "util/FileUtil.h"

namespace {

// String table ids, each turned into a caption by Text below. kVideoSoundText is the one that does
// not label a control of the bar: the music selector shows it in place of a path.
constexpr unsigned kLayoutText = 10207, kApplyText = 10234, kLengthText = 10548,
                   kLengthMenuText = 10209, kBackgroundText = 10172, kVideoMenuText = 10549,
                   kVideoSoundText = 10367;
constexpr UINT kTemplateIcon = 212;
// Thumbnails of the template backgrounds, and the list's cells around them.
constexpr int kThumbWidth = 56, kThumbHeight = 42, kCellWidth = 66, kCellHeight = 52;
// A combo's window is its selection field here; its list drops below.
constexpr int kFieldHeight = 22;

// Returns a temporary. The callers take c_str() inside the call that uses it, which is as long as
// the string lives; the pointer must not be kept in a variable.
std::string Text(unsigned id, unsigned char flags = 0) {
    return LoadDecoratedString(id, flags);
}

// The font belongs to the font manager. Controls borrow it, and nothing here deletes it.
HFONT Verdana8() {
    return CFontMgr::Instance().GetFont(0, 8, false, false);
}

}  // namespace

// The music selector of the bar, aware of the page's background video. When the chosen music is
// the background's own file, the selector takes over the background's range, shows a fixed text
// instead of the path and locks the menu button.
class CBarMenu::XCtrlAudioSel : public CCtrlAudioSel {
public:
    // The bar owns the selector, so the plain back pointer stays valid for the selector's whole
    // life.
    explicit XCtrlAudioSel(CBarMenu* bar) : m_bar(bar) {}

    // Settles m_bkgndSound only after the base class has the track, so the caller has to follow
    // with Refresh to bring the flag on show, as ShowMusic does. A null track is allowed and
    // clears the flag.
    void SetMusic(CMusicFile* track) {
        SetMusicFile(track);
        m_bkgndSound = 0;
        std::string background;
        double start = 0, length = -1;
        // No file is the same file as no background.
        if (track && !track->GetPath().empty() &&
            m_bar->GetPageBackground(&background, &start, &length) && !background.empty() &&
            IsSamePath(background, track->GetPath())) {
            m_bkgndSound = 1;
            // Writes into the caller's own track object: music taken from the background video
            // plays the same stretch as the video does.
            track->SetRange(start, length);
        }
    }

    // The base class refreshes first, so that the changes made here have the last word over the
    // state it gives the controls.
    void Refresh() override {
        CCtrlAudioSel::Refresh();
        if (!GetSafeHwnd())
            return;
        // With no track there is nothing to play, clear or trim. The browse button is left alone,
        // since it is the way to choose a track.
        if (!m_track) {
            m_path.SetWindowText("");
            for (CWnd* child : {static_cast<CWnd*>(&m_play), static_cast<CWnd*>(&m_clear),
                                static_cast<CWnd*>(&m_menu)})
                child->EnableWindow(FALSE);
        }
        if (m_bkgndSound) {
            m_path.SetWindowText(LoadDecoratedString(kVideoSoundText, DS_PARENS).c_str());
            m_menu.EnableWindow(FALSE);
        }
    }

    BOOL IsBackgroundSound() const { return m_bkgndSound != 0; }
    BOOL IsTrackValid() const { return m_track && !m_track->IsEmpty() && m_track->IsValid(); }

protected:
    // Calls CWnd's handler and not the base class's, so this layout alone places the children. At
    // 600 by 32, y is 0, the path field spans 110 to 454, browse 460 to 484, clear 490 to 514 and
    // the menu 520 to 600.
    void OnSize(UINT type, int cx, int cy) override {
        CWnd::OnSize(type, cx, cy);
        if (cx <= 0 || cy <= 0 || !m_path.GetSafeHwnd())
            return;
        const int y = cy / 2 - 16;
        m_caption.MoveWindow(0, cy / 2 - 12, 60, 16);
        m_play.MoveWindow(80, y, 24, 24);
        m_path.MoveWindow(110, y, cx - 256, 24);
        m_browse.MoveWindow(cx - 140, y, 24, 24);
        m_clear.MoveWindow(cx - 110, y, 24, 24);
        m_menu.MoveWindow(cx - 80, y, 80, 24);
    }

private:
    CBarMenu* m_bar;
    int m_bkgndSound = 0;
};

// The list is given the cache's raw pointer while the members are being built, so m_cache has to
// be initialised before m_list; the order of declaration in the class decides that.
CBarMenu::CBarMenu()
    : m_cache(std::make_unique<CExtThumbCache>(2000, kThumbWidth, kThumbHeight)),
      m_list(std::make_unique<CCtrlPicList>(m_cache.get())),
      m_layoutLabel(std::make_unique<CCtrlLabel>()),
      m_lengthLabel(std::make_unique<CCtrlLabel>()),
      m_backgroundLabel(std::make_unique<CCtrlLabel>()),
      m_music(std::make_unique<XCtrlAudioSel>(this)) {
    GetAppContext()->SetPanel(PANEL_BAR_MENU, this, FALSE);
}

// Clears the panel entry only while it still names this bar, so a bar registered later keeps its
// place. The icon and the image list go last, after the windows that may show them are destroyed.
CBarMenu::~CBarMenu() {
    if (GetAppContext()->GetPanel(PANEL_BAR_MENU) == this)
        GetAppContext()->SetPanel(PANEL_BAR_MENU, nullptr, FALSE);
    // The list's loader draws through the cache.
    m_list.reset();
    m_cache.reset();
    DestroyWindow();
    if (m_layoutImages)
        ImageList_Destroy(m_layoutImages);
    if (m_templateIcon)
        DestroyIcon(m_templateIcon);
}

BOOL CBarMenu::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("BarMenu", style | WS_CHILD, rect, parent, id);
}

// Returning -1 at any step makes Windows abandon the creation of the bar. The music selector is
// created last, which is why OnSize takes its handle as the sign that the children exist.
int CBarMenu::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    if (CProject* project = GetAppContext()->GetProject())
        m_menu = MenuOf(project);
    const RECT none{0, 0, 0, 0};
    const DWORD child = WS_CHILD | WS_VISIBLE;
    const DWORD tab = child | WS_TABSTOP;
    const COLORREF white = GetSysColor(COLOR_WINDOW);
    if (!m_list->Create(tab | WS_BORDER | LVS_AUTOARRANGE | LVS_SINGLESEL, none, this, kListId,
                        CCtrlPicList::kNoCaptions | CCtrlPicList::kNoDrag))
        return -1;
    // Cells of 66 by 52 around thumbnails of 56 by 42 leave 10 pixels between neighbours each way.
    m_list->SendMessage(LVM_SETICONSPACING, 0, MAKELPARAM(kCellWidth, kCellHeight));
    m_list->SetExtendedStyle(LVS_EX_BORDERSELECT | LVS_EX_ONECLICKACTIVATE);

    const auto label = [&](CCtrlLabel& l, unsigned text, UINT id) {
        if (!l.Create(Text(text, DS_COLON).c_str(), child | SS_RIGHT, none, this, id))
            return false;
        l.SetBkColor(white);
        return true;
    };
    // The chain stops at the first control that fails. Its order is also the order in which the
    // Tab key visits the controls, because new child windows go to the end of the sibling order.
    if (!label(*m_layoutLabel, kLayoutText, kLayoutLabelId) ||
        !m_layout.Create(
            tab | WS_BORDER | WS_VSCROLL | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_DROPDOWNLIST,
            RECT{0, 0, 200, kFieldHeight}, this, kLayoutId) ||
        !m_apply.Create(Text(kApplyText).c_str(), tab, none, this, kApplyId) ||
        !label(*m_lengthLabel, kLengthText, kLengthLabelId) ||
        !m_length.Create(tab | WS_BORDER | ES_AUTOHSCROLL | ES_WANTRETURN, none, this, kLengthId) ||
        !m_lengthMenu.Create(kLengthMenu, Text(kLengthMenuText).c_str(), tab, none, this,
                             kLengthMenuId, 13, FALSE) ||
        !label(*m_backgroundLabel, kBackgroundText, kBackgroundLabelId) ||
        !m_background.Create(tab | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, none, this,
                             kBackgroundId) ||
        !m_browse.Create("...", tab, none, this, kBrowseId) ||
        !m_template.Create("", tab, none, this, kTemplateId) ||
        !m_videoMenu.Create(kVideoMenu, Text(kVideoMenuText).c_str(), tab, none, this, kVideoMenuId,
                            13, FALSE) ||
        !m_music->Create(this, none, kMusicId, WS_VISIBLE, WM_USER))
        return -1;
    // Lets keyboard navigation step into the selector's own buttons instead of treating it as a
    // single control.
    m_music->ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    for (CWnd* w : {static_cast<CWnd*>(&m_layout), static_cast<CWnd*>(&m_apply),
                    static_cast<CWnd*>(&m_length), static_cast<CWnd*>(&m_lengthMenu),
                    static_cast<CWnd*>(&m_background), static_cast<CWnd*>(&m_browse),
                    static_cast<CWnd*>(&m_videoMenu)})
        w->SetFont(Verdana8());
    m_length.SetFractionScale(100);
    m_length.SetFractionSeparator('.');
    m_length.Set24HourFormat(TRUE);
    m_length.ShowHours(FALSE);
    m_templateIcon = LoadResourceIcon(kTemplateIcon);
    m_template.SetIcon(m_templateIcon);
    m_lengthMenu.SetMenuModifier(this);
    m_videoMenu.SetMenuModifier(this);

    FillBackgrounds();
    FillLayouts();
    Refresh();
    return 0;
}

// Both menu buttons hold a pointer to this bar as their modifier; it is taken back before the
// child windows are destroyed.
void CBarMenu::OnDestroy() {
    m_lengthMenu.SetMenuModifier(nullptr);
    m_videoMenu.SetMenuModifier(nullptr);
    CWnd::OnDestroy();
}

// Numbers the children from 0, the background list, to 12, the music selector. Other values of n
// give null, so a caller can count up until null.
CWnd* CBarMenu::Child(int n) {
    CWnd* children[] = {
        m_list.get(),        m_layoutLabel.get(), &m_layout,     &m_apply,
        m_lengthLabel.get(), &m_length,           &m_lengthMenu, m_backgroundLabel.get(),
        &m_background,       &m_browse,           &m_template,   &m_videoMenu,
        m_music.get()};
    return n >= 0 && n < static_cast<int>(std::size(children)) ? children[n] : nullptr;
}

CWnd& CBarMenu::GetMusicSelector() {
    return *m_music;
}

BOOL CBarMenu::IsMusicBackgroundSound() const {
    return m_music->IsBackgroundSound();
}

BOOL CBarMenu::IsMusicValid() const {
    return m_music->IsTrackValid();
}

void CBarMenu::ShowMusic(CMusicFile* track) {
    m_music->SetMusic(track);
    m_music->Refresh();
}

// start and length are read as the range to begin with and written only on IDOK, so a cancelled
// dialog leaves them as they were. Neither pointer may be null.
BOOL CBarMenu::RunTrimDialog(const std::string& file, double* start, double* length) {
    CDlgBkgndVid dialog(this);
    dialog.Init(file, *start, *length);
    if (CAppContext::RunModalDialog(&dialog) != IDOK)
        return FALSE;
    dialog.GetRange(start, length);
    return TRUE;
}

// Fixed rows, with the right-hand controls measured from cx. At cx 800 the background field ends
// at 624, browse starts at 630 and the video menu spans 690 to 770. The music selector spans 68 to
// 770, so its browse and menu buttons line up with those above.
void CBarMenu::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (cx <= 0 || cy <= 0 || !m_music->GetSafeHwnd())
        return;
    m_list->MoveWindow(30, 20, cx - 60, 54);
    m_layoutLabel->MoveWindow(30, 93, 100, 16);
    m_layout.MoveWindow(150, 91, 200, kFieldHeight);
    m_apply.MoveWindow(360, 89, 80, 24);
    m_lengthLabel->MoveWindow(cx - 302, 93, 120, 16);
    m_length.MoveWindow(cx - 176, 89, 60, 24);
    m_lengthMenu.MoveWindow(cx - 110, 89, 80, 24);
    m_backgroundLabel->MoveWindow(30, 128, 100, 16);
    m_background.MoveWindow(150, 124, cx - 326, 24);
    m_browse.MoveWindow(cx - 170, 124, 24, 24);
    m_template.MoveWindow(cx - 140, 124, 24, 24);
    m_videoMenu.MoveWindow(cx - 110, 124, 80, 24);
    m_music->MoveWindow(68, 159, cx - 98, 32);
}

// System colour brushes belong to Windows, so the one returned here must not be deleted.
HBRUSH CBarMenu::OnCtlColor(HDC dc, CWnd*, UINT) {
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return GetSysColorBrush(COLOR_WINDOW);
}

BOOL CBarMenu::OnEraseBkgnd(HDC dc) {
    RECT client{};
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    return TRUE;
}
