#pragma once

// CPropertySheet and CPropertyPage in wizard mode, as MFC's over the
// Win32 property sheet: pages shown one at a time in the page area above
// a row of buttons with the standard ids (Back, Next, Finish, Cancel).
// The pages are child dialogs, made from their frames when first shown.
//
// Size: the page area is the largest page frame, at least the default
// page size (pages lay out their controls in code, so an empty frame says
// little); the buttons stand under it.
//
// Buttons: a derived sheet may make its own buttons with the standard ids
// in WM_CREATE; the sheet makes plain buttons for those missing, then lays
// them all out in WM_INITDIALOG.
//
// PSM_SETWIZBUTTONS (lParam PSWIZB_...): Back enabled by PSWIZB_BACK;
// with PSWIZB_FINISH or PSWIZB_DISABLEDFINISH, Finish (enabled or not) in
// place of Next, else Next enabled by PSWIZB_NEXT. Back and Next move to
// the page before and after when the page's OnWizardBack/OnWizardNext
// answers 0 (-1 stays); Finish ends the sheet with ID_WIZFINISH when
// OnWizardFinish agrees; Cancel ends it with IDCANCEL.

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

constexpr DWORD PSH_WIZARD = 0x20;
constexpr UINT PSM_SETCURSEL = WM_USER + 101, PSM_SETWIZBUTTONS = WM_USER + 112,
               PSM_GETTABCONTROL = WM_USER + 116;
constexpr LPARAM PSWIZB_BACK = 0x1, PSWIZB_NEXT = 0x2, PSWIZB_FINISH = 0x4,
                 PSWIZB_DISABLEDFINISH = 0x8;
constexpr UINT ID_APPLY_NOW = 12321, ID_WIZBACK = 12323, ID_WIZNEXT = 12324, ID_WIZFINISH = 12325;

struct PROPSHEETHEADER {
    DWORD dwFlags = 0;
};

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT templateId, UINT captionId = 0);
    ~CPropertyPage() override;

    // Becoming the shown page; FALSE refuses it.
    virtual BOOL OnSetActive();
    // Leaving it; FALSE keeps it.
    virtual BOOL OnKillActive();
    // 0 goes on to the page before (after); -1 stays.
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    // TRUE ends the sheet.
    virtual BOOL OnWizardFinish();

    CPropertySheet* GetSheet() const { return m_sheet; }
    UINT GetTemplateId() const { return m_pageTemplate; }

private:
    friend class CPropertySheet;
    UINT m_pageTemplate;
    CPropertySheet* m_sheet = nullptr;
};

class CPropertySheet : public CDialog {
public:
    // The default page area in pixels.
    static constexpr int kPageWidth = 760, kPageHeight = 560;

    explicit CPropertySheet(const char* caption, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return int(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetActiveIndex() const { return m_active; }
    CPropertyPage* GetActivePage() const { return GetPage(m_active); }
    // Shows the page; FALSE when it cannot be left or refuses to come.
    BOOL SetActivePage(int index);
    void SetWizardButtons(DWORD flags);
    void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
    const std::string& GetCaption() const { return m_caption; }
    // The tab control; a wizard has none.
    CWnd* GetTabControl() const { return nullptr; }

    INT_PTR DoModal() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    PROPSHEETHEADER m_psh;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;
    // The page area in client coordinates.
    RECT GetPageArea() const { return m_pageArea; }
    // The standard buttons' texts, for the buttons the sheet makes itself.
    static const char* ButtonText(UINT id);

private:
    bool MakePageWindow(CPropertyPage* page);

    std::string m_caption;
    CWnd* m_sheetParent;
    std::vector<CPropertyPage*> m_pages;  // not owned
    std::vector<std::unique_ptr<CWnd>> m_ownButtons;
    int m_active = -1;
    UINT m_startPage;
    RECT m_pageArea{};
};
