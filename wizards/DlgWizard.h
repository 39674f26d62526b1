#pragma once

// The base of every multi-page dialog: a property sheet always in wizard
// mode, white (the window colour), with the program's own buttons, Back, Next and Finish kept
// in step with the page shown, optionally shrunk to a size the derived
// wizard asks for. Its pages show the wizard's data in their controls
// (LoadPage) and take the controls' values back (SavePage).

#include "controls/CtrlBtnMac.h"
#include "platform/ui/PropertySheet.h"

// Posted to the sheet: place the active page on the stored page rectangle.
constexpr UINT WM_WIZARD_PLACE_PAGE = WM_USER + 400;

class CDlgWizard : public CPropertySheet {
public:
    CDlgWizard(const char* caption, CWnd* parent = nullptr, UINT firstPage = 0);
    ~CDlgWizard() override;

    // The wanted outer size in pixels (0: as computed); only ever makes the
    // sheet smaller. Before the window is made.
    void SetWizardSize(int width, int height);
    RECT GetPageRect() const { return m_pageRect; }
    CCtrlBtnMac& GetBackButton() { return m_back; }
    CCtrlBtnMac& GetNextButton() { return m_next; }
    CCtrlBtnMac& GetFinishButton() { return m_finish; }
    CCtrlBtnMac& GetCancelButton() { return m_cancel; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    int OnCreate() override;
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;

private:
    void Shrink();
    void PlaceActivePage();

    CCtrlBtnMac m_back, m_next, m_finish, m_cancel;
    int m_wantedWidth = 0, m_wantedHeight = 0;
    RECT m_pageRect{0, 0, 0, 0};
};

class CDlgWizardPage : public CPropertyPage {
public:
    static constexpr UINT kEmptyFrame = 103;

    CDlgWizardPage();
    ~CDlgWizardPage() override;

    // Show the wizard's current data in the page's controls.
    virtual void LoadPage() = 0;
    // Take the controls' values back into the data.
    virtual void SavePage() = 0;

    BOOL OnSetActive() override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnEraseBkgnd(HDC dc) override;
};
