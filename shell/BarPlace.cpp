/*
 * Keeps a gauge and two switchable bars in one child window and turns the page host to match the
 * chosen command. A command in range goes from OnCommand to ShowBar, which sets the shown flags,
 * has the parent lay out again if the height changed, and ends in Place. GetHeight and Place both
 * read those flags, so they must be set before either is called.
 */
#include "shell/BarPlace.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/ui/SysColor.h"
#include "shell/PanelMgr.h"

CBarPlace::CBarPlace() = default;

CBarPlace::~CBarPlace() {
    m_burn.DestroyWindow();
    m_music.DestroyWindow();
    m_size.DestroyWindow();
    DestroyWindow();
}

BOOL CBarPlace::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, "BarMgr", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

int CBarPlace::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    if (!m_burn.Create(none, this) || !m_size.Create(none, this) ||
        !m_music.Create(WS_CHILD, none, this, 4162))
        return -1;
    m_size.ShowWindow(SW_SHOW);
    return 0;
}

int CBarPlace::GetHeight() const {
    return m_burnShown || m_musicShown ? kExpandedHeight : kGaugeHeight;
}

void CBarPlace::OnUpdate(LPARAM hint, CObject* sender) {
    if (m_music.GetSafeHwnd())
        m_music.OnUpdate(hint, sender);
    if (m_burn.GetSafeHwnd())
        m_burn.OnUpdate(hint, sender);
    if (m_size.GetSafeHwnd())
        m_size.OnUpdate(hint, sender);
}

void CBarPlace::ShowBar(UINT command) {
    // The index is the command less 4176, so 4176 to 4178 give page 0, 4179 gives 2 and 4180 gives
    // 3. OnCommand's range check keeps the index inside the table.
    static constexpr int kPages[] = {0, 0, 0, 2, 3};
    const BOOL burn = command == kBurnBarCmd;
    const BOOL music = command == kMusicBarCmd;
    const int before = GetHeight();
    if (music != m_musicShown) {
        m_musicShown = music;
        m_music.ShowWindow(music ? SW_SHOWNORMAL : SW_HIDE);
    }
    if (burn != m_burnShown) {
        m_burnShown = burn;
        m_burn.ShowWindow(burn ? SW_SHOWNORMAL : SW_HIDE);
    }
    // Going from no bar to the burn bar changes the height from 34 to 270 and needs the parent.
    // Going from the burn bar to the music bar stays at 270 and does not.
    if (GetHeight() != before) {
        // The view lays out the page host and this place by the new height.
        if (CWnd* view = GetParent()) {
            RECT client{};
            view->GetClientRect(&client);
            view->SendMessage(WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
        }
    }
    if (m_pages != nullptr)
        m_pages->ShowPage(kPages[command - kImportBarCmd]);
    // Needed even when the height stayed the same, since no size message then comes to position
    // the bar just shown.
    Place();
}

// At height 270 the gauge takes 238 to 268 and the bar 2 to 236. At 34 the gauge starts at 2. The
// lower limits of 0 keep a very small window from giving negative sizes.
void CBarPlace::Place() {
    RECT client{};
    GetClientRect(&client);
    const int w = client.right, h = client.bottom;
    // As the bar manager places them: the gauge along the bottom edge, the
    // bar in the frame above it.
    m_size.MoveWindow(2, std::max(0, h - 32), std::max(0, w - 4), 30);
    if (m_burnShown)
        m_burn.MoveWindow(2, 2, std::max(0, w - 4), std::max(0, h - 36));
    if (m_musicShown)
        m_music.MoveWindow(2, 2, std::max(0, w - 4), std::max(0, h - 36));
}

void CBarPlace::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (m_size.GetSafeHwnd())
        Place();
}

BOOL CBarPlace::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // A control's notification carries its window handle in lParam, so only menu-style commands
    // pass this test.
    if (id >= kImportBarCmd && id <= kBurnBarCmd && lParam == 0) {
        ShowBar(id);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CBarPlace::OnEraseBkgnd(HDC dc) {
    RECT r{};
    GetClientRect(&r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    return TRUE;
}
