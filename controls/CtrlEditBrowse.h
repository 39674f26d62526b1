#pragma once

// A path box with a "..." button beside it that opens the folder, save or
// open dialog. Typing offers file-system names; when the box loses the
// focus after a change, a file name whose extension is none of the file
// types' gets the first type's extension. The owner hears of every path
// chosen in a dialog and of every change when the focus leaves, by
// WM_COMMAND (the control's id, 0).

#include <functional>
#include <string>
#include <vector>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlPanel.h"
#include "platform/ui/Edit.h"

class CCtrlEditBrowse : public CCtrlPanel {
public:
    static constexpr UINT kEditId = 4096, kButtonId = 4097;
    // Bit 0: choose a folder; else bit 1: a file to save; neither: a file to open.
    static constexpr int kFolder = 1, kSave = 2;

    explicit CCtrlEditBrowse(int mode = 0) : m_mode(mode) {}

    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    // extList is ';'-separated without dots ("mpg;mpeg").
    void AddFilter(const std::string& extList, const std::string& description);
    std::string GetPath() const { return m_edit.GetWindowText(); }
    void SetPath(const std::string& text) { m_edit.SetWindowText(text.c_str()); }
    BOOL IsModified() const { return m_modified; }

    CEdit& GetEdit() { return m_edit; }
    CCtrlBtnMac& GetButton() { return m_button; }

    // The dialog's answer for the mode and start folder ("" when the box is
    // empty); empty when cancelled. Tests answer here; null goes back to
    // the dialogs.
    using Chooser = std::function<std::string(int mode, const std::string& startFolder)>;
    static void SetChooser(Chooser chooser);

    // The text with its extension fixed to the types' (unchanged when it
    // has one of them): only the file-name part counts, and the first
    // type's first extension goes in.
    static std::string FixExtension(const std::string& text,
                                    const std::vector<std::string>& extLists);

protected:
    int OnCreate() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Browse();
    void NotifyOwner();

    int m_mode;
    std::vector<std::string> m_extLists;
    std::vector<std::string> m_descriptions;
    BOOL m_modified = FALSE;
    CEdit m_edit;
    CCtrlBtnMac m_button;
};
