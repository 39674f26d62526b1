#pragma once

// The process-wide application context: the current project and document,
// and the nine panel slots that take part in command routing. Used from the
// user-interface thread only.

#include "services/TaskPause.h"
#include "platform/win/Types.h"

class CArchive;
class CEffectMgr;  // core/render/EffectMgr.h
class CMainDoc;
class CProject;
class CWnd;

// Panel slots.
enum AppPanelSlot : unsigned {
    PANEL_MGR = 0,         // page host
    PANEL_OVERVIEW = 1,    // project tree (routed)
    PANEL_BURN = 2,        // burn page
    PANEL_BAR_BURN = 3,    // burn bar (routed)
    PANEL_BAR_MENU = 4,    // disc-menu bar
    PANEL_BAR_SIZE = 5,    // size bar
    PANEL_SHELL_LIST = 6,  // media browser list
    PANEL_SHELL_FILE = 7,  // media browser file pane (routed)
    PANEL_MAIN = 8,        // album page (routed)
    PANEL_COUNT = 9,
};

class CAppContext {
public:
    void SetPanel(unsigned slot, CWnd* window, BOOL routed);
    CWnd* GetPanel(unsigned slot) const;
    BOOL IsPanelRouted(unsigned slot) const;

    CProject* GetProject() const { return m_project; }
    void SetProject(CProject* project) { m_project = project; }
    CMainDoc* GetDocument() const { return m_document; }
    void SetDocument(CMainDoc* document) { m_document = document; }

    // The process-wide effect manager, built over the plug-ins folder on the
    // first call (from any thread) and destroyed at exit; null while no maker
    // is registered. The manager lives in the rendering engine, above this
    // layer, which registers how to make and end it.
    CEffectMgr* GetEffectMgr();
    using EffectMgrMaker = CEffectMgr* (*)();
    using EffectMgrEnder = void (*)(CEffectMgr*);
    static void RegisterEffectMgr(EffectMgrMaker make, EffectMgrEnder end);

    // Runs a dialog's or property sheet's modal loop with every pausable task
    // paused, resuming them however the loop ends.
    template <class Dialog>
    static INT_PTR RunModalDialog(Dialog* dialog) {
        PauseAround pause;
        return dialog->DoModal();
    }
    template <class Sheet>
    static INT_PTR RunModalSheet(Sheet* sheet) {
        PauseAround pause;
        return sheet->DoModal();
    }

private:
    struct PauseAround {
        PauseAround() { CTaskPause::PauseAll(nullptr); }
        ~PauseAround() { CTaskPause::ResumeAll(); }
    };

    CWnd* m_panels[PANEL_COUNT] = {};
    BOOL m_routed[PANEL_COUNT] = {};
    CProject* m_project = nullptr;
    CMainDoc* m_document = nullptr;
};

// The one context, built on first use and never destroyed.
CAppContext* GetAppContext();

// A document that keeps the version of the project file it reads.
class IVersionedDocument {
public:
    virtual ~IVersionedDocument() = default;
    virtual double GetFileVersion() const = 0;
};

// The body version being read or written: the file version of the archive's
// document, or 19.0 for an archive without one (clipboard, undo snapshots).
double GetArchiveVersion(CArchive& archive);

constexpr double kCurrentBodyVersion = 19.0;
