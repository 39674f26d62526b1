#pragma once

// The burn bar: where the road from project to disc starts. A mode list
// chooses between building the disc files, building and burning, or burning
// what an earlier build left in the output folder; a box throws the render
// cache away first; the output folder is shown and chosen here. Start runs
// the checks, makes the job list (the disc build, then the burn job) and
// runs it in the progress dialog. The burn page beside it holds the TV
// system, disc type, recorder and test write.

#include <memory>
#include <string>
#include <vector>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlPanel.h"
#include "platform/mfc/CmdTarget.h"
#include "platform/ui/Edit.h"
#include "services/AsyncThread.h"
#include "shell/BarBurnChecks.h"

class CBurnInfo;
class CPanelBurn;
class CProject;
// Its names clash with the model's styled text.
class CCtrlLabel;

class CBarBurn : public CCtrlPanel, public CCmdTarget, private ICtrlBtnMenuModify {
public:
    enum : UINT {
        kId = 4165,
        kModeId = 4224,
        kRebuildId = 4225,
        kStartId = 4226,
        kMenuButtonId = 4227,
        kLabelId = 4228,
        kFolderId = 4229,
        kBrowseId = 4230,
        kResetId = 4231,
    };
    enum : int { kBuildOnly = 0, kBuildAndBurn = 1, kBurnOnly = 2 };
    static constexpr UINT kMenu = 144;
    static constexpr UINT kRemoveCacheCmd = 33100;
    // The preferences at the output and the burner pages: kept greyed in the
    // menu until the preferences dialog exists.
    static constexpr UINT kPrefOutputCmd = 32943, kPrefBurnerCmd = 33099;

    using Jobs = std::vector<std::unique_ptr<CAsyncThread>>;

    CBarBurn();
    ~CBarBurn() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id = kId);

    // The burn-source chooser every bar's checks use; the dialog lives above
    // the shell, so the program sets it.
    static void SetSourceChooser(CBarBurnChecks::SourceChooser chooser);
    // The burn page tells the bar whether recorders exist after each fill.
    void FollowDrives(CPanelBurn& page);

    void OnUpdate(LPARAM hint, CObject* sender);
    // No recorder: only building is offered.
    void OfferBuildOnly();
    void OfferAllModes();
    // The program was started to burn a finished build.
    void SelectBurnOnly();
    int GetMode() const;

    // The checks of what the flags ask for, then the jobs in running order;
    // FALSE at the first check that fails (jobs already made stay in jobs
    // for the caller to drop) or when nothing was made.
    BOOL BuildJobList(BOOL build, BOOL burn, Jobs* jobs);
    // The jobs run modally in the progress dialog, then are deleted.
    void RunJobList(BOOL build, BOOL burn);
    void RemoveCache();

    BOOL GetRebuildFlag() const { return m_rebuild; }
    CBarBurnChecks& GetChecks() { return m_checks; }
    CCtrlComboWithDisabled& GetModeList() { return m_mode; }
    CCtrlCheckBoxMac& GetRebuildBox() { return m_rebuildBox; }
    CCtrlBtnMac& GetStartButton() { return m_start; }
    CCtrlBtnMenu& GetMenuButton() { return m_menuButton; }
    CEdit& GetFolderEdit() { return m_folder; }
    CCtrlBtnMac& GetBrowseButton() { return m_browse; }
    CCtrlBtnMac& GetResetButton() { return m_reset; }
    CWnd& GetLabel();

    BOOL OnCmdMsg(UINT id, int code, void* extra) override;

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
    BOOL OnEraseBkgnd(HDC dc) override;

private:
    // The menu button draws its caption beside its icon.
    class CBtn : public CCtrlBtnMenu {
    protected:
        void DrawItem(DRAWITEMSTRUCT* item) override;
    };

    void ModifyMenu(UINT menuId, CMenu* popup) override;
    void ApplyMode(int mode);
    void OnModeChanged();
    void OnRebuildToggled();
    void OnStart();
    void OnBrowseFolder();
    void OnResetFolder();
    void ShowOutputFolder();
    // Puts the page's drive choice back after the burn-only source choice
    // changed the disc type.
    void KeepDriveChoice(CPanelBurn& page, IBurnDrive* drive, int speed);

    CProject* Project() const;
    CBurnInfo* Burn() const;
    CPanelBurn* BurnPage() const;

    std::string m_modeTexts[3];
    BOOL m_rebuild = FALSE;  // kept while burn-only shows the box cleared
    CBarBurnChecks m_checks;

    CCtrlComboWithDisabled m_mode;
    CCtrlCheckBoxMac m_rebuildBox;
    CCtrlBtnMac m_start;
    CBtn m_menuButton;
    std::unique_ptr<CCtrlLabel> m_label;
    CEdit m_folder;
    CCtrlBtnMac m_browse;
    CCtrlBtnMac m_reset;
    HICON m_resetIcon = nullptr;
    HICON m_menuIcon = nullptr;
    struct Sender : CObject {};
    Sender m_sender;  // the bar's own hint object
};
