/*
 * Switches between the five bars and divides the parent's height between the strip and the page
 * host above it. A click arrives in OnCommand; ShowBar swaps m_current, PlaceBar fits the new bar
 * into the frame, and the page host turns to the matching page. SetHeight records m_height, which
 * ShowBar and OnToggleHeight compare with kCollapseBelow to tell a collapsed strip. SetPageHost
 * has to come before SetHeight, which does nothing without a page host. The preview hook and the
 * switch seam are shared by all instances.
 */
#include "shell/BarMgr.h"

#include <algorithm>

#include "controls/FontMgr.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/Static.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"
#include "services/AppContext.h"
#include "services/TaskPause.h"
#include "shell/PanelMgr.h"

namespace {

// The string id of a button's caption and the bitmap id that LoadStrip is given.
struct ButtonInfo {
    UINT text, bitmap;
};

// In command order, 4176 to 4182.
constexpr ButtonInfo kButtons[7] = {
    {10093, 200}, {10096, 202}, {10068, 199}, {10094, 201},
    {10014, 203}, {10129, 191}, {10092, 179},
};
// Caption and bitmap of the toggle button while the strip is collapsed; its expanded look is the
// last entry of kButtons.
constexpr UINT kTextCollapsed = 10130, kBitmapCollapsed = 195, kToggleTip = 10137;
// The page of each bar: album page for import, music and effects.
constexpr int kPages[5] = {0, 0, 0, 2, 3};

// A static inside a function is built at the first call, so the hook can be set at any point of
// start-up. The setter assigns through the returned reference.
CBarMgr::PreviewHook& Preview() {
    static CBarMgr::PreviewHook hook;
    return hook;
}

std::function<void(int)>& SwitchSeam() {
    static std::function<void(int)> seam;
    return seam;
}

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// Background tasks hold still while the bars change, and go on again
// however the change ends.
struct PauseTasks {
    PauseTasks() { CTaskPause::PauseAll(nullptr); }
    ~PauseTasks() { CTaskPause::ResumeAll(); }
    // A copy would resume the tasks a second time when it is destroyed.
    PauseTasks(const PauseTasks&) = delete;
    PauseTasks& operator=(const PauseTasks&) = delete;
};

}  // namespace

// OnCreate reads the hook once to enable or disable the preview button, so it has to be set before
// the strip is created.
void CBarMgr::SetPreviewHook(PreviewHook hook) {
    Preview() = std::move(hook);
}

void CBarMgr::SetSwitchSeam(std::function<void(int)> seam) {
    SwitchSeam() = std::move(seam);
}

CBarMgr::CBarMgr() : m_frame(std::make_unique<CStatic>()) {}

// The child windows go while the members and the strip are still whole, so messages sent during
// their destruction reach live objects. The strip's own window goes last.
CBarMgr::~CBarMgr() {
    m_import.DestroyWindow();
    m_music.DestroyWindow();
    m_effects.DestroyWindow();
    m_menuBar.DestroyWindow();
    m_burn.DestroyWindow();
    m_size.DestroyWindow();
    DestroyWindow();
}

BOOL CBarMgr::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, "BarMgr", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// Null for an n outside 0 to 4; ShowBar tests for it before swapping.
CWnd* CBarMgr::GetBar(int n) const {
    switch (n) {
        case 0:
            return const_cast<CBarImport*>(&m_import);
        case 1:
            return const_cast<CBarMusic*>(&m_music);
        case 2:
            return const_cast<CBarEffects*>(&m_effects);
        case 3:
            return const_cast<CBarMenu*>(&m_menuBar);
        case 4:
            return const_cast<CBarBurn*>(&m_burn);
        default:
            return nullptr;
    }
}

int CBarMgr::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    if (!m_frame->Create("", WS_CHILD | WS_VISIBLE | SS_GRAYFRAME, none, this, kFrameId))
        return -1;
    HFONT font = CFontMgr::Instance().GetFont(0, 8, false, false);
    // Button i sends command 4176 + i, so 5 is the preview and 6 the toggle. The order of kButtons
    // and of the command ids must stay the same.
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        CCtrlBtnHover& b = m_buttons[i];
        if (!b.Create(Text(kButtons[i].text).c_str(),
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_OWNERDRAW, none,
                      this, kImportBarCmd + static_cast<UINT>(i)))
            return -1;
        b.SetFont(font);
        b.LoadStrip(kButtons[i].bitmap);
    }
    m_buttons[6].SetTooltip(kToggleTip, TRUE);
    m_buttons[5].EnableWindow(Preview() ? TRUE : FALSE);
    // Only the import bar is created visible. m_size comes last, and OnSize waits for its handle
    // before it lays anything out.
    if (!m_import.Create(WS_CHILD | WS_VISIBLE, none, this) ||
        !m_music.Create(WS_CHILD, none, this, kMusicBarId) ||
        !m_effects.Create(WS_CHILD, none, this) ||
        !m_menuBar.Create(0, none, this, kMenuBarId) || !m_burn.Create(none, this) ||
        !m_size.Create(none, this))
        return -1;
    m_burn.ShowWindow(SW_HIDE);
    m_size.ShowWindow(SW_SHOW);
    // The first state by hand: the visible bar, m_current and the highlighted button have to
    // agree, since ShowBar is not run here.
    m_current = &m_import;
    m_buttons[0].SetHighlight(TRUE);
    return 0;
}

void CBarMgr::AttachImageList(HIMAGELIST images) {
    m_import.SetImageList(images);
}

// Each window is tested first, so a hint that comes before creation or after destruction is
// dropped. The import bar gets no hints.
void CBarMgr::OnUpdate(LPARAM hint, CObject* sender) {
    if (m_music.GetSafeHwnd())
        m_music.OnUpdate(hint, sender);
    if (m_effects.GetSafeHwnd())
        m_effects.OnUpdate(hint, sender);
    if (m_menuBar.GetSafeHwnd())
        m_menuBar.OnUpdate(hint, sender);
    if (m_burn.GetSafeHwnd())
        m_burn.OnUpdate(hint, sender);
    if (m_size.GetSafeHwnd())
        m_size.OnUpdate(hint, sender);
}

void CBarMgr::UpdatePages(LPARAM hint, CObject* sender) {
    if (m_pages != nullptr)
        m_pages->OnUpdate(hint, sender);
}

// The command must lie between kImportBarCmd and kBurnBarCmd, because kPages is indexed without a
// check; OnCommand sees to that. Command 4179 gives n = 3, the disc-menu bar, and page 2.
void CBarMgr::ShowBar(UINT command) {
    PauseTasks pause;
    const int n = static_cast<int>(command - kImportBarCmd);
    CWnd* bar = GetBar(n);
    // Choosing the bar already shown skips the swap but still sets the highlights, the page and
    // the blinking.
    if (bar != nullptr && bar != m_current) {
        if (m_current != nullptr)
            m_current->ShowWindow(SW_HIDE);
        // PlaceBar works on m_current, so that is set first. The bar gets its size while hidden
        // and appears in its final place.
        m_current = bar;
        PlaceBar();
        m_current->ShowWindow(SW_SHOWNORMAL);
    }
    if (SwitchSeam())
        SwitchSeam()(n);
    for (int i = 0; i < 5; ++i)
        m_buttons[static_cast<size_t>(i)].SetHighlight(i == n ? TRUE : FALSE);
    // m_pages is not owned. It is only compared, not followed, until the application's panel table
    // confirms that it is the current page host.
    if (m_pages != nullptr && GetAppContext()->GetPanel(PANEL_MGR) == m_pages)
        m_pages->ShowPage(kPages[n]);
    // A collapsed strip hides the bar just chosen: the toggle asks to be
    // pressed, except for the import bar.
    m_buttons[6].SetBlink(m_height < kCollapseBelow && command != kImportBarCmd ? TRUE : FALSE);
}

void CBarMgr::PlaceBar() {
    if (m_current == nullptr || !m_frame->GetSafeHwnd())
        return;
    RECT r{};
    m_frame->GetWindowRect(&r);
    ScreenToClient(&r);
    // One pixel in on each side keeps the frame's line uncovered: a frame from (2, 60) to (802,
    // 200) gives a bar at (3, 61), 798 by 138.
    InflateRect(&r, -1, -1);
    m_current->MoveWindow(r.left, r.top, std::max<int>(0, r.right - r.left),
                          std::max<int>(0, r.bottom - r.top));
}

void CBarMgr::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (!m_size.GetSafeHwnd())
        return;
    // The first pass measures the five bar buttons, the second sets them side by side around the
    // middle. Five buttons of 80 in a width of 1000 sum to 400 and start at 300.
    int sum = 0, tallest = 0;
    for (int i = 0; i < 5; ++i) {
        RECT r{};
        m_buttons[static_cast<size_t>(i)].GetClientRect(&r);
        sum += r.right;
        tallest = std::max<int>(tallest, r.bottom);
    }
    int x = (cx - sum) / 2;
    for (int i = 0; i < 5; ++i) {
        RECT r{};
        CCtrlBtnHover& b = m_buttons[static_cast<size_t>(i)];
        b.GetClientRect(&r);
        b.MoveWindow(x, 10, r.right, r.bottom);
        x += r.right;
    }
    RECT r{};
    m_buttons[5].GetClientRect(&r);
    m_buttons[5].MoveWindow(cx - r.right - 4, 10, r.right, r.bottom);
    m_buttons[6].GetClientRect(&r);
    m_buttons[6].MoveWindow(2, tallest + 5, r.right, r.bottom);
    // The frame starts at tallest + 20 and ends at cy - 32, exactly where the gauge begins; the
    // gauge's 30 pixels leave 2 below it.
    m_frame->MoveWindow(2, tallest + 20, std::max(0, cx - 4), std::max(0, cy - tallest - 52));
    m_size.MoveWindow(2, cy - 32, std::max(0, cx - 4), 30);
    PlaceBar();
}

// In a parent 700 high, h = 270 gives the page host the top 430 pixels and puts the strip at 430.
// Without a parent or page host m_height keeps its old value.
void CBarMgr::SetHeight(int h) {
    CWnd* parent = GetParent();
    if (parent == nullptr || m_pages == nullptr)
        return;
    m_height = h;
    RECT client{};
    parent->GetClientRect(&client);
    const int w = client.right, total = client.bottom;
    m_pages->SetWindowPos(nullptr, 0, 0, w, std::max(0, total - h), SWP_NOZORDER);
    SetWindowPos(nullptr, 0, total - h, w, h, SWP_NOZORDER);
}

void CBarMgr::SetToggleLook(BOOL expanded) {
    CCtrlBtnHover& b = m_buttons[6];
    b.LoadStrip(expanded ? kButtons[6].bitmap : kBitmapCollapsed);
    b.SetWindowText(Text(expanded ? kButtons[6].text : kTextCollapsed).c_str());
    b.Invalidate(TRUE);
}

// kCollapseBelow is one more than kCollapsedHeight, so a strip at 73 counts as collapsed and one
// at 74 or more as expanded.
void CBarMgr::OnToggleHeight() {
    if (m_height < kCollapseBelow) {
        SetHeight(kExpandedHeight);
        SetToggleLook(TRUE);
        m_buttons[6].SetBlink(FALSE);
    } else {
        SetHeight(kCollapsedHeight);
        SetToggleLook(FALSE);
    }
}

void CBarMgr::OnPreview() {
    if (Preview())
        Preview()();
}

BOOL CBarMgr::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Menu commands carry 0 in the high word too, so they work like clicks. Other button notices,
    // such as focus changes, go on to the base class.
    if (HIWORD(wParam) == 0 || HIWORD(wParam) == BN_CLICKED) {
        if (id >= kImportBarCmd && id <= kBurnBarCmd) {
            ShowBar(id);
            return TRUE;
        }
        if (id == kPreviewCmd) {
            OnPreview();
            return TRUE;
        }
        if (id == kToggleCmd) {
            OnToggleHeight();
            return TRUE;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CBarMgr::OnEraseBkgnd(HDC dc) {
    RECT r{};
    GetClientRect(&r);
    // White in a light theme; the bars follow the theme too.
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    return TRUE;
}
