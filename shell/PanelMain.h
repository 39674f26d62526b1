#pragma once

// The album page: a title with the album's slide count over the album's
// slide view, and the slide commands of the page's tool bar and of the
// slide menu. The commands whose windows live above this layer (the render
// and template wizards, the template writer) run through hooks the program
// sets; a command whose hook is not set stays disabled.

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "controls/CtrlChevBar.h"
#include "controls/CtrlToolBar.h"
#include "editors/CtrlShell.h"
#include "platform/mfc/CmdTarget.h"
#include <memory>
#include "platform/ui/Wnd.h"
#include "shell/PanelMainTL.h"
#include "shell/PanelMainThumb.h"

class CAlbum;
class CObject;
class CProjTmpl;
class CSlide;

constexpr UINT kPanelMainId = 4129;

// The page's commands.
enum : UINT {
    ID_VIEW_ICONS = 32856,
    ID_VIEW_DETAILS = 32854,
    ID_VIEW_STORYBOARD = 32857,
    ID_SLIDE_PROPERTIES = 32855,
    ID_SLIDE_DELETE = 32849,
    ID_SLIDE_INSERT_BLANK = 32846,
    ID_SLIDE_PASTE_HERE = 33098,
    ID_SLIDE_ALBUM_PICTURE = 32784,
    ID_SLIDE_SHUFFLE = 32794,
    ID_SLIDE_RANDOM_TRANSITIONS = 32874,
    ID_SLIDE_RESET_PANZOOM = 33064,
    ID_SLIDE_AUTO_PANZOOM = 32873,
    ID_SLIDE_COMPOSE = 32832,
    ID_SLIDE_RENDER_RUN = 32833,
    ID_TEMPLATE_SAVE = 33056,
    ID_TEMPLATE_APPLY = 33057,
    ID_RENDER_WIZARD = 32964,
    ID_PLUGIN_OUTPUT_FIRST = 32977,
    ID_PLUGIN_OUTPUT_LAST = 32986,
};

class CPanelMain : public CWnd, public CCmdTarget, public IShellAlbumPage {
public:
    CPanelMain();
    ~CPanelMain() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id = kPanelMainId);

    CPanelMainList* GetCurrentView() const { return m_current; }
    // The media browser adds to the view shown.
    IShellAlbumView* GetShellAlbumView() override;
    CPanelMainThumb& GetListView() { return m_list; }
    CPanelMainTL& GetStoryboard() { return m_storyboard; }
    CWnd& GetTitleLabel() { return *m_title; }
    CCtrlToolBar& GetToolBar() { return m_toolbar; }
    CCtrlChevBar& GetBandBar() { return m_bands; }
    // LVSIL_SMALL goes to the detail view's small list; other kinds as they are.
    void SetImageList(HIMAGELIST images, int kind);
    void OnUpdate(LPARAM hint, CObject* sender);

    // Renders `count` slides of the album from `first` into one video: the
    // output file when the wizard finished, else empty.
    using RenderRunHook = std::function<std::string(CAlbum* album, int first, int count)>;
    // The template wizard over an open pack: true when it finished.
    using TemplateWizardHook = std::function<bool(CProjTmpl& pack)>;
    // The template pack to apply, chosen with the filter; empty when cancelled.
    using TemplateFileHook = std::function<std::string(const std::string& filter)>;
    // Writes the slides as a template pack; false when nothing was written.
    using TemplateWriterHook = std::function<bool(const std::vector<CSlide*>& slides)>;
    // The slide properties over one slide of the view, run modally; the
    // program sets it (the dialogs sit above the shell).
    using SlidePropertiesHook = std::function<void(CWnd* owner, CSlide* slide)>;
    static void SetSlidePropertiesHook(SlidePropertiesHook hook);
    void SetRenderRunHook(RenderRunHook hook) { m_renderRun = std::move(hook); }
    void SetTemplateWizardHook(TemplateWizardHook hook) { m_templateWizard = std::move(hook); }
    void SetTemplateFileHook(TemplateFileHook hook) { m_templateFile = std::move(hook); }
    void SetTemplateWriterHook(TemplateWriterHook hook) { m_templateWriter = std::move(hook); }
    // The seconds the shuffle seeds the generator with (the clock by default).
    void SetShuffleClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }

    // The commands, as the tool bar and the menus reach them.
    void ShowSlideProperties();
    // Edits the slide in the properties, then shows what changed.
    void EditSlideProperties(CSlide* slide);
    void ShuffleSlides();
    void DeleteSlides();
    void InsertBlank();
    void PasteHere();
    void SetAlbumPicture();
    void RandomTransitions();
    void ResetPanZoom();
    void AutoPanZoom();
    void RenderRun();
    void SaveTemplate();
    void ApplyTemplate();
    void ShowIcons();
    void ShowDetails();
    void ShowStoryboard();

    BOOL OnCmdMsg(UINT id, int code, void* extra) override;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    DECLARE_COMMAND_MAP()
    void OnUpdateViewIcons(CCmdUI* ui);
    void OnUpdateViewDetails(CCmdUI* ui);
    void OnUpdateViewStoryboard(CCmdUI* ui);
    void OnUpdateNeedsHook(CCmdUI* ui);
    void OnUpdateDisabled(CCmdUI* ui);
    void OnUpdateSlideProperties(CCmdUI* ui);

    // The first selected index and the end of the run starting there; false
    // (with the warning of the texts) when the selection is no single run.
    bool SelectedRun(int* first, int* end, unsigned text, unsigned caption);
    // Applies op to the selected slides (else all), main-item slides only
    // when asked; the number touched.
    int ApplyToSlides(bool mainItemOnly, const std::function<void(CSlide*)>& op);
    void Inform(unsigned textId, int count);
    void SwitchList(bool detail);

    CPanelMainThumb m_list;
    CPanelMainTL m_storyboard;
    CPanelMainList* m_current;
    class CShellTarget;
    std::unique_ptr<CShellTarget> m_shellTarget;
    CCtrlToolBar m_toolbar{24, 24};
    CCtrlChevBar m_bands;
    std::unique_ptr<CWnd> m_title;  // a static control on the tool bar
    RenderRunHook m_renderRun;
    TemplateWizardHook m_templateWizard;
    TemplateFileHook m_templateFile;
    TemplateWriterHook m_templateWriter;
    std::function<std::time_t()> m_clock;
};
