#pragma once

// CCtrlChevBar: a band bar whose tool-bar bands show a chevron when they
// are too narrow for all their buttons. The chevron opens CCtrlChevDrop, a
// small pop-up with a flat tool bar of exactly the buttons the band hides;
// a button pressed there acts as if pressed on the real tool bar, its
// command going to the bar's parent.

#include <memory>

#include "platform/gdi/ImageList.h"
#include "platform/ui/ReBar.h"
#include "platform/ui/ToolBar.h"

class CCtrlChevDrop : public CWnd {
public:
    static constexpr UINT kToolBarId = 0xE8A0;

    CCtrlChevDrop();
    ~CCtrlChevDrop() override;

    // The pop-up window, hidden, owned by bar; nothing when it exists.
    BOOL CreateDrop(CWnd* bar);
    // Fills the inner tool bar with the buttons of source not wholly inside
    // visible (source's client coordinates) and shows it at the screen point
    // at, kept on the screen. 1 when it opened, 0 when no button is hidden.
    int ShowDrop(CWnd* owner, CToolBar* source, const RECT& visible, POINT at);
    CToolBarCtrl* GetToolBar() const { return m_bar.get(); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void PostNcDestroy() override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

private:
    void Collapse();
    void FreeBar();

    std::unique_ptr<CToolBarCtrl> m_bar;
    HIMAGELIST m_images = nullptr;  // a copy of the source's, owned
    HWND m_owner = nullptr;
};

class CCtrlChevBar : public CReBar {
public:
    CCtrlChevBar();
    ~CCtrlChevBar() override;

    // A band holding child; a tool bar with an id other than -1 gets a
    // chevron. idealSize null: the tool bar's buttons' size, 10 taller.
    // Non-zero on success.
    BOOL AddBand(CWnd* child, int id, const char* text, UINT style, const SIZE* idealSize);
    CCtrlChevDrop* GetDrop() const { return m_drop.get(); }

protected:
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void OnChevronPushed(const NMREBARCHEVRON& nm);
    std::unique_ptr<CCtrlChevDrop> m_drop;
};
