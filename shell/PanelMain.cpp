/*
 * Runs the slide page: a tool bar with the slide count above two views that share one place, the
 * list (icons or details) and the storyboard. m_current points at the view on screen, and the
 * slide commands work through it, so they need not know which view it is. Changing views loads the
 * incoming view and copies the selection to it before m_current moves. Rendering, template and
 * property windows are reached through function hooks, and a command whose hook is empty is greyed
 * and does nothing. Commands that change slides end by refreshing the view or broadcasting a hint.
 */
#include "shell/PanelMain.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "controls/CtrlMsgBox.h"
#include "core/ProjTmpl.h"
#include "core/model/Album.h"
#include "core/model/AlbumItem.h"
#include "core/model/ModelUtil.h"
#include "core/model/Slide.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"
#include "services/AppContext.h"
#include "shell/FileDialogTmpl.h"
#include "shell/PanelMainOps.h"
#include "shell/SlideClipboard.h"

namespace {

std::string Text(unsigned id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// The format must take one int. The 32 spare bytes hold its digits, since even -2147483648 needs
// just 11 characters, and snprintf keeps the write inside the buffer.
std::string FormatCount(unsigned id, int count) {
    const std::string format = Text(id);
    std::vector<char> buffer(format.size() + 32);
    std::snprintf(buffer.data(), buffer.size(), format.c_str(), count);
    return buffer.data();
}

constexpr UINT kToolBarId = 0xE800, kBandBarId = 0xE804, kToolBarResource = 130;
// Tool-bar buttons that are places: a gap, and the slide count.
constexpr UINT kSpacer = 32850, kTitlePlace = 32801;
// The label draws its text at the top: it sits where the text is centred.
constexpr int kTitleTop = 8, kTitleHeight = 18;
constexpr int kTitleWidth = 80;
// These have no entry in the command map below, because OnCmdMsg hands them to the view on screen
// before the map is searched.
constexpr UINT kSubEditCommands[] = {ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_SELECT_ALL};

}  // namespace

BEGIN_COMMAND_MAP(CPanelMain, CCmdTarget)
ON_COMMAND(ID_VIEW_ICONS, ShowIcons)
ON_COMMAND(ID_VIEW_DETAILS, ShowDetails)
ON_COMMAND(ID_VIEW_STORYBOARD, ShowStoryboard)
ON_COMMAND(ID_SLIDE_PROPERTIES, ShowSlideProperties)
ON_COMMAND(ID_SLIDE_DELETE, DeleteSlides)
ON_COMMAND(ID_SLIDE_INSERT_BLANK, InsertBlank)
ON_COMMAND(ID_SLIDE_PASTE_HERE, PasteHere)
ON_COMMAND(ID_SLIDE_ALBUM_PICTURE, SetAlbumPicture)
ON_COMMAND(ID_SLIDE_SHUFFLE, ShuffleSlides)
ON_COMMAND(ID_SLIDE_RANDOM_TRANSITIONS, RandomTransitions)
ON_COMMAND(ID_SLIDE_RESET_PANZOOM, ResetPanZoom)
ON_COMMAND(ID_SLIDE_AUTO_PANZOOM, AutoPanZoom)
ON_COMMAND(ID_SLIDE_RENDER_RUN, RenderRun)
ON_COMMAND(ID_TEMPLATE_SAVE, SaveTemplate)
ON_COMMAND(ID_TEMPLATE_APPLY, ApplyTemplate)
ON_UPDATE_COMMAND_UI(ID_VIEW_ICONS, OnUpdateViewIcons)
ON_UPDATE_COMMAND_UI(ID_VIEW_DETAILS, OnUpdateViewDetails)
ON_UPDATE_COMMAND_UI(ID_VIEW_STORYBOARD, OnUpdateViewStoryboard)
ON_UPDATE_COMMAND_UI(ID_SLIDE_RENDER_RUN, OnUpdateNeedsHook)
ON_UPDATE_COMMAND_UI(ID_TEMPLATE_SAVE, OnUpdateNeedsHook)
ON_UPDATE_COMMAND_UI(ID_TEMPLATE_APPLY, OnUpdateNeedsHook)
ON_UPDATE_COMMAND_UI(ID_SLIDE_PROPERTIES, OnUpdateSlideProperties)
// Their windows are not part of the program yet.
ON_UPDATE_COMMAND_UI(ID_SLIDE_COMPOSE, OnUpdateDisabled)
ON_UPDATE_COMMAND_UI(ID_RENDER_WIZARD, OnUpdateDisabled)
ON_UPDATE_COMMAND_UI_RANGE(ID_PLUGIN_OUTPUT_FIRST, ID_PLUGIN_OUTPUT_LAST, OnUpdateDisabled)
END_COMMAND_MAP()

// The browser's adding, in the album views' own terms.
class CPanelMain::CShellTarget : public IShellAlbumView {
public:
    explicit CShellTarget(CPanelMain& page) : m_page(page) {}
    int AddMediaFile(const std::string& path, int position) override {
        std::error_code ec;
        // The error_code form makes a path that can't be examined count as no regular file, giving
        // 0 added, where the other form would throw.
        if (!std::filesystem::is_regular_file(path, ec) || !pixvane::shell::HasSlideExtension(path))
            return 0;
        return View().InsertFile(path, position, FALSE) > 0 ? 1 : 0;
    }
    int AddMediaFolder(const std::string& path, int position, BOOL refresh,
                       BOOL subfolders) override {
        return View().AddFolder(path, position, refresh, subfolders);
    }
    void Refresh() override { View().Refresh(); }
    void UpdateItemStates(BOOL load, BOOL setStates) override {
        View().UpdateItemStates(load, setStates);
    }

private:
    // The view is looked up at each call and not stored, so a target kept across a view switch
    // adds to the view that is current then.
    CPanelMainList& View() { return *m_page.GetCurrentView(); }
    CPanelMain& m_page;
};

// Null while the current view has no album, so callers must test it. The target is made at first
// use and stays owned by the page; the caller just borrows it.
IShellAlbumView* CPanelMain::GetShellAlbumView() {
    if (m_current == nullptr || m_current->GetAlbum() == nullptr)
        return nullptr;
    if (!m_shellTarget)
        m_shellTarget = std::make_unique<CShellTarget>(*this);
    return m_shellTarget.get();
}

CPanelMain::CPanelMain() : m_current(&m_list) {
    GetAppContext()->SetPanel(PANEL_MAIN, this, TRUE);
    // Both choosers answer with an empty string when the dialog is cancelled. Holding them as
    // functions lets ApplyTemplate and SaveTemplate run without knowing where the path comes from.
    m_templateFile = [](const std::string& filter) {
        CFileDialogTmpl dialog(filter.c_str());
        if (dialog.DoModal() != IDOK)
            return std::string();
        return dialog.GetPathName();
    };
    m_templateWriter = [](const std::vector<CSlide*>& slides) {
        return pixvane::shell::SaveSlidesAsTemplatePack(slides, [] {
            char filter[512];
            std::snprintf(filter, sizeof filter, "%s (*.zqf)|*.zqf||", Text(10512).c_str());
            CFileDialog dialog(FALSE, "zqf", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                               filter);
            dialog.SetTypeExtensions({"zqf"});
            return dialog.DoModal() == IDOK ? dialog.GetPathName() : std::string();
        });
    };
}

CPanelMain::~CPanelMain() {
    // The registration is cleared only while it still names this page, so a page registered later
    // keeps its entry.
    if (GetAppContext()->GetPanel(PANEL_MAIN) == this)
        GetAppContext()->SetPanel(PANEL_MAIN, nullptr, FALSE);
    if (m_title)
        m_title->DestroyWindow();
    // The windows go here, in the destructor's body, while the member objects behind them still
    // exist; the children go before the page's own window.
    m_storyboard.DestroyWindow();
    m_list.DestroyWindow();
    DestroyWindow();
}

BOOL CPanelMain::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("PanelMain", style, rect, parent, id);
}

int CPanelMain::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    // The views start with an empty rectangle, as OnSize gives them their place once the height of
    // the bars is known.
    const RECT none{0, 0, 0, 0};
    if (!m_toolbar.CreateEx(
            this, TBSTYLE_FLAT,
            WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM | CBRS_TOOLTIPS,
            RECT{2, 2, 2, 2}, kToolBarId) ||
        !m_toolbar.LoadToolBar(kToolBarResource) ||
        !m_toolbar.LoadImages(kToolBarResource, RGB(192, 192, 192)))
        return -1;
    // Used as it stands when the tool bar has no title place; otherwise the loop replaces it with
    // that button's rectangle.
    RECT title{4, kTitleTop, 4 + kTitleWidth, kTitleTop + kTitleHeight};
    for (int i = 0; i < m_toolbar.GetCount(); ++i) {
        UINT command = 0, style = 0;
        int image = 0;
        m_toolbar.GetButtonInfo(i, command, style, image);
        // For a separator the last argument is a width in pixels, not an image index, so this
        // button becomes a gap of 24 pixels.
        if (command == kSpacer)
            m_toolbar.SetButtonInfo(i, command, TBBS_SEPARATOR, 24);
        if (command == kTitlePlace) {
            m_toolbar.SetButtonInfo(i, command, TBBS_SEPARATOR, kTitleWidth);
            // Read after the button has been widened, so that the rectangle covers the new width.
            // The label is then centred in it: for a button from 0 to 40, top is (0 + 40 - 18) / 2
            // = 11 and bottom 29.
            m_toolbar.GetItemRect(i, &title);
            title.top = (title.top + title.bottom - kTitleHeight) / 2;
            title.bottom = title.top + kTitleHeight;
        }
    }
    m_title = pixvane::shell::CreateTitleLabel(&m_toolbar, title);
    if (!m_title)
        return -1;
    for (UINT command :
         {UINT(ID_SLIDE_RENDER_RUN), UINT(ID_SLIDE_COMPOSE), 32836u, UINT(ID_SLIDE_DELETE)})
        m_toolbar.EnableButton(command, TRUE);
    if (!m_bands.Create(this, RBS_BANDBORDERS,
                        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_TOP |
                            CBRS_BORDER_BOTTOM,
                        kBandBarId))
        return -1;
    // The last button serves as the measure for all, so it has to be an ordinary button and not a
    // separator.
    RECT button{};
    m_toolbar.GetItemRect(m_toolbar.GetCount() - 1, &button);
    const int w = button.right - button.left, h = button.bottom - button.top;
    // Below this width the band shows its chevron. With 12 buttons of 24 by 22 pixels it is 10 *
    // 24 - 12 = 228 wide and 32 high.
    const SIZE ideal{(m_toolbar.GetCount() - 2) * w - w / 2, h + 10};
    if (!m_bands.AddBand(&m_toolbar, 0, nullptr, RBBS_USECHEVRON | RBBS_FIXEDBMP, &ideal))
        return -1;
    // The bar sits inside the band bar, so the page is made its owner to receive the buttons'
    // commands.
    m_toolbar.SetOwner(this);
    // The storyboard is created without WS_VISIBLE, to match m_current, which starts at the list.
    if (!m_list.CreateView(this, none) ||
        !m_storyboard.Create(WS_CHILD | WS_CLIPCHILDREN | WS_TABSTOP, none, this))
        return -1;
    return 0;
}

void CPanelMain::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A size message can arrive before the band bar exists; the views then start at 0. Their
    // height is held at 0 or more, so a page 20 high under bars 34 high gives 0 and not -14.
    const int top = m_bands.GetSafeHwnd() ? int(m_bands.CalcFixedLayout(TRUE, TRUE).cy) : 0;
    if (m_bands.GetSafeHwnd())
        m_bands.MoveWindow(0, 0, cx, top);
    m_list.MoveWindow(0, top, cx, std::max(0, cy - top));
    // Both views share one place.
    if (m_storyboard.GetSafeHwnd())
        m_storyboard.MoveWindow(0, top, cx, std::max(0, cy - top));
}

BOOL CPanelMain::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Just the low word, the command id, is used, so a menu item, a button and an accelerator key
    // reach the same handler. What no handler takes goes on to the base class.
    if (OnCmdMsg(UINT(LOWORD(wParam)), CN_COMMAND, nullptr))
        return TRUE;
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CPanelMain::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // A double-click on a slide, or Enter in the list, opens its properties.
    if (header != nullptr && ((header->code == NM_DBLCLK && header->idFrom == kPanelMainTLId) ||
                              (header->code == LVN_ITEMACTIVATE && header->idFrom == kPanelMainThumbId))) {
        // An item of -1, as from a double-click beside the slides, is taken as slide 0, the same
        // way ShowSlideProperties treats an empty selection.
        const int item = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
        if (CSlide* slide = m_current->GetSlide(std::max(0, item), FALSE))
            EditSlideProperties(slide);
        if (result)
            *result = 0;
        return TRUE;
    }
    if (header != nullptr && header->code == TTN_NEEDTEXT) {
        auto* tip = reinterpret_cast<NMTTDISPINFO*>(lParam);
        std::string text;
        // A button's command id is also the id of its tip text; id 0 has none.
        const UINT id = UINT(header->idFrom);
        const bool found = id != 0 && pixvane::res::LoadText(id, text) && !text.empty();
        if (found) {
            // The text is copied into the structure's own buffer, cut to its size, because the
            // local string is gone by the time the tool tip reads it.
            std::snprintf(tip->szText, sizeof tip->szText, "%s", text.c_str());
            tip->lpszText = tip->szText;
        }
        if (result)
            *result = found ? TRUE : FALSE;
        return found ? TRUE : FALSE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

BOOL CPanelMain::OnEraseBkgnd(HDC dc) {
    RECT r{};
    GetClientRect(&r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    return TRUE;
}

void CPanelMain::SetImageList(HIMAGELIST images, int kind) {
    if (kind == LVSIL_SMALL)
        m_list.SetSmallImageList(images);
    else
        m_list.CListCtrl::SetImageList(images, kind);
}

void CPanelMain::OnUpdate(LPARAM hint, CObject* sender) {
    // The views' own updates still change the count; the views skip them.
    if (hint == kHintProject || hint == kHintAlbumChanged || hint == kHintSlidesChanged) {
        if (CAlbum* album = pixvane::shell::ActiveAlbum(); album && m_title)
            m_title->SetWindowText(FormatCount(10329, album->GetSlideCount()).c_str());
    }
    // The hidden view is not told. It catches up through the kHintProject update that
    // ShowStoryboard and SwitchList send when they bring it back.
    m_current->OnUpdate(hint, sender);
}

BOOL CPanelMain::OnCmdMsg(UINT id, int code, void* extra) {
    // The edit commands belong to the view on screen.
    if (std::find(std::begin(kSubEditCommands), std::end(kSubEditCommands), id) !=
        std::end(kSubEditCommands)) {
        // Null when the view's window is no command target; the update request then counts as
        // unhandled.
        auto* view = dynamic_cast<CCmdTarget*>(m_current->GetWnd());
        if (code == CN_UPDATE_COMMAND_UI)
            return view != nullptr && view->OnCmdMsg(id, code, extra);
        // The command is posted, so it runs after the present message has ended, and it goes to
        // the view's window itself. Any CN_COMMAND for these ids returns TRUE, even with no
        // window, so that it is not offered elsewhere.
        if (code == CN_COMMAND && extra == nullptr && m_current->GetWnd() != nullptr) {
            m_current->GetWnd()->PostMessage(WM_COMMAND, id, 0);
            return TRUE;
        }
        return code == CN_COMMAND;
    }
    return CCmdTarget::OnCmdMsg(id, code, extra);
}

void CPanelMain::OnUpdateViewIcons(CCmdUI* ui) {
    // The list type is a two-bit field and not a set of flags, so it is masked before comparing.
    // Each type other than report counts as icons.
    ui->SetCheck(m_current == &m_list && (m_list.GetStyle() & LVS_TYPEMASK) != LVS_REPORT ? 1 : 0);
}

void CPanelMain::OnUpdateViewDetails(CCmdUI* ui) {
    ui->SetCheck(m_current == &m_list && (m_list.GetStyle() & LVS_TYPEMASK) == LVS_REPORT ? 1 : 0);
}

void CPanelMain::OnUpdateNeedsHook(CCmdUI* ui) {
    // The last branch takes every id that is not one of the first two, so a further command mapped
    // here would be judged by the template wizard.
    const bool set = ui->m_nID == ID_SLIDE_RENDER_RUN ? bool(m_renderRun)
                     : ui->m_nID == ID_TEMPLATE_SAVE  ? bool(m_templateWriter)
                                                      : bool(m_templateWizard);
    ui->Enable(set ? TRUE : FALSE);
}

namespace {

CPanelMain::SlidePropertiesHook& PropertiesHook() {
    // One hook shared by all pages. As a local static it is built at the first call, so it can be
    // set before any page exists.
    static CPanelMain::SlidePropertiesHook hook;
    return hook;
}

// Whether the slide's thumbnail must be drawn again after an edit.
bool SlideThumbnailDiffers(const CSlide* a, const CSlide* b) {
    // Two missing slides are equal; one missing slide is a difference.
    if (a == nullptr || b == nullptr)
        return a != b;
    const CAlbumItem* ia = a->GetMainItem();
    const CAlbumItem* ib = b->GetMainItem();
    auto hasSound = [](const CSlide* s) {
        return !const_cast<CSlide*>(s)->GetOwnSound().IsEmpty();
    };
    // Slides without a picture show one of two placeholders, chosen by whether they have a sound
    // of their own, so the sound alone decides here.
    if (ia == nullptr && ib == nullptr)
        return hasSound(a) != hasSound(b);
    if (ia == nullptr || ib == nullptr)
        return true;
    // With slashes unified and case ignored, C:\a\1.JPG and c:/a/1.jpg count as the same picture.
    auto normal = [](std::string p) {
        std::replace(p.begin(), p.end(), '\\', '/');
        return p;
    };
    // For captions it matters whether there are any, not how many: going from 0 to 1 redraws the
    // thumbnail, going from 1 to 3 does not.
    return !pixvane::ascii::EqualsNoCase(normal(ia->GetFilePath()), normal(ib->GetFilePath())) ||
           (a->GetCaptionCount() > 0) != (b->GetCaptionCount() > 0) || hasSound(a) != hasSound(b) ||
           ia->GetRotation() != ib->GetRotation() || ia->GetFlip(TRUE) != ib->GetFlip(TRUE) ||
           ia->GetFlip(FALSE) != ib->GetFlip(FALSE);
}

}  // namespace

void CPanelMain::SetSlidePropertiesHook(SlidePropertiesHook hook) {
    PropertiesHook() = std::move(hook);
}

void CPanelMain::OnUpdateSlideProperties(CCmdUI* ui) {
    ui->Enable(PropertiesHook() && m_current != nullptr && m_current->GetCount() > 0 ? TRUE
                                                                                      : FALSE);
}

void CPanelMain::ShowSlideProperties() {
    if (m_current == nullptr)
        return;
    const int first = m_current->GetFirstSelectedIndex();
    if (CSlide* slide = m_current->GetSlide(std::max(0, first), FALSE))
        EditSlideProperties(slide);
}

void CPanelMain::EditSlideProperties(CSlide* slide) {
    if (slide == nullptr || m_current == nullptr || !PropertiesHook())
        return;
    // The slides as they were, to see which thumbnails the edit changed.
    CAlbum before;
    // Copies are needed because the hook is handed the real slide and may change it in place; kept
    // pointers would compare each slide with itself.
    for (int i = 0, n = m_current->GetCount(); i < n; ++i)
        if (const CSlide* s = m_current->GetSlide(i, FALSE))
            if (CSlide* copy = before.InsertSlideCopy(s, -1))
                copy->SetPidl(nullptr);
    PropertiesHook()(this, slide);
    m_current->Refresh();
    m_current->RefreshItems(FALSE);
    std::vector<int> changed;
    m_current->CollectChangedSlides(SlideThumbnailDiffers, &before, changed);
    // The placeholder is set first: pending for a slide with a picture, otherwise empty with or
    // without sound. The update after the loop then loads the pending ones, and is skipped when
    // nothing changed.
    for (int index : changed)
        if (CSlide* s = m_current->GetSlide(index, FALSE))
            m_current->SetItemImage(index, s->GetMainItem() != nullptr ? THUMB_PENDING
                                           : s->GetOwnSound().IsEmpty() ? THUMB_EMPTY
                                                                        : THUMB_EMPTY_SOUND);
    if (!changed.empty())
        m_current->UpdateItemStates(TRUE, FALSE);
}

void CPanelMain::OnUpdateDisabled(CCmdUI* ui) {
    ui->Enable(FALSE);
}

namespace {

void CopySelection(CPanelMainList& target, const CPanelMainList& source) {
    // Matches the views by index, so the target must already show the same slides. Each index is
    // set either way, which also clears what was selected in the target before.
    for (int i = 0, n = target.GetCount(); i < n; ++i)
        target.SetSelected(i, source.IsSelected(i));
}

}  // namespace

void CPanelMain::OnUpdateViewStoryboard(CCmdUI* ui) {
    ui->SetCheck(m_current == &m_storyboard ? 1 : 0);
}

void CPanelMain::ShowStoryboard() {
    if (m_current == &m_storyboard)
        return;
    m_storyboard.ShowWindow(SW_SHOWNORMAL);
    m_list.ShowWindow(SW_HIDE);
    // Comes before the selection is copied, since CopySelection runs over the count that the
    // storyboard has after loading.
    m_storyboard.OnUpdate(kHintProject, nullptr);
    CopySelection(m_storyboard, m_list);
    m_current = &m_storyboard;
}

void CPanelMain::SwitchList(bool detail) {
    // Leaves early only when the list is on screen in the wanted form. Coming from the storyboard,
    // the steps below run even if the list already has that form.
    if (m_current == &m_list && ((m_list.GetStyle() & LVS_TYPEMASK) == LVS_REPORT) == detail)
        return;
    if (m_current == &m_storyboard) {
        // Ends an edit in the storyboard while it is still visible and current, before the list
        // loads the album.
        m_storyboard.EndEditing();
        m_list.ShowWindow(SW_SHOWNORMAL);
        m_storyboard.ShowWindow(SW_HIDE);
        m_list.OnUpdate(kHintProject, nullptr);
        CopySelection(m_list, m_storyboard);
        m_list.SetFocus();
        m_current = &m_list;
    }
    // The view reloads its pictures and fits its first column itself.
    m_list.SetDetailView(detail ? TRUE : FALSE);
    m_list.Arrange(LVA_DEFAULT);
    m_list.RedrawWindow();
}

void CPanelMain::ShowIcons() {
    SwitchList(false);
}

void CPanelMain::ShowDetails() {
    SwitchList(true);
}

void CPanelMain::DeleteSlides() {
    m_current->DeleteSelected();
}

void CPanelMain::InsertBlank() {
    m_current->InsertBlankSlide(m_current->GetFirstSelectedIndex(), TRUE);
}

void CPanelMain::PasteHere() {
    m_current->Paste(m_current->GetFirstSelectedIndex());
}

void CPanelMain::SetAlbumPicture() {
    CSlide* slide = m_current->GetFirstSelectedSlide();
    if (slide == nullptr ||
        !pixvane::shell::SetMenuAlbumPicture(pixvane::shell::ActiveAlbum(), slide->GetMainItem()))
        return;
    // Sent only after the picture has been set, so a slide without success causes no update of the
    // views.
    m_current->Broadcast(kHintSlidesChanged);
}

void CPanelMain::ShuffleSlides() {
    CPanelMainList& view = *m_current;
    const int count = view.GetCount();
    std::vector<int> positions;
    // With two or more slides selected, just those trade places and the others stay. A single
    // selected slide could not move, so it counts as no selection and all are shuffled.
    const bool selectedOnly = view.GetSelectedCount() >= 2;
    for (int i = 0; i < count; ++i)
        if (!selectedOnly || view.IsSelected(i))
            positions.push_back(i);
    const int n = static_cast<int>(positions.size());
    // A clock set in m_clock gives a fixed seed and thus a repeatable order; otherwise the present
    // time is used.
    pixvane::model::SeedRandom(static_cast<unsigned>(m_clock ? m_clock() : std::time(nullptr)));
    std::vector<int> index = positions;
    std::vector<CSlide*> slides(std::size_t(n), nullptr);
    // Draws without repeats: from j on, index holds the positions not yet drawn. For positions 2,
    // 5, 7 and r = 2, 0, 0, the first draw takes the slide at 7 and puts 2 in its slot; then 5 and
    // 2 follow. The new order is 7, 5, 2. NextRandom must not be negative, or k would fall before
    // j.
    for (int j = 0; j < n; ++j) {
        const int r = pixvane::model::NextRandom() % (n - j);
        const int k = j + r;
        const int held = index[std::size_t(j)];
        slides[std::size_t(j)] = view.GetSlide(index[std::size_t(k)], FALSE);
        if (r != 0)
            index[std::size_t(k)] = held;
    }
    // Written back only after all slides have been read, because SetSlide replaces a slide that a
    // later draw might still need.
    for (int j = 0; j < n; ++j)
        view.SetSlide(positions[std::size_t(j)], slides[std::size_t(j)]);
    view.Refresh();
    view.RefreshItems(TRUE);
}

int CPanelMain::ApplyToSlides(bool mainItemOnly, const std::function<void(CSlide*)>& op) {
    CPanelMainList& view = *m_current;
    auto pass = [&](bool selectedOnly) {
        int touched = 0;
        for (int i = 0, n = view.GetCount(); i < n; ++i) {
            if (selectedOnly && !view.IsSelected(i))
                continue;
            CSlide* slide = view.GetSlide(i, FALSE);
            if (slide == nullptr || (mainItemOnly && slide->GetMainItem() == nullptr))
                continue;
            op(slide);
            ++touched;
        }
        return touched;
    };
    // The whole album is the fallback when the selected pass touched nothing: no selection, or,
    // with mainItemOnly, a selection of slides without a main item. No slide gets op twice, as the
    // second pass runs only after a count of 0. The result is 0 when no slide qualified at all.
    const int touched = pass(true);
    return touched > 0 ? touched : pass(false);
}

void CPanelMain::Inform(unsigned textId, int count) {
    CCtrlMsgBox::AfxMsgBox(FormatCount(textId, count).c_str(), MB_OK | MB_ICONINFORMATION);
}

void CPanelMain::RandomTransitions() {
    const int touched = ApplyToSlides(false, [](CSlide* slide) { slide->SetRandomTransition(); });
    if (touched == 0)
        return;
    m_current->Refresh();
    m_current->RefreshItems(FALSE);
    Inform(10463, touched);
}

void CPanelMain::ResetPanZoom() {
    // Passing true keeps out slides without a main item, which is why the function can use
    // GetMainItem() without a test.
    const int touched =
        ApplyToSlides(true, [](CSlide* slide) { slide->GetMainItem()->ResetKeyFrames(FALSE); });
    if (touched == 0)
        return;
    m_current->Refresh();
    Inform(10484, touched);
}

void CPanelMain::AutoPanZoom() {
    // Pan, zoom in, zoom out and tilt all allowed.
    const int touched = ApplyToSlides(true, [](CSlide* slide) {
        slide->AutoPanZoom(slide->GetMainItem(), 0x01 | 0x02 | 0x04 | 0x08);
    });
    if (touched == 0)
        return;
    m_current->Refresh();
    Inform(10464, touched);
}

// Gives the selection as a half-open range, first to end - 1, and refuses gaps. For slides 2, 3
// and 5, the walk stops at e = 4, and 4 - 2 = 2 is less than the 3 selected, so it warns. For 2, 3
// and 4 it gives 2 and 5. The outputs are written only on success.
bool CPanelMain::SelectedRun(int* first, int* end, unsigned text, unsigned caption) {
    CPanelMainList& view = *m_current;
    const int selected = view.GetSelectedCount();
    const int b = view.GetFirstSelectedIndex();
    int e = b;
    while (b >= 0 && e < view.GetCount() && view.IsSelected(e))
        ++e;
    if (selected < 1 || b < 0 || e - b < selected) {
        CCtrlMsgBox::MsgBox(m_hWnd, Text(text).c_str(), Text(caption).c_str(),
                            MB_OK | MB_ICONWARNING);
        return false;
    }
    *first = b;
    *end = e;
    return true;
}

void CPanelMain::RenderRun() {
    int b = 0, e = 0;
    // The hook is tested first, so that without one no warning about the selection appears.
    if (!m_renderRun || !SelectedRun(&b, &e, 10301, 10303))
        return;
    CPanelMainList& view = *m_current;
    // An empty path means there is no video to insert, and the slides stay as they are.
    const std::string output = m_renderRun(view.GetAlbum(), b, e - b);
    if (output.empty())
        return;
    CCtrlMsgBox::MsgBox(m_hWnd, Text(10454).c_str(), Text(10253).c_str(),
                        MB_OK | MB_ICONINFORMATION);
    // The captions keep their place on the joined timeline.
    CSlide captions;
    // Collected while the run still lies at b to e - 1; the insertion below moves it and the
    // deletion ends it.
    pixvane::shell::CollectRunCaptions(view, b, e, &captions);
    // The video goes in before the run goes, so a refused file loses nothing.
    if (view.InsertFile(output, b, FALSE) != 1) {
        char message[1200];
        std::snprintf(message, sizeof message, Text(10455).c_str(), output.c_str());
        CCtrlMsgBox::MsgBox(m_hWnd, message, Text(10303).c_str(), MB_OK | MB_ICONWARNING);
        return;
    }
    pixvane::shell::AppendCaptions(captions, view.GetSlide(b, FALSE));
    // The new video at b has pushed the run to b + 1 through e. For b = 2 and e = 5 the old slides
    // are 3, 4 and 5; deleting from the back keeps the lower indexes valid.
    for (int i = e; i > b; --i)
        view.DeleteItem(i);
    view.Refresh();
    view.UpdateItemStates(TRUE, TRUE);
}

void CPanelMain::SaveTemplate() {
    int b = 0, e = 0;
    CAlbum* album = pixvane::shell::ActiveAlbum();
    if (!m_templateWriter || album == nullptr || !SelectedRun(&b, &e, 10506, 10507))
        return;
    std::vector<CSlide*> slides;
    // The range comes from the view but the slides from the album, so the album's count bounds the
    // loop as well.
    for (int i = b; i < e && i < album->GetSlideCount(); ++i) {
        CSlide* slide = album->GetSlide(i);
        // One such slide stops the whole save before the writer is called, so no partial template
        // results.
        if (slide->GetItemCount(3) > 0) {
            CCtrlMsgBox::MsgBox(m_hWnd, Text(10508).c_str(), Text(10507).c_str(),
                                MB_OK | MB_ICONWARNING);
            return;
        }
        slides.push_back(slide);
    }
    m_templateWriter(slides);
}

void CPanelMain::ApplyTemplate() {
    if (!m_templateWizard || !m_templateFile)
        return;
    char filter[512];
    std::snprintf(filter, sizeof filter, "%s (*.zqf)|*.zqf||", Text(10512).c_str());
    const std::string path = m_templateFile(filter);
    if (path.empty())
        return;
    CProjTmpl pack;
    if (!pack.Open(path.c_str())) {
        CCtrlMsgBox::MsgBox(m_hWnd, pack.GetLastError().c_str(), Text(10512).c_str(),
                            MB_OK | MB_ICONWARNING);
        return;
    }
    // Up to here nothing in the project has changed, so a cancelled dialog, an unreadable pack or
    // a declined wizard simply ends the command.
    if (!m_templateWizard(pack))
        return;
    CAlbum album;
    pack.BuildAlbum(&album, TRUE);
    int index = m_current->GetFirstSelectedIndex();
    for (int i = 0; i < album.GetSlideCount(); ++i) {
        // The album is local to this function, so the view gets clones and not the slides
        // themselves.
        std::unique_ptr<CSlide> clone(album.GetSlide(i)->Clone());
        clone->SetPidl(nullptr);
        // On success the view has taken over the clone, and the pointer lets go of it; on failure
        // the clone is freed at the end of the round.
        if (m_current->AddSlide(clone.get(), index, TRUE))
            clone.release();
        // Moves on so that the slides keep their order: from a selection at 3 they go to 3, 4 and
        // 5. Without a selection the index stays -1 for all of them. It advances even after a
        // slide that was not added.
        if (index >= 0)
            ++index;
    }
    m_current->UpdateItemStates(TRUE, TRUE);
}
