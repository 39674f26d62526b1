#pragma once

// The project overview on the left of the page host: the project as a tree
// (the project, its album groups, their albums), six buttons under it, and
// the edits of the project's structure: add, rename, delete, reorder, loop,
// and the drag and drop that merges groups, moves albums and takes slides
// dropped from the album views. Selecting an album makes it current for the
// whole program. Every edit goes through the model, so the document marks
// itself modified and takes an undo snapshot; batches reach it as one.

#include <functional>
#include <memory>
#include <string>

#include "controls/CtrlTree.h"
#include "platform/mfc/CmdTarget.h"
#include "platform/mfc/Object.h"
#include "platform/ui/Button.h"
#include "platform/ui/ToolTip.h"

class CAlbum;
class CAlbumGrp;
class CProject;
class CPanelMainList;

// Slides dropped on the tree from an album view; wParam: the tree item.
constexpr UINT WM_TREE_SLIDES_DROPPED = WM_USER + 21;

class CPanelOvervwTree : public CCtrlTree, public CCmdTarget {
public:
    static constexpr UINT kId = 4256;
    static constexpr int kMaxAlbums = 97;
    enum Image { kImageRoot = 0, kImageGroup = 1, kImageAlbum = 2, kImageLoop = 3 };

    // A question the user may silence for good under key: IDYES or IDOK go
    // on. The dialogs set the silenceable box; without it a plain yes/no box.
    using AskHook = std::function<int(const char* key, const std::string& text)>;
    static void SetAskHook(AskHook hook);
    // Message boxes, for tests to answer; default AfxMessageBox.
    using BoxHook =
        std::function<int(const std::string& text, const std::string& caption, UINT type)>;
    static void SetBoxHook(BoxHook hook);
    // The album page's current view; by default the routed panel in the
    // album page's slot when it is a slide view.
    using ViewHook = std::function<CPanelMainList*()>;
    void SetViewHook(ViewHook hook) { m_view = std::move(hook); }

    CPanelOvervwTree();
    ~CPanelOvervwTree() override;

    BOOL Create(const RECT& rect, CWnd* parent);
    // Hints 0 and 0x2100 from someone else rebuild the tree.
    void OnUpdate(LPARAM hint, CObject* hintObject);
    void Rebuild();
    // The object the tree sends its view updates with.
    CObject* GetUpdateSender() { return &m_sender; }

    HTREEITEM GetProjectItem() const { return m_hRoot; }
    HTREEITEM GetCurrentAlbumItem() const { return m_hCurrentAlbum; }
    HTREEITEM GetCurrentGroupItem() const { return m_hCurrentGroup; }
    HTREEITEM FindItem(const void* groupOrAlbum) const;

    // 32796 with a current group (a new album there), else a new group.
    BOOL AddItem(BOOL newGroup);
    // A new album group named after a folder (blanks trimmed), selected;
    // FALSE at the album limit or when the model refuses.
    BOOL NewFolderGroup(const std::string& folderName);
    void DeleteSelected();
    void DeleteGroupItem(HTREEITEM item);
    void DeleteAlbumItem(HTREEITEM item);
    void ToggleLoop();
    void MoveSelected(BOOL down);
    void RenameItem(HTREEITEM item, const std::string& text);
    void MergeAlbumGroup(HTREEITEM dragged, HTREEITEM target, BOOL below);
    void MoveAlbum(HTREEITEM dragged, HTREEITEM target, BOOL below);
    void DropSlides(HTREEITEM target);

    HTREEITEM CanDropOn(HTREEITEM item, BOOL fromTimer) override;
    void MoveBranch(HTREEITEM dragged, HTREEITEM target, BOOL below) override;
    void OnDragBegin() override;

    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // The tree's commands as the main view offers them; the states of the
    // clipboard commands are the album page's.
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CProject* Project() const;
    CAlbumGrp* GroupOf(HTREEITEM item) const;
    CAlbum* AlbumOf(HTREEITEM item) const;
    bool IsGroupItem(HTREEITEM item) const;
    bool IsAlbumItem(HTREEITEM item) const;
    void UpdateViews(LPARAM hint);
    void RefreshRootText();
    void SyncMenuPages();
    void RefreshMenuPages();
    void ClearBold();
    void OnSelChanged(HTREEITEM item);
    void OnRightClick();
    HTREEITEM InsertAlbumItem(CAlbum* album, HTREEITEM group, HTREEITEM after = TVI_LAST);
    int Box(UINT textId, UINT captionId, UINT type);

    HTREEITEM m_hRoot = nullptr;
    HTREEITEM m_hCurrentAlbum = nullptr;
    HTREEITEM m_hCurrentGroup = nullptr;
    HIMAGELIST m_images = nullptr;
    struct Sender : CObject {};
    Sender m_sender;
    ViewHook m_view;
    bool m_updating = false;
};

// One of the panel's buttons: its picture, and the same sunk while held.
class CPanelOvervwButton : public CButton {
public:
    ~CPanelOvervwButton() override;
    // which: 0 menu, 1 delete, 2 loop, 3 rename, 4 up, 5 down.
    BOOL Create(int which, const RECT& rect, CWnd* parent, UINT id);
    void DrawItem(DRAWITEMSTRUCT* item) override;

private:
    HIMAGELIST m_faces = nullptr;
};

class CPanelOvervw : public CWnd {
public:
    static constexpr int kButtons = 6;

    CPanelOvervw();
    ~CPanelOvervw() override;

    BOOL Create(CWnd* parent, const RECT& rect, UINT id);
    CPanelOvervwTree& GetTree() { return m_tree; }
    CPanelOvervwButton& GetButton(int i) { return m_buttons[i]; }
    void OnUpdate(LPARAM hint, CObject* hintObject) { m_tree.OnUpdate(hint, hintObject); }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CPanelOvervwTree m_tree;
    CPanelOvervwButton m_buttons[kButtons];
    CToolTipCtrl m_tips;
};
