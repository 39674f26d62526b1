#pragma once

// The recent-file list: the last files opened or saved, newest first, kept
// in a profile section ("File1".."FileN") and shown in a menu in place of
// the first recent-file command.

#include <string>
#include <vector>

#include "platform/win/Types.h"

class CCmdUI;
class CMenu;

class CRecentFileList {
public:
    // entryFormat: the value name with one "%d" (1 based).
    CRecentFileList(UINT start, const char* section, const char* entryFormat, int size);

    // A path already listed moves to the top (names compared as they are:
    // the file system tells case apart).
    void Add(const std::string& path);
    void Remove(int index);
    int GetSize() const { return m_maxSize; }
    int GetCount() const { return int(m_names.size()); }
    const std::string& operator[](int index) const { return m_names.at(std::size_t(index)); }

    void ReadList();
    void WriteList() const;

    // The menu text of entry index: "&1 name", the file's name alone unless
    // two entries share it.
    std::string GetDisplayName(int index) const;
    // Replaces the items from ui's command through the list's last id in
    // ui's menu with the entries (or one greyed item when there are none).
    void UpdateMenu(CCmdUI* ui, const char* emptyText);

private:
    UINT m_start;
    std::string m_section;
    std::string m_entryFormat;
    int m_maxSize;
    std::vector<std::string> m_names;
};
