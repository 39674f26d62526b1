// The slide properties' main page: the preview, its play button and
// timeline, the tabs, and copying tabs to other slides.
#include <algorithm>
#include <cstring>

#include "controls/CtrlEdit.h"
#include "controls/FontMgr.h"
#include "controls/ResourcePictures.h"
#include "core/model/Album.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/model/SlideContainer.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgPicConfPages.h"
#include "dialogs/DlgPicConfPagesII.h"
#include "dialogs/DlgPicConfPanZoom.h"
#include "dialogs/DlgPicConfTxt.h"
#include "editors/CtrlSlidePreview.h"
#include "platform/gdi/Drawing.h"
#include "resources/ResourceLibrary.h"
#include "services/AppContext.h"
#include "services/Settings.h"
#include "services/TaskPause.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/SysColor.h"

namespace {

// Resource ids of the two icons the play button switches between; SetPlaying picks one by the
// playing state.
constexpr unsigned kPlayIcon = 211, kStopIcon = 215;
constexpr UINT kTextApplyTo = 10169;
// The timeline runs from 0 to 1000 whatever the slide's length, so its positions are shares of the
// slide, not seconds.
constexpr int kTimelineRange = 1000;

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// A float's bit pattern in a message parameter.
float FloatOf(LPARAM value) {
    // The parameter may be 64 bits wide; the cast keeps the low 32, where the float's pattern
    // sits. memcpy then moves the bits without converting the number or breaking the aliasing
    // rules: 0x3F000000 comes out as 0.5.
    const auto bits = static_cast<uint32_t>(value);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

// The static is shared by all page objects in the process, so a page opened later starts on the
// tab used last. Callers write through the reference; -1 means no tab has been shown yet.
int& CDlgPicConfPage::RememberedTab() {
    static int tab = -1;
    return tab;
}

void CDlgPicConfPage::CCtrlTL::DrawBackground(HDC dc) {
    CCtrlSlider::DrawBackground(dc);
    if (!m_bandVisible)
        return;
    RECT channel, client;
    GetChannelRect(&channel);
    GetClientRect(&client);
    const int span = channel.right - channel.left;
    // The band is held as fractions of the slide and mapped onto the channel. With a channel from
    // 10 to 410, a start of 0.2 and a length of 0.6 give 90 and 330. Both ends are rounded from
    // the channel's edge, so the rounding of the start doesn't add to that of the end.
    const int from = channel.left + int(span * m_bandStart + 0.5);
    const int to = channel.left + int(span * (m_bandStart + m_bandLength) + 0.5);
    if (to <= from)
        return;
    // A red tint of the window colour: pale pink on white, a dark red on a
    // dark desktop.
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // Keeps 87 percent of the distance to the target colour. A white window gives 255, 221, 221; a
    // grey of 32 gives 61, 27, 27. The difference is signed, so the channel can move up or down.
    const auto tint = [](int c, int toward) { return toward + (c - toward) * 87 / 100; };
    FillSolidRect(dc, RECT{from, client.top, to, client.bottom},
                  RGB(tint(GetRValue(window), 255), tint(GetGValue(window), 0),
                      tint(GetBValue(window), 0)));
}

CDlgPicConfPage::CDlgPicConfPage() {
    // 480 by 270 is 16:9 and 360 by 270 is 4:3. The setting is read once, so a change to it shows
    // when the page is next constructed.
    const bool wide = GetSettingInt("AspRatio", 0) == 1;
    m_preview = std::make_unique<CCtrlSlidePreview>(wide ? 480 : 360, 270);
}

CDlgPicConfPage::~CDlgPicConfPage() {
    // The window goes while the object is still of this class and its members are alive: OnDestroy
    // needs m_preview. The icons follow, when the button that shows them is gone.
    DestroyWindow();
    for (HICON icon : {m_playIcon, m_stopIcon})
        if (icon)
            DestroyIcon(icon);
}

// The order here is the order of the tabs: the index in m_pages is also the tab control's page
// number, the offset of the window id and the value RememberedTab holds. Pages must exist before
// OnCreate, which makes their windows.
void CDlgPicConfPage::CreatePages() {
    m_pages.push_back(std::make_unique<CDlgPicConfPage_Gen>());
    m_pages.push_back(std::make_unique<CDlgPicConfPage_Trn>());
    m_pages.push_back(std::make_unique<CDlgPicConfPage_Bdr>());
    // m_pages owns the page. The typed pointer is a plain alias for calls the base class doesn't
    // offer, and DeletePages must clear it.
    m_captionsPage = static_cast<CDlgPicConfPage_Txt*>(
        m_pages.emplace_back(std::make_unique<CDlgPicConfPage_Txt>()).get());
    m_pages.push_back(std::make_unique<CDlgPicConfPage_Eff>());
    auto panZoom = std::make_unique<CDlgPicConfPage_PanZoom>();
    m_panZoomPage = panZoom.get();
    m_pages.push_back(std::move(panZoom));
    m_pages.push_back(std::make_unique<CDlgPicConfPage_Bkg>());
    m_pages.push_back(std::make_unique<CDlgPicConfPage_Aud>());
    m_subtitlePage = static_cast<CDlgPicConfPage_Subp*>(
        m_pages.emplace_back(std::make_unique<CDlgPicConfPage_Subp>()).get());
    for (auto& page : m_pages)
        page->Attach(m_preview.get(), &m_timeline, &m_playButton, m_pathEdit);
}

// The aliases are cleared before the pages die, because the message handlers test them for null
// and would otherwise reach a deleted page.
void CDlgPicConfPage::DeletePages() {
    m_panZoomPage = nullptr;
    m_captionsPage = nullptr;
    m_subtitlePage = nullptr;
    m_pages.clear();
}

// Null while the tab control has no window or when its page number is outside m_pages, so callers
// must test the result.
CDlgPicConfPage_subpg* CDlgPicConfPage::GetCurrentTab() const {
    if (!m_tabs.GetWidget())
        return nullptr;
    const int page = m_tabs.GetCurPage();
    return page >= 0 && page < int(m_pages.size()) ? m_pages[size_t(page)].get() : nullptr;
}

int CDlgPicConfPage::OnCreate() {
    if (CDlgPicConfPageBase::OnCreate() == -1)
        return -1;
    // Lets the Tab key travel into the controls inside this window; the tab control gets the same
    // style below for its pages.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    const RECT none{0, 0, 0, 0};
    const DWORD child = WS_CHILD | WS_VISIBLE;
    const SIZE size = m_preview->GetFrameSize();
    const RECT previewRect{0, 0, size.cx, size.cy};
    m_playIcon = LoadResourceIcon(kPlayIcon);
    m_stopIcon = LoadResourceIcon(kStopIcon);
    if (!m_preview->Create("Effect Preview", this, this, previewRect, child, UINT(-1),
                           WM_PREVIEW_STATE, WM_PREVIEW_DRAG) ||
        !m_playButton.Create("", child | WS_TABSTOP, none, this, kPlayId) ||
        !m_timeline.CreateWithMessages(child | WS_TABSTOP, none, this, kTimelineId, WM_TL_MOVING,
                                       WM_TL_MOVED, WM_TL_SELECTED) ||
        !m_applyTo.Create(kApplyMenu, Text(kTextApplyTo).c_str(), child | WS_TABSTOP, none, this,
                          kApplyToId, 13) ||
        !m_tabs.Create(TBS_AUTOHIDEBUTTONS, none, this, child | WS_TABSTOP, UINT(-1)))
        return -1;
    m_playButton.SetIcon(m_playIcon);
    m_applyTo.SetFont(CFontMgr::Instance().GetFont(0, 8, false, false));
    m_timeline.SetColors(0, 0, GetSysColor(COLOR_WINDOW));
    m_timeline.SetRange(0, kTimelineRange);
    m_timeline.EnableMarks(FALSE);
    m_tabs.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    // The pages are children of the tab control, not of this window, so it must exist first. They
    // are created hidden and empty in size. A failure returns -1, which makes the creation of the
    // whole page fail.
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (!m_pages[i]->Create(&m_tabs, none, kFirstTabId + UINT(i), WS_CHILD))
            return -1;
    for (size_t i = 0; i < m_pages.size(); ++i)
        m_tabs.AddPage(int(i), m_pages[i].get());
    // The remembered number may be -1 on first use or too large for the present list; both fall
    // back to the first tab.
    int& remembered = RememberedTab();
    if (remembered < 0 || remembered >= int(m_pages.size()))
        remembered = 0;
    m_tabs.SetCurPage(remembered);
    OnTabChanged(true);
    return 0;
}

void CDlgPicConfPage::OnSize(UINT type, int cx, int cy) {
    CDlgPicConfPageBase::OnSize(type, cx, cy);
    if (cx <= 0 || cy <= 0 || !m_tabs.GetWidget())
        return;
    const SIZE size = m_preview->GetFrameSize();
    // The top 315 pixels hold the preview and its controls. A frame 270 high lands at y = 7 and
    // ends at 277; b is then 292, which puts the button at 284 and the timeline at 289. The tabs
    // take what is left below 345.
    const int x = (cx - size.cx) / 2, y = (315 - size.cy) / 2 - 15;
    m_preview->MoveWindow(x, y, size.cx, size.cy);
    const int b = (size.cy + 315) / 2;
    m_playButton.MoveWindow(x, b - 8, 20, 20);
    m_timeline.MoveWindow(x + 30, b - 3, size.cx - 30, 20);
    m_applyTo.MoveWindow(cx - 110, 315, 90, 24);
    m_tabs.MoveWindow(20, 345, cx - 40, std::max(0, cy - 345));
}

void CDlgPicConfPage::OnDestroy() {
    // The preview stops while its window and the page's controls still exist.
    m_preview->Stop(FALSE);
    CDlgPicConfPageBase::OnDestroy();
}

// Leaves one tab and enters another. RememberedTab still names the old tab on entry, which is how
// the old one is found and saved; it must be changed after that Apply and not before. On the first
// call nothing has been loaded into the controls, so nothing is saved.
void CDlgPicConfPage::OnTabChanged(bool initial) {
    m_preview->SetMouseEdit(0);
    m_mouseMode = 0;
    int& remembered = RememberedTab();
    if (!initial && remembered >= 0 && remembered < int(m_pages.size()))
        m_pages[size_t(remembered)]->Apply(nullptr);
    const int page = m_tabs.GetCurPage();
    if (page < 0 || page >= int(m_pages.size()))
        return;
    remembered = page;
    CDlgPicConfPage_subpg* tab = m_pages[size_t(page)].get();
    tab->Load();
    OnPageShown(tab);
    // m_mouseMode tells WM_PREVIEW_DRAG who gets the drag: 1 is the pan-and-zoom tab, 2 the
    // captions tab, 0 nobody.
    if (tab == m_panZoomPage && tab != nullptr) {
        m_preview->SetMouseEdit(1);
        m_mouseMode = 1;
    } else if (tab == m_captionsPage && tab != nullptr) {
        m_preview->SetMouseEdit(m_captionsPage->IsTextEditing() ? 1 : 0);
        m_mouseMode = 2;
    }
    if (m_subtitlePage != nullptr)
        m_subtitlePage->ShowSubtitleTrack(tab == m_subtitlePage ? TRUE : FALSE);
}

void CDlgPicConfPage::OnPageShown(CDlgPicConfPage_subpg* page) {
    m_timeline.EnableMarks(page->UsesTimelineMarks() ? TRUE : FALSE);
    m_preview->SetTVSafe(page->WantsTVSafe() ? TRUE : FALSE);
}

void CDlgPicConfPage::ReloadPreview() {
    m_preview->SetSlide(m_slide, FALSE);
}

// Every page must know the new slide before LoadPage asks the current one to load. To keep edits
// still in the controls, call SavePage first: afterwards Apply(nullptr) would write them to the
// new slide. It also works before the window exists, when OnCreate does the loading.
void CDlgPicConfPage::SetSlide(CSlide* slide) {
    CDlgPicConfPageBase::SetSlide(slide);
    for (auto& page : m_pages)
        page->SetSlide(slide);
    ReloadPreview();
    if (GetWidget())
        LoadPage();
}

void CDlgPicConfPage::LoadPage() {
    if (!m_tabs.GetWidget())
        return;
    m_tabs.UpdatePages();
    // The tab shown may keep its place; its controls still show the new slide.
    if (CDlgPicConfPage_subpg* tab = GetCurrentTab())
        tab->Load();
    if (m_slide != nullptr) {
        // The red band marks the picture's own time, after the transition. With a transition of 2,
        // a picture time of 6 and a duration of 10 it starts at 0.2 and is 0.6 long. A duration of
        // zero would divide by zero, so the old band stays.
        double picture = 0, transition = 0;
        m_slide->GetTimes(&picture, &transition, nullptr);
        const double duration = m_slide->GetDuration();
        if (duration > 0)
            m_timeline.SetBand(transition / duration, picture / duration);
    }
    m_timeline.Invalidate();
}

void CDlgPicConfPage::SavePage() {
    const int remembered = RememberedTab();
    if (remembered >= 0 && remembered < int(m_pages.size()))
        m_pages[size_t(remembered)]->Apply(nullptr);
}

// Keeps m_playing and the icon in step, both for clicks and for states the preview reports itself.
// Once playback ends, a key frame lying exactly under the thumb becomes the selected one.
void CDlgPicConfPage::SetPlaying(BOOL playing) {
    m_playing = playing;
    m_playButton.SetIcon(playing ? m_stopIcon : m_playIcon);
    if (!playing)
        SelectMarkUnderThumb();
}

void CDlgPicConfPage::SelectMarkUnderThumb() {
    if (!m_timeline.AreMarksEnabled())
        return;
    const int pos = m_timeline.GetPos();
    for (int i = 0; i < m_timeline.GetMarkCount(); ++i)
        if (m_timeline.GetMark(i) == pos) {
            m_timeline.SelectMark(i, TRUE);
            break;
        }
    m_timeline.Invalidate();
}

void CDlgPicConfPage::OnPlay() {
    BOOL playing;
    if (!m_playing) {
        CTaskPause::PauseAll(m_preview.get());
        playing = m_preview->Play(FALSE);
    } else {
        // If Stop reports failure, the page still counts as playing and the button keeps its stop
        // icon.
        playing = !m_preview->Stop(FALSE);
    }
    SetPlaying(playing);
}

// Handles a drag of the thumb. Movement halts a running preview, and the release starts it again
// or, when idle, selects the mark under the thumb. m_playing isn't changed here, since the release
// reads it to choose.
void CDlgPicConfPage::OnTimelineScroll(int code) {
    if (code == TB_ENDTRACK) {
        if (m_playing)
            m_preview->Play(FALSE);
        else
            SelectMarkUnderThumb();
    } else if (m_playing) {
        m_preview->Stop(FALSE);
    }
    m_preview->SeekTo(m_timeline.PosToFraction(m_timeline.GetPos()), FALSE);
}

// The two words are signed: a step of 5 pixels to the left arrives as 0xFFFB and must become -5,
// not 65531. On a preview 360 wide, 36 pixels give 0.1. An empty size gives no movement.
void CDlgPicConfPage::DragFractions(LPARAM step, SIZE size, double* dx, double* dy) {
    // The step is in the preview's pixels: as fractions of its real size,
    // the dragged thing follows the pointer at any preview width.
    const auto x = static_cast<int16_t>(LOWORD(step));
    const auto y = static_cast<int16_t>(HIWORD(step));
    *dx = size.cx > 0 ? x / double(size.cx) : 0.0;
    *dy = size.cy > 0 ? y / double(size.cy) : 0.0;
}

void CDlgPicConfPage::OnTimelineMark(UINT msg, int n, int pos) {
    // Marks are the pan-and-zoom tab's key frames; they show only with it,
    // so one posted while another tab shows is stale.
    if (m_panZoomPage == nullptr || !m_timeline.AreMarksEnabled())
        return;
    // A selection carries no position: the mark has it.
    if (msg == WM_TL_SELECTED)
        pos = m_timeline.GetMark(n);
    if (pos < 0)
        return;
    const double fraction = m_timeline.PosToFraction(pos);
    if (msg == WM_TL_MOVING) {
        m_panZoomPage->MoveKeyFrameTime(n, fraction, FALSE);
    } else if (msg == WM_TL_MOVED) {
        // The final move can be refused; then neither thumb nor preview follows. While the mark is
        // still being dragged, the FALSE call above changes the key frame's time alone and leaves
        // the preview's position as it is.
        if (!m_panZoomPage->MoveKeyFrameTime(n, fraction, TRUE))
            return;
        KeyFrame* key = m_panZoomPage->GetKeyFrame(n);
        if (key == nullptr)
            return;
        if (m_playing)
            m_preview->Stop(TRUE);
        m_timeline.SetPos(pos);
        m_preview->SeekTo(fraction, FALSE);
        m_preview->SetKeyFrame(n, *key);
    } else {
        m_panZoomPage->SelectKeyFrame(n);
        m_timeline.SetPos(pos);
        m_preview->SeekTo(fraction, FALSE);
    }
}

BOOL CDlgPicConfPage::OnFrame(int position, int count) {
    // The clock's thread: the page moves its thumb on its own thread.
    if (HWND self = GetSafeHwnd())
        ::PostMessage(self, WM_CLOCK_FRAME, WPARAM(position), LPARAM(count));
    return TRUE;
}

LRESULT CDlgPicConfPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        // State 1 means playing, 2 stopped, and 3 brings the position as a float's bits in lParam.
        case WM_PREVIEW_STATE:
            if (wParam == 1)
                SetPlaying(TRUE);
            else if (wParam == 2)
                SetPlaying(FALSE);
            else if (wParam == 3)
                m_timeline.SetPos(m_timeline.FractionToPos(FloatOf(lParam)));
            return 0;
        case WM_PREVIEW_DRAG:
            // Drags edit only where a tab asked for mouse editing; the
            // preview reports none otherwise.
            if (wParam == 1 && m_mouseMode != 0) {
                double dx = 0, dy = 0;
                DragFractions(lParam, m_preview->GetFrameSize(), &dx, &dy);
                if (m_mouseMode == 1 && m_panZoomPage != nullptr)
                    m_panZoomPage->MoveKeyFrame(dx, dy, TRUE);
                else if (m_mouseMode == 2 && m_captionsPage != nullptr)
                    m_captionsPage->MoveCaption(dx, dy, TRUE);
            }
            return 0;
        // Frames count from zero, so the last is count - 1: frame 50 of 101 is 0.5. A count of 1
        // would divide by zero and is skipped.
        case WM_CLOCK_FRAME:
            if (int(lParam) > 1)
                m_timeline.SetPos(m_timeline.FractionToPos(double(wParam) / double(lParam - 1)));
            return 0;
        case WM_TL_MOVING:
        case WM_TL_MOVED:
        case WM_TL_SELECTED:
            OnTimelineMark(msg, int(wParam), int(lParam));
            return 0;
        case WM_HSCROLL:
            if (reinterpret_cast<HWND>(lParam) == m_timeline.GetSafeHwnd()) {
                OnTimelineScroll(LOWORD(wParam));
                return 0;
            }
            break;
        default:
            break;
    }
    return CDlgPicConfPageBase::WindowProc(msg, wParam, lParam);
}

BOOL CDlgPicConfPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kPlayId:
            OnPlay();
            return TRUE;
        case ID_APPLY_TAB_SELECTED:
            ApplyToSlides(false, 0);
            return TRUE;
        case ID_APPLY_TAB_ALBUM:
            ApplyToSlides(false, 1);
            return TRUE;
        case ID_APPLY_TAB_PROJECT:
            ApplyToSlides(false, 2);
            return TRUE;
        case ID_APPLY_ALL_SELECTED:
            ApplyToSlides(true, 0);
            return TRUE;
        case ID_APPLY_ALL_ALBUM:
            ApplyToSlides(true, 1);
            return TRUE;
        case ID_APPLY_ALL_PROJECT:
            ApplyToSlides(true, 2);
            return TRUE;
        default:
            return CDlgPicConfPageBase::OnCommand(wParam, lParam);
    }
}

BOOL CDlgPicConfPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Both the code and the sender are checked, so a tab strip elsewhere among the children can't
    // trigger a switch here.
    if (header != nullptr && header->code == TCN_SELCHANGE &&
        header->hwndFrom == m_tabs.GetSafeHwnd()) {
        OnTabChanged(false);
        return TRUE;
    }
    return CDlgPicConfPageBase::OnNotify(wParam, lParam, result);
}

void CDlgPicConfPage::StepTab(bool back) {
    const int count = m_tabs.GetTabCount();
    if (count < 2)
        return;
    // Going back adds count - 1 rather than subtracting 1, which keeps the remainder from turning
    // negative: from tab 0 of 9, back gives 8. The strip's position is then translated to a page
    // number, as the two needn't agree.
    const int tab = (m_tabs.GetStrip().GetCurTab() + (back ? count - 1 : 1)) % count;
    m_tabs.SetCurPage(m_tabs.TabToPage(tab));
    OnTabChanged(false);
}

BOOL CDlgPicConfPage::PreTranslateMessage(MSG* msg) {
    // The tab strip takes no focus: the keys of tabbed windows switch tabs.
    if (msg->message == WM_KEYDOWN && (GetKeyState(VK_CONTROL) & 0x8000)) {
        const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        // Ctrl+Tab and Ctrl+Page Down go forward, Ctrl+Shift+Tab and Ctrl+Page Up back. Returning
        // TRUE keeps the key from the focused control.
        if (msg->wParam == VK_TAB || msg->wParam == VK_NEXT || msg->wParam == VK_PRIOR) {
            StepTab(msg->wParam == VK_PRIOR || (msg->wParam == VK_TAB && shift));
            return TRUE;
        }
    }
    return CDlgPicConfPageBase::PreTranslateMessage(msg);
}

// Copies what the tabs' controls show, not what the slide has stored, to other slides. Scope 0 is
// the selected slides, 1 the album and 2 the project. The slide on show is skipped as a target.
void CDlgPicConfPage::ApplyToSlides(bool allTabs, int scope) {
    if (m_slide == nullptr)
        return;
    std::vector<CDlgPicConfPage_subpg*> tabs;
    if (allTabs) {
        for (auto& page : m_pages)
            tabs.push_back(page.get());
    } else if (CDlgPicConfPage_subpg* tab = GetCurrentTab()) {
        tabs.push_back(tab);
    } else {
        return;
    }
    for (CDlgPicConfPage_subpg* tab : tabs) {
        if (scope == 2)
            if (CProject* project = GetAppContext()->GetProject())
                for (int a = 0; a < project->GetAlbumCount(); ++a)
                    if (CAlbum* album = project->GetAlbum(a))
                        for (int s = 0; s < album->GetSlideCount(); ++s)
                            if (CSlide* slide = album->GetSlide(s); slide && slide != m_slide)
                                tab->Apply(slide);
        ISlideContainer* container = m_slide->GetContainer();
        if (container == nullptr)
            return;
        std::vector<CSlide*> slides;
        container->AppendSlides(slides, scope == 0 ? TRUE : FALSE);
        for (CSlide* slide : slides)
            if (slide != m_slide)
                tab->Apply(slide);
    }
}
