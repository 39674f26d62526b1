#pragma once

// The folder dialog every part of the program asks for a folder with: the
// system's folder browser, starting at a folder, showing the path of the
// folder under the selection with BIF_STATUSTEXT, and beeping (and staying
// open) at a typed name that is no folder.

#include <string>

#include "platform/ui/FileDialog.h"

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001, BIF_DONTGOBELOWDOMAIN = 0x0002,
               BIF_STATUSTEXT = 0x0004, BIF_EDITBOX = 0x0010, BIF_VALIDATE = 0x0020,
               BIF_NEWDIALOGSTYLE = 0x0040;

class CDlgFolder : public CFolderDialog {
public:
    CDlgFolder(const char* title, const char* startFolder, CWnd* owner, UINT flags);

    // IDOK with a folder chosen; -1 when the user cancelled.
    INT_PTR DoModal() override;
    const std::string& GetPath() const { return m_path; }

protected:
    virtual void OnInitialized();
    virtual void OnSelChanged(const std::string& path);
    // The browser's answer: non-zero keeps it open.
    virtual int OnValidateFailed(const std::string& typed);

private:
    void OnBrowserInitialized() override { OnInitialized(); }
    void OnBrowserSelChanged(const std::string& path) override { OnSelChanged(path); }
    BOOL OnBrowserValidateFailed(const std::string& typed) override {
        return OnValidateFailed(typed) != 0;
    }

    UINT m_flags;
    std::string m_startFolder;
    std::string m_path;
};

// A folder chosen from start (null or empty: the browser's own start),
// ending in '/'; empty when cancelled.
std::string BrowseFolder(const char* start);
