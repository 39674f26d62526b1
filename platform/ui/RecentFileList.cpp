/*
 * Keeps file paths with the newest first, stores them as numbered profile entries and shows them
 * as menu items. ReadList and WriteList move the whole list between memory and profile; Add and
 * Remove change memory alone, so a change lasts only once WriteList has run. Position k in the
 * list is entry k + 1 in the profile and command m_start + k in the menu.
 */
#include "platform/ui/RecentFileList.h"

#include <algorithm>
#include <cstdio>

#include "platform/mfc/CmdTarget.h"
#include "platform/ui/Menu.h"
#include "platform/win/Profile.h"

namespace {

// The format must hold one int conversion: "File%d" with 2 gives "File2". Names are cut at 63
// characters.
std::string EntryName(const std::string& format, int n) {
    char name[64];
    std::snprintf(name, sizeof name, format.c_str(), n);
    return name;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A '&' in a file name is shown, not taken as a mnemonic.
std::string EscapeAmpersands(const std::string& text) {
    // Doubles each '&', so "R&D.txt" becomes "R&&D.txt".
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += '&';
        out += c;
    }
    return out;
}

}  // namespace

// The size is held to 0..16; 20 becomes 16, and 0 makes Add do nothing.
CRecentFileList::CRecentFileList(UINT start, const char* section, const char* entryFormat, int size)
    : m_start(start),
      m_section(section),
      m_entryFormat(entryFormat),
      m_maxSize(std::clamp(size, 0, 16)) {}

void CRecentFileList::Add(const std::string& path) {
    if (path.empty() || m_maxSize == 0)
        return;
    // Removing the path first means that adding it again moves it to the front. The match is
    // exact, so a different case counts as another file.
    m_names.erase(std::remove(m_names.begin(), m_names.end(), path), m_names.end());
    m_names.insert(m_names.begin(), path);
    if (int(m_names.size()) > m_maxSize)
        m_names.resize(std::size_t(m_maxSize));
}

void CRecentFileList::Remove(int index) {
    if (index >= 0 && index < int(m_names.size()))
        m_names.erase(m_names.begin() + index);
}

void CRecentFileList::ReadList() {
    m_names.clear();
    for (int n = 1; n <= m_maxSize; ++n) {
        const std::string name = EntryName(m_entryFormat, n);
        std::string path = GetProfileString(m_section.c_str(), name.c_str(), "");
        // Empty entries and repeats are dropped and the rest close up, so a name's index may be
        // lower than its entry number suggests.
        if (!path.empty() && std::find(m_names.begin(), m_names.end(), path) == m_names.end())
            m_names.push_back(path);
    }
}

void CRecentFileList::WriteList() const {
    // Writes all slots, including those past the end of the list, so that names from a longer list
    // stored earlier do not remain.
    for (int n = 1; n <= m_maxSize; ++n) {
        const std::string name = EntryName(m_entryFormat, n);
        const char* value = n <= int(m_names.size()) ? m_names[std::size_t(n - 1)].c_str() : "";
        WriteProfileString(m_section.c_str(), name.c_str(), value);
    }
}

std::string CRecentFileList::GetDisplayName(int index) const {
    // at() throws std::out_of_range for a bad index, a negative one included.
    const std::string& path = m_names.at(std::size_t(index));
    std::string shown = BaseName(path);
    // If another entry has the same file name, the full path is shown to tell them apart:
    // "/a/x.txt" beside "/b/x.txt" gives "&1 /a/x.txt", but alone "&1 x.txt".
    for (int k = 0; k < int(m_names.size()); ++k)
        if (k != index && BaseName(m_names[std::size_t(k)]) == shown) {
            shown = path;
            break;
        }
    return "&" + std::to_string(index + 1) + " " + EscapeAmpersands(shown);
}

void CRecentFileList::UpdateMenu(CCmdUI* ui, const char* emptyText) {
    if (ui == nullptr || ui->m_pMenu == nullptr)
        return;
    CMenu* menu = ui->m_pMenu;
    // Find where the list's items start, then take them all out.
    int first = -1;
    for (int k = 0; k < menu->GetMenuItemCount(); ++k) {
        const UINT id = menu->GetMenuItemID(k);
        // With a start of 100 and a size of 4, ids 100 to 103 belong to the list. At least one id
        // counts even for size 0, so the item for the empty list is still found.
        if (id >= m_start && id < m_start + UINT(std::max(m_maxSize, 1))) {
            if (first < 0)
                first = k;
        }
    }
    // The menu needs at least one item from the id range to mark the place; without it nothing is
    // changed. Both endings below insert such an item, so the next update finds it.
    if (first < 0)
        return;
    // Goes backwards because each removal shifts the positions after it.
    for (int k = menu->GetMenuItemCount() - 1; k >= first; --k) {
        const UINT id = menu->GetMenuItemID(k);
        if (id >= m_start && id < m_start + UINT(std::max(m_maxSize, 1)))
            menu->RemoveMenu(UINT(k), MF_BYPOSITION);
    }
    if (m_names.empty()) {
        menu->InsertMenu(UINT(first), MF_BYPOSITION | MF_GRAYED, m_start, emptyText);
        ui->m_bEnabled = FALSE;
        return;
    }
    for (int k = 0; k < int(m_names.size()); ++k)
        menu->InsertMenu(UINT(first + k), MF_BYPOSITION | MF_STRING, m_start + UINT(k),
                         GetDisplayName(k).c_str());
    ui->m_bEnabled = TRUE;
}
