#pragma once

// The tabbed page container: one page at a time in a white rounded frame
// with a bottom tab strip under it. Pages say their caption and whether
// they belong in the panel now; UpdatePages hides and shows whole pages.
// Page indexes are fixed from insertion; tab indexes count shown pages.

#include <string>
#include <vector>

#include "controls/CtrlTabBtm.h"

constexpr UINT TCN_SELCHANGE = UINT(-551);

class CCtrlTabPanelPg : public CWnd {
public:
    BOOL Create(CWnd* panel, const RECT& rect, UINT id, DWORD style);
    virtual std::string GetTitle() { return std::string(); }
    virtual BOOL IsPageVisible() { return TRUE; }
    // A property page, named by its title.
    long GetAccessibleRole(long element) override;
    std::string GetAccessibleName(long element) override;
};

class CCtrlTabPanel : public CWnd {
public:
    BOOL Create(DWORD stripStyle, const RECT& rect, CWnd* parent, DWORD style, UINT id);
    int AddPage(int tab, CCtrlTabPanelPg* page);
    int InsertPage(int tab, const std::string& caption, CWnd* page);
    int GetCurPage() const;
    int GetTabCount() const { return m_strip.GetTabCount(); }
    void SetCurPage(int page);
    // Out-of-range page indexes throw std::out_of_range.
    CWnd* GetPageWnd(int page) const;
    CCtrlTabPanelPg* GetPage(int page) const;
    void HidePage(int page, BOOL hide);
    virtual void UpdatePages();
    int TabToPage(int n) const;
    int PageToTab(int page) const;
    void ShowTabPage(int tab);
    CCtrlTabBtm& GetStrip() { return m_strip; }

protected:
    int OnCreate() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSysColorChange() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void CheckPage(int page) const;
    CCtrlTabBtm m_strip;
    DWORD m_stripStyle = 0;
    int m_count = 0;
    std::vector<CWnd*> m_hidden;
    std::vector<std::string> m_captions;
};
