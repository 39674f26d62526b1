#pragma once

// The open dialog for template packs, with a button listing the installed
// add-on packs (from the settings store) whose folders it can show. The
// folders are only ever browsed: nothing in them is run.

#include <map>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/FileDialog.h"

class CMenu;

class CFileDialogTmpl : public CFileDialog {
public:
    class CButtonLib : public CButton {
    public:
        static constexpr UINT kId = 4711;
        static constexpr UINT kFirstPackCommand = 1024;

        // Reads the installed packs: each text value under the pack key names
        // a pack (value name) and its folder (value data).
        CButtonLib();
        const std::vector<std::string>& GetPackNames() const { return m_names; }
        // One entry per pack from command 1024 on, or one greyed entry when
        // none is installed.
        void BuildMenu(CMenu& menu) const;
        // The folder of pack n when it still is a folder; empty otherwise.
        std::string GetPackFolder(UINT command) const;

    protected:
        // A click (or the space bar) opens the pack menu under the button.
        void OnLButtonUp(UINT flags, POINT point) override;
        void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
        BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    private:
        friend class CFileDialogTmpl;
        void ShowMenu();
        CFileDialogTmpl* m_dialog = nullptr;
        std::vector<std::string> m_names;
        std::map<std::string, std::string> m_folders;
    };

    explicit CFileDialogTmpl(const char* filter);
    CButtonLib& GetLibraryButton() { return m_library; }
    // Pack command 1024 + n: the dialog shows that pack's folder when it
    // exists (or starts in it, before it runs), keeping the typed name.
    // True when the command was a pack command.
    BOOL ChoosePack(UINT command);

protected:
    BOOL OnInitDialog() override;

private:
    CButtonLib m_library;
};
