#pragma once

// The search for media that are no longer where a project says: the missing
// paths as a folder tree; the user points a missing file, or a whole missing
// folder, at its new place. Each match goes into the map as the entry's
// replacement and leaves the tree. The document applies the replacements
// after IDOK.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlEdit.h"
#include "core/model/DocumentPrompts.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/TreeCtrl.h"

// Its names clash with the model's styled text, which callers include too.
class CCtrlLabel;

class CDlgMissSearch : public CDialog {
public:
    static constexpr UINT kPathId = 8192, kTreeId = 8193, kRelinkId = 8194;

    CDlgMissSearch(MissingMediaMap& missing, CWnd* parent = nullptr);
    ~CDlgMissSearch() override;

    // Fills the still-missing entries whose path lies at oldPath (a folder
    // ends with '/') from newPath: a folder ending with '/', or the file
    // chosen for a single missing file. Names match without case, each
    // found as it is on disk. anyFile also gives entries no name matches
    // the folder's files of the same kind in turn. The keys filled, in map
    // order.
    static std::vector<std::string> RelinkEntries(MissingMediaMap& missing,
                                                  const std::string& oldPath,
                                                  const std::string& newPath, bool anyFile);

    void FillTree();
    // Relinks and takes the filled entries' leaves out of the tree.
    void Relink(HTREEITEM item, const std::string& oldPath, const std::string& newPath);
    // The item's path: components joined with '/', and '/' after a folder.
    std::string GetItemPath(HTREEITEM item) const;
    CTreeCtrl& GetTree() { return m_tree; }
    CCtrlEdit& GetPathField() { return m_path; }
    CCtrlBtnMac& GetRelinkButton() { return m_relink; }

    // Asks where a missing folder (folder true, start: its old path) or file
    // (ext: its extension) is now; empty when cancelled. Tests answer here.
    using Chooser =
        std::function<std::string(bool folder, const std::string& start, const std::string& ext)>;
    static void SetChooser(Chooser chooser);

protected:
    int OnCreate() override;
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;

private:
    void OnRelink();
    void RemoveBranch(HTREEITEM item, const std::string& rest);

    MissingMediaMap& m_missing;
    CCtrlEdit m_path;
    CTreeCtrl m_tree;
    CCtrlBtnMac m_ok, m_cancel, m_relink;
    std::unique_ptr<CCtrlLabel> m_explain, m_pathCaption;
};
