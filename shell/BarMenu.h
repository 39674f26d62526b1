#pragma once

// The disc-menu bar: where the current page of the disc menu gets its
// background (a template picture, or a picture or clip of the user's, and
// the part of the clip that plays), its button layout, its play length and
// its music. Every change goes into the page and, while the menu keeps its
// pages alike, into every other page; the document records it for undo and
// the other windows hear of it.

#include <memory>
#include <string>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlEdit.h"
#include "controls/CtrlEditTime.h"
#include "controls/CtrlPanel.h"
#include "platform/gdi/ImageList.h"
#include "platform/mfc/Object.h"

class CCtrlLabel;
class CCtrlPicList;
class CExtThumbCache;
class CMusicFile;
class CProject;
class CProjMenu;
class CProjMenuPage;

class CBarMenu : public CCtrlPanel, public ICtrlBtnMenuModify {
public:
    enum : UINT {
        kId = 4164,
        kListId = 4096,
        kLayoutLabelId = 4097,
        kLayoutId = 4098,
        kApplyId = 4099,
        kLengthLabelId = 4100,
        kLengthId = 4101,
        kLengthMenuId = 4103,
        kBackgroundLabelId = 4104,
        kBackgroundId = 4105,
        kBrowseId = 4106,
        kTemplateId = 4107,
        kVideoMenuId = 4108,
        kMusicId = 4109,
    };
    static constexpr UINT kLengthMenu = 238, kVideoMenu = 239;
    static constexpr UINT kLengthFromVideo = 33083, kLengthFromMusic = 33084, kFitVideo = 33088,
                          kTrimVideo = 33090;
    static constexpr LPARAM kHintMenuChanged = 0x2105, kHintMenuLength = 0x2106;
    // A clip's own sound is taken for at most this long a page.
    static constexpr double kSoundPageLength = 20.0;
    static constexpr const char* kVideoExtensions = "mpg;mpeg;avi;mov;mp4;m4v;3gp";

    // The page's music selector; it knows when the track is the background
    // clip's own sound.
    class XCtrlAudioSel;

    CBarMenu();
    ~CBarMenu() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id = kId);
    // Every document update: the bar shows the current page again.
    void OnUpdate(LPARAM hint, CObject* sender);
    void ModifyMenu(UINT menuId, CMenu* popup) override;

    // The user's actions, as the controls and menus reach them.
    void UseTemplateBackground(int n);
    void BrowseBackground();
    // The picture or clip the user chose as the background.
    void SetBackgroundFile(const std::string& path);
    void ApplySelectedLayout();
    void LengthFromVideo();
    void LengthFromMusic();
    void LengthCommitted();
    void FitVideoToMusic();
    void TrimVideo();
    void MusicChanged();

    CProjMenu* GetMenu() const { return m_menu; }
    CProjMenuPage* GetCurrentPage() const;
    CCtrlPicList& GetBackgroundList() { return *m_list; }
    CCtrlComboBox& GetLayoutCombo() { return m_layout; }
    CCtrlEditTime& GetLengthEdit() { return m_length; }
    CCtrlEdit& GetBackgroundEdit() { return m_background; }
    CCtrlBtnMac& GetTemplateButton() { return m_template; }
    CCtrlBtnMenu& GetVideoMenuButton() { return m_videoMenu; }
    CCtrlBtnMenu& GetLengthMenuButton() { return m_lengthMenu; }
    CWnd& GetMusicSelector();
    // The page's music is the background clip's own sound.
    BOOL IsMusicBackgroundSound() const;
    HIMAGELIST GetLayoutImages() const { return m_layoutImages; }

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
    BOOL OnEraseBkgnd(HDC dc) override;

private:
    void FillBackgrounds();
    void FillLayouts();
    void Refresh();
    void ShowBackground(CProjMenuPage* page);
    // Copies the page to its siblings when the menu keeps them alike, lets
    // the document record the change, then broadcasts the hint.
    void Notify(LPARAM hint, BOOL relayout = FALSE);
    BOOL IsTemplateBackground(const std::string& path) const;
    // Template background n of the list; empty outside it.
    std::string TemplatePath(int n) const;
    int Ask(unsigned text, unsigned caption);
    static CProjMenu* MenuOf(CProject* project);
    // The thirteen children in creation order; null past them.
    CWnd* Child(int n);
    // Gives the selector the page's track (or none) and refreshes it.
    void ShowMusic(CMusicFile* track);
    // A track with a file that opened.
    BOOL IsMusicValid() const;
    // The current page's background file and its range; FALSE without a page.
    BOOL GetPageBackground(std::string* path, double* start, double* length) const;
    // The trim dialog over the clip; FALSE when it was cancelled.
    BOOL RunTrimDialog(const std::string& file, double* start, double* length);

    CProjMenu* m_menu = nullptr;  // the project's; not owned
    std::unique_ptr<CExtThumbCache> m_cache;
    std::unique_ptr<CCtrlPicList> m_list;
    HIMAGELIST m_layoutImages = nullptr;  // owned
    HICON m_templateIcon = nullptr;

    std::unique_ptr<CCtrlLabel> m_layoutLabel;
    CCtrlComboBox m_layout;
    CCtrlBtnMac m_apply;
    std::unique_ptr<CCtrlLabel> m_lengthLabel;
    CCtrlEditTime m_length;
    CCtrlBtnMenu m_lengthMenu;
    std::unique_ptr<CCtrlLabel> m_backgroundLabel;
    CCtrlEdit m_background;
    CCtrlBtnMac m_browse;
    CCtrlBtnMac m_template;
    CCtrlBtnMenu m_videoMenu;
    std::unique_ptr<XCtrlAudioSel> m_music;

    struct Sender : CObject {};
    Sender m_sender;  // the bar's own hint object
};
