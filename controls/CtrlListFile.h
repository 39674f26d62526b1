#pragma once

// CCtrlListFile: a list whose items stand for files. It copies, cuts and
// pastes their paths through the clipboard as dropped files (CF_HDROP),
// selects all, answers the Edit commands' states, and shows a text in the
// middle while it is empty. Derived lists say what an item's path is and
// how files are added and removed.

#include <string>
#include <vector>

#include "controls/CtrlList.h"
#include "platform/mfc/CmdTarget.h"

class CCtrlListFile : public CCtrlList, public CCmdTarget {
public:
    CCtrlListFile();
    ~CCtrlListFile() override;

    void SetEmptyText(const std::string& text);
    const std::string& GetEmptyText() const { return m_emptyText; }

    virtual void Copy();
    virtual void Paste();
    virtual void Cut();
    virtual void SelectAll();
    virtual void OnUpdateCopy(CCmdUI* ui);
    virtual void OnUpdatePaste(CCmdUI* ui);
    virtual void OnUpdateSelectAll(CCmdUI* ui);
    virtual void AddFiles(const std::vector<std::string>& paths);
    virtual void DeleteSelected();
    // The text of the item's first column; true when it is not empty.
    virtual bool GetItemPath(int item, char* buffer, int size);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;

    DECLARE_COMMAND_MAP()

private:
    std::string m_emptyText;
};
