#pragma once

// The slide properties: a wizard sheet whose Back and Next walk the slides of
// one album list instead of its pages. The main page shows the slide in a
// live preview with a play button and a timeline over a tab panel of the
// slide's properties, and copies tabs to other slides; the second page
// crops the slide's picture. Every control change is written into the slide
// at once, so closing keeps everything and there is nothing to cancel.

#include <memory>
#include <string>
#include <vector>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlSlider.h"
#include "controls/CtrlTabPanel.h"
#include "core/render/TimerRealtime.h"
#include "wizards/DlgWizard.h"

class CAlbumItem;
class CCtrlEdit;
class CCtrlLabel;
class CCtrlPicViewCrop;
class CCtrlSlidePreview;
class CDlgPicConfPage_PanZoom;
class CDlgPicConfPage_Subp;
class CDlgPicConfPage_Txt;
class CSlide;

// Posted by a page to the sheet: wParam the slide now shown, lParam the page.
constexpr UINT WM_PICCONF_SLIDE = WM_USER + 100;

// The base of every tab of the main page.
class CDlgPicConfPage_subpg : public CCtrlTabPanelPg {
public:
    CDlgPicConfPage_subpg();
    ~CDlgPicConfPage_subpg() override;

    std::string GetTitle() override;
    // The tab panel asks whether the tab belongs to the slide.
    BOOL IsPageVisible() override { return Load(); }
    // Fills the controls from the slide; 0 hides the tab for it.
    virtual BOOL Load();
    // Writes the tab's values into the slide (null: the one edited).
    virtual void Apply(CSlide* slide) = 0;
    virtual void SetSlide(CSlide* slide) { m_slide = slide; }
    virtual BOOL UsesTimelineMarks() { return FALSE; }
    virtual BOOL WantsTVSafe() { return FALSE; }
    // The slide item the tab works on; -1 none.
    virtual int GetPreviewItem() { return -1; }
    virtual void Attach(CCtrlSlidePreview* preview, CCtrlSlider* timeline, CCtrlBtnMac* play,
                        CCtrlEdit* pathEdit);

    CSlide* GetSlide() const { return m_slide; }
    // The slide's main item, or null.
    CAlbumItem* GetItem() const;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    // The target of Apply: the given slide, else the one edited.
    CSlide* Target(CSlide* slide) const { return slide != nullptr ? slide : m_slide; }

    CSlide* m_slide = nullptr;
    // An optional page that fills the tab; owned by the derived tab.
    CCtrlTabPanelPg* m_child = nullptr;
    CCtrlSlidePreview* m_preview = nullptr;
    CCtrlSlider* m_timeline = nullptr;
    CCtrlBtnMac* m_play = nullptr;
    CCtrlEdit* m_pathEdit = nullptr;
};

class CDlgPicConfPageBase : public CDlgWizardPage {
public:
    virtual void SetSlide(CSlide* slide) { m_slide = slide; }
    CSlide* GetSlide() const { return m_slide; }

    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
    // Back and Next as the slide's neighbours allow, and the sheet told
    // which slide shows.
    void UpdateNavigation();

protected:
    LRESULT Step(CSlide* to);

    CSlide* m_slide = nullptr;
};

class CDlgPicConfPage : public CDlgPicConfPageBase, public ITimerNotify {
public:
    static constexpr UINT kTimelineId = 4097, kPlayId = 4098, kApplyToId = 4099;
    static constexpr UINT kApplyMenu = 147;
    static constexpr UINT kFirstTabId = 8192;
    // Apply-to commands: the current tab or all of them, to the selected
    // slides, the album list, or the whole project.
    enum : UINT {
        ID_APPLY_ALL_PROJECT = 32823,
        ID_APPLY_ALL_SELECTED = 32824,
        ID_APPLY_ALL_ALBUM = 32825,
        ID_APPLY_TAB_PROJECT = 32826,
        ID_APPLY_TAB_SELECTED = 32827,
        ID_APPLY_TAB_ALBUM = 32828,
    };
    enum Messages : UINT {
        WM_TL_MOVING = WM_USER + 100,
        WM_TL_MOVED = WM_USER + 101,
        WM_TL_SELECTED = WM_USER + 102,
        WM_PREVIEW_STATE = WM_USER + 103,
        WM_PREVIEW_DRAG = WM_USER + 104,
        WM_CLOCK_FRAME = WM_USER + 105,
    };

    // The timeline: a slider that shades the slide's picture time.
    class CCtrlTL : public CCtrlSlider {
    public:
        void SetBand(double start, double length) {
            m_bandStart = start;
            m_bandLength = length;
        }
        double GetBandStart() const { return m_bandStart; }
        double GetBandLength() const { return m_bandLength; }
        void ShowBand(BOOL show) { m_bandVisible = show; }

    protected:
        void DrawBackground(HDC dc) override;

    private:
        double m_bandStart = 0.0, m_bandLength = 1.0;
        BOOL m_bandVisible = TRUE;
    };

    CDlgPicConfPage();
    ~CDlgPicConfPage() override;

    void LoadPage() override;
    void SavePage() override;
    void SetSlide(CSlide* slide) override;
    virtual void CreatePages();
    virtual void DeletePages();
    virtual void OnPageShown(CDlgPicConfPage_subpg* page);
    virtual void ReloadPreview();

    void SetPathEdit(CCtrlEdit* edit) { m_pathEdit = edit; }
    CCtrlSlidePreview& GetPreview() { return *m_preview; }
    CCtrlTL& GetTimeline() { return m_timeline; }
    CCtrlBtnMac& GetPlayButton() { return m_playButton; }
    CCtrlBtnMenu& GetApplyToButton() { return m_applyTo; }
    CCtrlTabPanel& GetTabPanel() { return m_tabs; }
    const std::vector<std::unique_ptr<CDlgPicConfPage_subpg>>& GetPages() const { return m_pages; }
    // The tab shown, or null.
    CDlgPicConfPage_subpg* GetCurrentTab() const;
    BOOL IsPlaying() const { return m_playing; }
    int GetMouseEditMode() const { return m_mouseMode; }
    // The tab selected when the dialog last closed; -1 before the first.
    static int& RememberedTab();

    // The preview's packed drag step (its own pixels) as fractions of its size.
    static void DragFractions(LPARAM step, SIZE size, double* dx, double* dy);

    void ApplyToSlides(bool allTabs, int scope);  // scope: 0 selected, 1 album list, 2 project
    // The tab after (before) the one shown, wrapping; for Ctrl+Tab and
    // Ctrl+Page Down (Ctrl+Shift+Tab, Ctrl+Page Up).
    void StepTab(bool back);
    void SetPlaying(BOOL playing);
    void OnTabChanged(bool initial);

    // The audio clock's thread.
    BOOL OnFinished() override { return TRUE; }
    BOOL OnFrame(int position, int count) override;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void OnPlay();
    void OnTimelineScroll(int code);
    void SelectMarkUnderThumb();
    // A timeline mark moving, dropped or clicked: key frame n of the
    // pan-and-zoom tab.
    void OnTimelineMark(UINT msg, int n, int pos);

    std::unique_ptr<CCtrlSlidePreview> m_preview;
    CCtrlTL m_timeline;
    CCtrlBtnMac m_playButton;
    HICON m_playIcon = nullptr, m_stopIcon = nullptr;
    BOOL m_playing = FALSE;
    CCtrlEdit* m_pathEdit = nullptr;
    std::vector<std::unique_ptr<CDlgPicConfPage_subpg>> m_pages;
    CCtrlTabPanel m_tabs;
    CCtrlBtnMenu m_applyTo;
    // Tabs the page talks to directly; null while they are not part of it.
    CDlgPicConfPage_PanZoom* m_panZoomPage = nullptr;
    CDlgPicConfPage_Txt* m_captionsPage = nullptr;
    CDlgPicConfPage_Subp* m_subtitlePage = nullptr;
    int m_mouseMode = 0;
};

class CDlgPicConfCrop : public CDlgPicConfPageBase {
public:
    static constexpr UINT kDoneId = 4096, kResetId = 4097, kViewId = 4098, kAspectId = 4099;

    CDlgPicConfCrop();
    ~CDlgPicConfCrop() override;

    void LoadPage() override;
    void SavePage() override;
    void SetSlide(CSlide* slide) override;
    virtual CAlbumItem* GetItem();
    virtual int GetReturnPage() { return 0; }
    virtual void OnReset();

    void SetPreview(CCtrlSlidePreview* preview) { m_preview = preview; }
    CCtrlPicViewCrop& GetView() { return *m_view; }
    CCtrlCheckBoxMac& GetAspectBox() { return m_aspect; }
    CCtrlBtnMac& GetDoneButton() { return m_done; }
    CCtrlBtnMac& GetResetButton() { return m_reset; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    std::unique_ptr<CCtrlPicViewCrop> m_view;
    CCtrlBtnMac m_done, m_reset;
    CCtrlCheckBoxMac m_aspect;
    CCtrlSlidePreview* m_preview = nullptr;
};

class CDlgPicConf : public CDlgWizard {
public:
    static constexpr UINT kLabelId = 4096, kPathId = 4097;

    explicit CDlgPicConf(CWnd* parent);
    ~CDlgPicConf() override;

    virtual void SetSlide(CSlide* slide);

    CDlgPicConfPage& GetMainPage() { return m_main; }
    CDlgPicConfCrop& GetCropPage() { return m_crop; }
    CCtrlLabel& GetLabel() { return *m_label; }
    CCtrlEdit& GetPathEdit() { return *m_path; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    int OnCreate() override;
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;

    void OnSlideShown(CSlide* slide, CDlgPicConfPageBase* from);
    void LayoutLabel();

    CDlgPicConfPage m_main;
    CDlgPicConfCrop m_crop;
    std::unique_ptr<CCtrlLabel> m_label;
    std::unique_ptr<CCtrlEdit> m_path;
};
