/*
 * Fills a popup menu with the add-on packs found in the registry and turns the chosen entry into a
 * folder for the open dialog to show. The button's constructor reads names and folders once, and
 * command 1024 + n stands for the n-th name from then on. The menu is tracked with the button as
 * its owner, so the choice arrives at the button's OnCommand, which hands it to the dialog's
 * ChoosePack. That asks the button for the folder, which is checked on disk only at this point.
 */
#include "shell/FileDialogTmpl.h"

#include <filesystem>
#include <system_error>

#include "platform/ui/Menu.h"
#include "platform/win/Registry.h"
#include "resources/ResourceLibrary.h"

namespace {

constexpr const char* kPackKey = "Software\\Talvex\\Pixvane\\Reelpacks";

std::string Text(unsigned id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

}  // namespace

CFileDialogTmpl::CButtonLib::CButtonLib() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPackKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index) {
        char name[256];
        BYTE data[260];
        // RegEnumValueA overwrites both sizes with the lengths it found, so they are set anew for
        // each value.
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize) !=
            ERROR_SUCCESS)
            break;
        if (type != REG_SZ)
            continue;
        // The data of a REG_SZ value need not end in a null, so the search for one stops at
        // dataSize.
        const std::string folder(reinterpret_cast<const char*>(data),
                                 strnlen(reinterpret_cast<const char*>(data), dataSize));
        m_names.emplace_back(name, nameSize);
        m_folders[m_names.back()] = folder;
    }
    RegCloseKey(key);
}

void CFileDialogTmpl::CButtonLib::BuildMenu(CMenu& menu) const {
    menu.CreatePopupMenu();
    if (m_names.empty()) {
        menu.AppendMenu(MF_STRING | MF_GRAYED, 0, Text(10515).c_str());
        return;
    }
    for (std::size_t n = 0; n < m_names.size(); ++n)
        menu.AppendMenu(MF_STRING, kFirstPackCommand + n, m_names[n].c_str());
}

std::string CFileDialogTmpl::CButtonLib::GetPackFolder(UINT command) const {
    // The lower bound is tested first because the subtraction is unsigned. With 3 packs, 1024 to
    // 1026 pass, while 1027 gives 3 and is refused.
    if (command < kFirstPackCommand || command - kFirstPackCommand >= m_names.size())
        return {};
    const auto found = m_folders.find(m_names[command - kFirstPackCommand]);
    if (found == m_folders.end() || found->second.empty())
        return {};
    // Only an absolute path to an existing folder is shown.
    const std::filesystem::path folder(found->second);
    std::error_code error;
    if (!folder.is_absolute() || !std::filesystem::is_directory(folder, error))
        return {};
    return found->second;
}

void CFileDialogTmpl::CButtonLib::ShowMenu() {
    CMenu menu;
    BuildMenu(menu);
    RECT r;
    GetWindowRect(&r);
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, r.left, r.bottom, this);
}

void CFileDialogTmpl::CButtonLib::OnLButtonUp(UINT flags, POINT point) {
    // Read before the base class handles the release, since that can end the held state.
    const bool pressed = IsHeld();
    CButton::OnLButtonUp(flags, point);
    RECT r;
    GetClientRect(&r);
    if (pressed && PtInRect(r, point))
        ShowMenu();
}

void CFileDialogTmpl::CButtonLib::OnKeyUp(UINT key, UINT repeat, UINT flags) {
    const bool pressed = key == VK_SPACE && IsHeld();
    CButton::OnKeyUp(key, repeat, flags);
    if (pressed)
        ShowMenu();
}

BOOL CFileDialogTmpl::CButtonLib::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (m_dialog && m_dialog->ChoosePack(LOWORD(wParam)))
        return TRUE;
    return CButton::OnCommand(wParam, lParam);
}

CFileDialogTmpl::CFileDialogTmpl(const char* filter)
    : CFileDialog(TRUE, nullptr, nullptr, OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                  filter, nullptr) {
    // Until this is set, OnCommand passes every command on to CButton.
    m_library.m_dialog = this;
}

BOOL CFileDialogTmpl::OnInitDialog() {
    CFileDialog::OnInitDialog();
    CreateButtonUnderCancel(m_library, Text(10514).c_str(), CButtonLib::kId);
    return TRUE;
}

BOOL CFileDialogTmpl::ChoosePack(UINT command) {
    if (command < CButtonLib::kFirstPackCommand ||
        command - CButtonLib::kFirstPackCommand >= m_library.GetPackNames().size())
        return FALSE;
    const std::string folder = m_library.GetPackFolder(command);
    // If the folder can't be shown now, it becomes the starting folder instead. A pack without a
    // usable folder still counts as handled, so its command goes no further.
    if (!folder.empty() && !ShowFolder(folder))
        m_ofn.lpstrInitialDir = folder;
    return TRUE;
}
