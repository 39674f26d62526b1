#pragma once

// The shell's file information over the desktop's: the system icon lists
// (small 16 x 16 and large 32 x 32, one icon index for both) with icons of
// the icon theme by the file's kind, type names from the MIME database, the
// user's special folders (XDG user folders), "open" of a file in the
// desktop's default application (by URL, never through a command line), and
// a watch that tells a window when a folder's content changes.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/ImageList.h"
#include "platform/win/Types.h"

class QFileSystemWatcher;

// The process-wide system icon lists; never destroyed by their users.
HIMAGELIST GetSysImageList(BOOL large);
// The icon of the file or folder in both lists; open: a folder's open icon.
int GetSysIconIndex(const std::string& path, BOOL open);
// The type name the desktop shows for the file ("JPEG image", "Folder").
std::string GetShellTypeName(const std::string& path);

// The desktop opens the file in its default application. FALSE when it
// cannot. Tests stand in for the desktop with the seam (null: the desktop).
BOOL ShellOpenFile(const std::string& path);
void SetShellOpenSeam(std::function<BOOL(const std::string& path)> seam);

struct SpecialFolder {
    std::string path;  // no trailing '/'
    std::string name;  // as the desktop names it
};
// Pictures, music, videos and documents, in that order: those that exist
// and are not the home folder itself.
std::vector<SpecialFolder> GetSpecialFolders();
std::string GetHomeFolder();

// Posts msg (wParam 0) to the window when the watched folder's entries
// change; watches one folder at a time. Changes that come before the window
// calls Taken post nothing more, so a burst of changes is one message.
class CShellWatch {
public:
    CShellWatch();
    ~CShellWatch();
    CShellWatch(const CShellWatch&) = delete;
    CShellWatch& operator=(const CShellWatch&) = delete;
    // An empty folder stops watching.
    void Watch(HWND target, UINT msg, const std::string& folder);
    const std::string& GetFolder() const { return m_folder; }
    void Taken() { m_pending = false; }

private:
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::string m_folder;
    HWND m_target = nullptr;
    UINT m_msg = 0;
    bool m_pending = false;
};
