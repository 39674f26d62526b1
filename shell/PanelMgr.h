#pragma once

// The upper part of the main view: the overview panel on the left and one of
// the pages on the right (0 the album page, 2 the disc-menu page, 3 the burn
// page). Document updates pass through it to the overview and every page.
// The disc-menu page is an empty place until its panel is built.

#include "controls/CtrlSplitter.h"
#include "platform/ui/Wnd.h"
#include "shell/PanelBurn.h"
#include "shell/PanelMain.h"
#include "shell/PanelOvervw.h"

class CObject;

class CPanelMgr : public CWnd {
public:
    enum : UINT {
        kSplitterId = 4096,
        kOverviewId = 4128,
        kMainId = 4129,
        kMenuId = 4130,
        kBurnId = 4132,
    };
    static constexpr int kOverviewWidth = 200;

    CPanelMgr();
    ~CPanelMgr() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    void OnUpdate(LPARAM hint, CObject* sender);
    void ShowPage(int page);

    CPanelMain& GetMainPage() { return m_main; }
    CPanelOvervw& GetOverview() { return m_overview; }
    CPanelBurn& GetBurnPage() { return m_burn; }
    CWnd* GetCurrentPage() const { return m_current; }
    CWnd* GetPage(int page);
    CCtrlSplitter& GetSplitter() { return m_splitter; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    // A place that stays empty until its panel is built.
    class CPlace : public CWnd {
    protected:
        BOOL OnEraseBkgnd(HDC dc) override;
    };
    CCtrlSplitter m_splitter;
    CPanelOvervw m_overview;
    CPanelMain m_main;
    CPlace m_menu;
    CPanelBurn m_burn;
    CWnd* m_current = nullptr;
};
