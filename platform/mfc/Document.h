#pragma once

// Base of the program's documents: the class library's document with its
// path and title, modified flag, views, and the new, open, save and
// save-before-closing flow. An archive can point at the document it is
// reading or writing (CArchive::m_pDocument); serialisers reach the
// document's state through it.
//
// What the flow needs of the user interface (a question, a file name, the
// recent-file list, the views' OnUpdate, the frame's title) it asks of the
// hooks the window layer installs (SetUiHooks); without them a document
// works alone: no question is asked and saving needs a path.

#include <string>
#include <vector>

#include "platform/mfc/CmdTarget.h"
#include "platform/mfc/Object.h"

class CArchive;
class CException;
class CView;         // platform/ui
class CDocTemplate;  // platform/ui

// Framework texts by number; the words come from the resource library.
constexpr UINT AFX_IDS_APP_TITLE = 0xE000;           // 57344
constexpr UINT AFX_IDS_UNTITLED = 0xE001;            // 57345
constexpr UINT AFX_IDS_OPENFILE = 0xF000;            // 61440
constexpr UINT AFX_IDS_SAVEFILE = 0xF001;            // 61441
constexpr UINT AFX_IDS_ALLFILTER = 0xF002;           // 61442
constexpr UINT AFX_IDP_FAILED_TO_OPEN_DOC = 0xF101;  // 61697
constexpr UINT AFX_IDP_FAILED_TO_SAVE_DOC = 0xF102;  // 61698
constexpr UINT AFX_IDP_ASK_TO_SAVE = 0xF103;         // 61699

class CDocument : public CObject, public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
    DECLARE_COMMAND_MAP()
public:
    CDocument() = default;
    ~CDocument() override;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    struct UiHooks {
        // Text of a framework number; false when there is none.
        bool (*loadText)(UINT id, std::string& text) = nullptr;
        // A message box over the main window (MB_ type): its answer (ID...).
        int (*messageBox)(const std::string& text, UINT type) = nullptr;
        // The file name to save as: path in, the chosen path out.
        bool (*promptSaveName)(CDocument* doc, std::string& path) = nullptr;
        void (*addToRecent)(const std::string& path) = nullptr;
        void (*updateView)(CView* view, CView* sender, LPARAM hint, CObject* hintObject) = nullptr;
        void (*titleChanged)(CDocument* doc) = nullptr;
    };
    static void SetUiHooks(const UiHooks& hooks);
    static const UiHooks& GetUiHooks();
    // The text of a framework number, or fallback.
    static std::string FrameworkText(UINT id, const char* fallback);

    const std::string& GetPathName() const { return m_strPathName; }
    // Also sets the title to the file's name, and puts the path on the
    // recent-file list when addToRecent is set.
    virtual void SetPathName(const std::string& path, BOOL addToRecent = TRUE);
    const std::string& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const std::string& title);

    virtual BOOL IsModified() const { return m_bModified; }
    virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

    virtual void DeleteContents() {}
    // Empties the document: no path, not modified.
    virtual BOOL OnNewDocument();
    // Reads the file through Serialize; a failure is reported (naming the
    // file and the cause) and leaves the document empty.
    virtual BOOL OnOpenDocument(const std::string& path);
    // Writes through Serialize to a temporary beside path, renamed over it
    // once complete; clears the modified flag. A failure is reported.
    virtual BOOL OnSaveDocument(const std::string& path);
    virtual void OnCloseDocument();
    // Asks to save a modified document: FALSE when the user cancelled or
    // the save failed.
    virtual BOOL SaveModified();
    // Saves under path, or under a name the user gives when path is empty;
    // with replace the document takes the new name.
    virtual BOOL DoSave(const std::string& path, BOOL replace = TRUE);
    virtual BOOL DoFileSave();
    virtual void ReportSaveLoadException(const std::string& path, const CException* e, BOOL saving,
                                         UINT defaultId);

    // Calls OnUpdate of every view but sender.
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);
    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& GetViews() const { return m_viewList; }
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    CDocTemplate* m_pDocTemplate = nullptr;

protected:
    // ID_FILE_SAVE and ID_FILE_SAVE_AS.
    void OnFileSave() { DoFileSave(); }
    void OnFileSaveAs() { DoSave(std::string()); }

    BOOL m_bModified = FALSE;
    std::string m_strPathName;
    std::string m_strTitle;
    std::vector<CView*> m_viewList;
};
