#pragma once

// CCtrlShell: the media browser of the import bar. A folder tree of the
// user's file system on the left (the home folder with the special folders
// first, then the whole file system), a splitter bar, and on the right the
// file pane: a tool bar with a type filter over the list of the chosen
// folder's items, shown as details (name, size, type) or as 96 x 96
// thumbnails. Items are named by their absolute paths. From the list the
// user opens folders and files, drags files out or copies them, and adds
// them to the album the album page shows.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/CtrlComboBox.h"
#include "controls/CtrlListHeader.h"
#include "controls/CtrlSplitter.h"
#include "controls/CtrlToolBar.h"
#include "controls/CtrlTreeWait.h"
#include "core/model/ExtThumbMgr.h"
#include "platform/mfc/CmdTarget.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/ShellInfo.h"

class COleDataSource;

// Commands of the pane's tool bar (tool bar 132).
constexpr UINT ID_SHELL_UP = 32847, ID_SHELL_REFRESH = 32848, ID_SHELL_SPACER = 32850,
               ID_SHELL_VIEW = 32853, ID_SHELL_ADD = 32829, ID_SHELL_FILTER = 32837;
constexpr UINT kShellSplitterId = 4096, kShellTreeId = 59648, kShellFileId = 59649,
               kShellListId = 4160, kShellToolBarId = 59392;
// The list asks itself to refill when the shown folder changes on disk.
constexpr UINT WM_SHELL_FOLDER_CHANGED = WM_USER + 201;

// What the browser adds to: the album view the album page shows.
class IShellAlbumView {
public:
    virtual ~IShellAlbumView() = default;
    // 1 when the file became a slide, else 0.
    virtual int AddMediaFile(const std::string& path, int position) = 0;
    // The number of slides added.
    virtual int AddMediaFolder(const std::string& path, int position, BOOL refresh,
                               BOOL subfolders) = 0;
    virtual void Refresh() = 0;
    virtual void UpdateItemStates(BOOL load, BOOL setStates) = 0;
};
// The window in panel slot 8 answers it; null when no album is shown.
class IShellAlbumPage {
public:
    virtual ~IShellAlbumPage() = default;
    virtual IShellAlbumView* GetShellAlbumView() = 0;
};

class CCtrlShellList : public CListCtrl, public CCmdTarget {
public:
    enum { IMG_PENDING = 0, IMG_FOLDER = 1, IMG_NONE = 2 };

    CCtrlShellList();
    ~CCtrlShellList() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Lists the folder's items whose extension is in filter (';' list;
    // empty: all); folders and links always.
    void FillFolder(const std::string& folder, const std::string& filter);
    void UpdateImages();
    // Details <-> thumbnails.
    void ToggleView();
    BOOL IsDetails() const { return (GetStyle() & LVS_TYPEMASK) == LVS_REPORT; }
    void SortColumn(int column);

    // The item's path; empty for an index outside the list.
    std::string GetItemPath(int index);
    BOOL IsItemFolder(int index);
    // The selected items that are files or folders, in list order.
    std::vector<std::string> GetSelectedPaths();
    // The selected paths as a file drop (CF_HDROP), null when none; the
    // caller owns it.
    COleDataSource* MakeDataSource();
    void Copy();
    void SelectAll();
    const std::string& GetFolder() const { return m_folder; }

    static std::string FormatSize(unsigned long long bytes);

    HIMAGELIST GetThumbImageList() const { return m_thumbs; }
    CExtThumbMgr& GetLoader() { return m_loader; }
    CCtrlListHeader& GetListHeader() { return m_header; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnUpdateCopy(CCmdUI* ui);
    void OnUpdateSelectAll(CCmdUI* ui);
    // A thumbnail of the current run has just been set.
    virtual void OnThumbnailSet(int index, int image);

    DECLARE_COMMAND_MAP()

private:
    struct Entry {
        std::string path, name, type;
        unsigned long long size = 0;
        int icon = 0;
        bool folder = false, link = false, sized = false;
    };
    Entry* EntryOf(int index);
    void DeleteEntries();
    void StopLoader();
    void ShiftClick(const NMITEMACTIVATE* nm);
    void StartDrag();
    static int CompareName(LPARAM a, LPARAM b, LPARAM descending);
    static int CompareSize(LPARAM a, LPARAM b, LPARAM descending);
    static int CompareType(LPARAM a, LPARAM b, LPARAM descending);

    CCtrlListHeader m_header;
    HIMAGELIST m_thumbs = nullptr;
    CExtThumbMgr m_loader;
    std::map<int, std::string> m_requests;
    bool m_runOpen = false;
    std::string m_folder, m_filter;
    CShellWatch m_watch;
};

class CCtrlShellFile : public CWnd, public CCmdTarget {
public:
    CCtrlShellFile();
    ~CCtrlShellFile() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Shows a folder; null shows the current one again.
    void SetFolder(const char* folder);
    const std::string& GetFolder() const { return m_folder; }
    const std::string& GetFilter() const { return m_filter; }

    void ToggleView();
    void AddToAlbum();
    // The list's item: a folder is opened in the tree, a picture in the
    // picture dialog, a video in the desktop's application for it; anything
    // else is left alone.
    void OpenItem(int index);

    CCtrlShellList& GetList() { return m_list; }
    CCtrlToolBar& GetToolBar() { return m_toolbar; }
    CCtrlComboBox& GetFilterCombo() { return m_filterCombo; }

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    DECLARE_COMMAND_MAP()

private:
    void Layout();
    void SelectFilter(int entry);

    CCtrlToolBar m_toolbar{24, 24};
    CCtrlComboBox m_filterCombo;
    CCtrlShellList m_list;
    std::vector<std::string> m_filters;
    std::string m_filter;
    std::string m_folder;
};

// The folder tree: a folder's children are listed when it first opens, as
// the busy tree's fill, and kept until the folder is refreshed.
class CCtrlShellTree : public CCtrlTreeWait, public CCmdTarget {
public:
    CCtrlShellTree();
    ~CCtrlShellTree() override;

    // root: the folder whose children form the tree's first level, null for
    // the user's home folder and the file system.
    void InitRoot(const char* root, BOOL includeFiles);
    // Inserts item's children (TVI_ROOT or null: the first level); 1 when
    // some were listed.
    BOOL FillChildren(HTREEITEM item) override;
    // Selects the child of item (null: the selection) with that path; a
    // child new on disk is found by listing item afresh.
    BOOL SelectChild(const std::string& path, HTREEITEM item = nullptr);
    // Lists item's children afresh.
    void RefreshItem(HTREEITEM item);
    // The item's folder, empty for none.
    std::string GetItemPath(HTREEITEM item) const;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Select all in the tree selects every item of the list.
    void SelectAllInList();
    void OnUpdateSelectAll(CCmdUI* ui);

    DECLARE_COMMAND_MAP()

private:
    void DeleteChildren(HTREEITEM item);
    HTREEITEM AddItem(HTREEITEM parent, const std::string& path, const std::string& name);
    void SetHasChildren(HTREEITEM item, bool on);
    BOOL HasChildrenFlag(HTREEITEM item) const;
    HTREEITEM FindChild(HTREEITEM item, const std::string& path) const;

    std::string m_root;
    BOOL m_includeFiles = FALSE;
};

class CCtrlShell : public CWnd {
public:
    CCtrlShell();
    ~CCtrlShell() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The tree's image list and the list's small icons; the caller hands the
    // system's small-icon list (GetSysImageList).
    void SetImageList(HIMAGELIST images);

    CCtrlShellTree& GetTree() { return m_tree; }
    CCtrlShellFile& GetFilePane() { return m_file; }
    CCtrlSplitter& GetSplitter() { return m_splitter; }

protected:
    int OnCreate() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    CCtrlSplitter m_splitter;
    CCtrlShellTree m_tree;
    CCtrlShellFile m_file;
};
