#pragma once

// The strip under the page host until the bar manager is built: the
// disc-capacity gauge along its bottom edge, and the burn bar (or the music
// bar) above it while it is chosen. The bar manager takes its place, its commands
// (4176 to 4180) and its heights.

#include "platform/ui/Wnd.h"
#include "shell/BarBurn.h"
#include "shell/BarMusic.h"
#include "shell/BarSize.h"

class CObject;
class CPanelMgr;

class CBarPlace : public CWnd {
public:
    enum : UINT { kImportBarCmd = 4176, kMusicBarCmd = 4177, kBurnBarCmd = 4180 };
    // The bar manager's expanded height; with no bar shown, the gauge's.
    static constexpr int kExpandedHeight = 270;
    static constexpr int kGaugeHeight = 34;

    CBarPlace();
    ~CBarPlace() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    // Not owned; its pages follow the bar shown.
    void SetPageHost(CPanelMgr* pages) { m_pages = pages; }
    int GetHeight() const;
    // The bars after the pages: burn bar, then gauge.
    void OnUpdate(LPARAM hint, CObject* sender);

    CBarBurn& GetBurnBar() { return m_burn; }
    CBarMusic& GetMusicBar() { return m_music; }
    BOOL IsMusicBarShown() const { return m_musicShown; }
    CBarSize& GetGauge() { return m_size; }
    BOOL IsBurnBarShown() const { return m_burnShown; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(HDC dc) override;

private:
    // Commands 4176 to 4180: the page of the bar; only the burn bar exists.
    void ShowBar(UINT command);
    void Place();

    CBarBurn m_burn;
    CBarMusic m_music;
    CBarSize m_size;
    CPanelMgr* m_pages = nullptr;
    BOOL m_burnShown = FALSE;
    BOOL m_musicShown = FALSE;
};
