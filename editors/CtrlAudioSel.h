#pragma once

// One row to pick, hear and trim a sound track: caption, play button, the
// track's path, browse and clear buttons, a menu button with the trim
// commands, and the play length (with a note when trimmed). It edits the
// track in place and posts its change message to the owner (else the
// parent) after every change. Pages may derive from it and replace the
// virtual operations.

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlEdit.h"
#include "controls/CtrlLabel.h"
#include "editors/CtrlAudioBtn.h"
#include "platform/ui/Wnd.h"

class CMusicFile;

class CCtrlAudioSel : public CWnd, public ICtrlBtnMenuModify {
public:
    static constexpr UINT kCaptionId = 4096, kInfoId = 4097, kPathId = 4098, kPlayId = 4099,
                          kBrowseId = 4100, kClearId = 4101, kMenuId = 4102;
    // Commands of the menu button.
    static constexpr UINT kCutSilence = 32821, kTrimDialog = 32822, kSilenceLevel = 32976;

    CCtrlAudioSel();
    ~CCtrlAudioSel() override;

    BOOL Create(CWnd* parent, const RECT& rect, UINT id, DWORD style, UINT changeMsg);
    // Remembers the track (not owned) and gives it to the play button; the
    // owner calls Refresh next.
    void SetMusicFile(CMusicFile* track);
    CMusicFile* GetMusicFile() const { return m_track; }
    void NotifyOwner();

    virtual void Refresh();
    // The path shown as the file of track (the shown track for null), with
    // range, fades and flags reset.
    virtual void CommitPath(CMusicFile* track);
    virtual void Browse();
    virtual void Clear();

    void ModifyMenu(UINT menuId, CMenu* popup) override;

    CCtrlAudioBtn& GetPlayButton() { return m_play; }
    CCtrlEdit& GetPathField() { return m_path; }
    CCtrlLabel& GetInfoLabel() { return m_info; }
    const std::string& GetInfoText() const { return m_infoText; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnEnable(BOOL enable) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void CutSilence();
    void TrimDialog();
    void SilenceLevel();
    // A track with a path whose file opened.
    bool IsUsable() const;

    CMusicFile* m_track = nullptr;
    UINT m_menuResource = 149;  // a subclass may set another before creation
    CCtrlLabel m_caption;
    CCtrlLabel m_info;
    CCtrlBtnMac m_browse;
    CCtrlBtnMac m_clear;
    CCtrlBtnMenu m_menu;
    CCtrlAudioBtn m_play;
    CCtrlEdit m_path;
    UINT m_changeMsg = 0;

private:
    HICON m_clearIcon = nullptr;
    std::string m_infoText;
};
