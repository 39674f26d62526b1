#pragma once

// The system's common file and folder dialogs, as MFC's CCommonDialog and
// CFileDialog, over Qt's own (not the desktop's) file dialog, so that they
// look the same everywhere and run on any Qt platform, offscreen included.
//
// Filters come in MFC's form: "Text (*.txt)|*.txt|All Files (*.*)|*.*||",
// pairs of a display text and ';'-separated patterns. On this system "*.*"
// means every file, names without a dot included. Patterns match without
// case, as Windows matches file names.
//
// Save dialogs may be given an extension list per filter: as the dialog
// closes, a name whose extension is not one of the chosen filter's gets
// the list's first extension added, and the overwrite question (with
// OFN_OVERWRITEPROMPT) asks about that final name.

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class CButton;
class QFileDialog;

constexpr DWORD OFN_READONLY = 0x00000001, OFN_OVERWRITEPROMPT = 0x00000002,
                OFN_HIDEREADONLY = 0x00000004, OFN_NOCHANGEDIR = 0x00000008,
                OFN_ALLOWMULTISELECT = 0x00000200, OFN_PATHMUSTEXIST = 0x00000800,
                OFN_FILEMUSTEXIST = 0x00001000, OFN_EXPLORER = 0x00080000;

// A dialog the system runs: DoModal is the whole of it.
class CCommonDialog : public CDialog {
public:
    explicit CCommonDialog(CWnd* parent = nullptr) : m_parent(parent) {}

protected:
    // The window the dialog is modal for: the parent's top-level window,
    // else the active window.
    QWidget* OwnerWidget() const;
    CWnd* m_parent;
};

struct OPENFILENAME {
    DWORD Flags = 0;
    std::string lpstrInitialDir;
    std::string lpstrTitle;
    // 1-based: the filter shown at first, and the one chosen afterwards.
    DWORD nFilterIndex = 1;
};

class CFileDialog : public CCommonDialog {
public:
    // defExt: added to a name typed without extension; fileName: the name
    // the dialog starts with.
    explicit CFileDialog(BOOL openFileDialog, const char* defExt = nullptr,
                         const char* fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         const char* filter = nullptr, CWnd* parent = nullptr);

    // IDOK when files were chosen, IDCANCEL otherwise.
    INT_PTR DoModal() override;

    // Per filter, in order: the extension list (';'-separated, no dots)
    // the chosen name must end in, else the first is added.
    void SetTypeExtensions(std::vector<std::string> lists) { m_typeExts = std::move(lists); }

    // The chosen file (the first of several), its name and extension
    // (without the dot, empty when none).
    std::string GetPathName() const;
    std::string GetFileName() const;
    std::string GetFileExt() const;
    // Every chosen file, in the dialog's order.
    const std::vector<std::string>& GetPathNames() const { return m_paths; }

    OPENFILENAME m_ofn;

    // The display text of each filter as the Qt dialog lists it.
    std::vector<std::string> QtFilters() const;

protected:
    // The dialog stands and is about to show: the place to add controls.
    BOOL OnInitDialog() override { return TRUE; }
    // While the dialog runs: button becomes a push button of Cancel's size
    // directly under Cancel, the dialog growing to make room. It goes with
    // the dialog.
    BOOL CreateButtonUnderCancel(CButton& button, const char* caption, UINT id);
    // While the dialog runs: it shows folder, and the file name typed so
    // far stays. FALSE when no dialog runs or folder is no folder.
    BOOL ShowFolder(const std::string& folder);
    // The dialog frame while it runs, null otherwise.
    QFileDialog* GetFrame() const { return m_frame; }

private:
    struct Filter {
        std::string text;
        std::vector<std::string> patterns;
    };
    friend class FileDialogWidget;
    // The name the chosen one becomes under filter index (1-based).
    std::string FinalName(const std::string& path, int index) const;

    bool m_open;
    std::string m_defExt;
    std::string m_fileName;
    std::vector<Filter> m_filters;
    std::vector<std::string> m_typeExts;
    std::vector<std::string> m_paths;
    QFileDialog* m_frame = nullptr;
    std::vector<CButton*> m_frameButtons;
};

// The folder browser: a Qt dialog choosing one folder, with hooks for the
// moments the system's browser reports.
class CFolderDialog : public CCommonDialog {
public:
    explicit CFolderDialog(const char* title = nullptr, CWnd* parent = nullptr);
    // IDOK with a folder chosen, -1 when cancelled.
    INT_PTR DoModal() override;
    const std::string& GetFolderPath() const { return m_path; }

protected:
    // The browser stands: the place to select a folder.
    virtual void OnBrowserInitialized() {}
    // The selection moved to the folder path (empty for none).
    virtual void OnBrowserSelChanged(const std::string& path) { (void)path; }
    // The user confirmed a name that is no folder: TRUE keeps the browser
    // open.
    virtual BOOL OnBrowserValidateFailed(const std::string& typed) {
        (void)typed;
        return TRUE;
    }
    // While the browser runs.
    void SelectFolder(const std::string& path);
    void SetStatusText(const std::string& text);
    std::string GetStatusText() const;
    // Adds a line of status text under the folders.
    bool m_statusLine = false;
    // Offers a line where a folder name may be typed.
    bool m_editBox = true;

private:
    friend class FolderDialogWidget;
    std::string m_title;
    std::string m_path;
    QFileDialog* m_dialog = nullptr;  // while it runs
    class QLabel* m_status = nullptr;
};
