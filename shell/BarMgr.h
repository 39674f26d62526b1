#pragma once

// The strip under the page host: the five side bars, one shown at a time in
// a grey frame, a row of buttons that switches them (and the page above
// with them), the project preview, a button that collapses the strip to its
// buttons, and the disc-capacity gauge along the bottom edge.

#include <array>
#include <functional>
#include <memory>

#include "controls/CtrlBtnHover.h"
#include "platform/ui/Wnd.h"
#include "shell/BarBurn.h"
#include "shell/BarImport.h"
#include "shell/BarMenu.h"
#include "shell/BarMusic.h"
#include "shell/BarEffects.h"
#include "shell/BarSize.h"

class CObject;
class CPanelMgr;
class CStatic;

class CBarMgr : public CWnd {
public:
    enum : UINT {
        kId = 2458,
        kFrameId = 4160,
        kImportBarCmd = 4176,
        kMusicBarCmd = 4177,
        kEffectsBarCmd = 4178,
        kMenuBarCmd = 4179,
        kBurnBarCmd = 4180,
        kPreviewCmd = 4181,
        kToggleCmd = 4182,
        kMusicBarId = 4162,
        kMenuBarId = 4164,
    };
    static constexpr int kExpandedHeight = 270, kCollapsedHeight = 73, kCollapseBelow = 74;

    // The project preview; the dialog lives above the shell.
    using PreviewHook = std::function<void()>;
    static void SetPreviewHook(PreviewHook hook);
    // Tests: runs with the bar's number once the new bar is in place, and
    // may throw to stand for a bar that fails to show.
    static void SetSwitchSeam(std::function<void(int)> seam);

    CBarMgr();
    ~CBarMgr() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id = kId);
    // Not owned; its pages follow the bar shown.
    void SetPageHost(CPanelMgr* pages) { m_pages = pages; }
    int GetHeight() const { return m_height; }
    // To the music, effects, disc-menu and burn bars, then the gauge.
    void OnUpdate(LPARAM hint, CObject* sender);
    void UpdatePages(LPARAM hint, CObject* sender);
    // Lays out the page host and this strip for a strip of height h.
    void SetHeight(int h);

    // The shell's small file icons, for the import bar's browser.
    void AttachImageList(HIMAGELIST images);

    CBarImport& GetImportBar() { return m_import; }
    CBarMusic& GetMusicBar() { return m_music; }
    CBarBurn& GetBurnBar() { return m_burn; }
    CBarEffects& GetEffectsBar() { return m_effects; }
    CBarMenu& GetMenuBar() { return m_menuBar; }
    CBarSize& GetGauge() { return m_size; }
    // The bar shown: the import bar from creation on.
    CWnd* GetCurrentBar() const { return m_current; }
    // Bar n of the commands' order (0 import .. 4 burn); null when not built.
    CWnd* GetBar(int n) const;
    CCtrlBtnHover& GetButton(int n) { return m_buttons[static_cast<size_t>(n)]; }
    BOOL IsBurnBarShown() const { return m_current == &m_burn; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(HDC dc) override;

private:
    void ShowBar(UINT command);
    void PlaceBar();
    void OnToggleHeight();
    void OnPreview();
    void SetToggleLook(BOOL expanded);

    // Kept behind a pointer: the static's style names clash with the model's.
    std::unique_ptr<CStatic> m_frame;
    CBarImport m_import;
    CBarMusic m_music;
    CBarEffects m_effects;
    CBarMenu m_menuBar;
    CBarBurn m_burn;
    CBarSize m_size;
    std::array<CCtrlBtnHover, 7> m_buttons;
    CPanelMgr* m_pages = nullptr;
    CWnd* m_current = nullptr;
    int m_height = kExpandedHeight;
};
