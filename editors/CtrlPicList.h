#pragma once

// CCtrlPicList: a list of picture and video files shown as thumbnails. Each
// item carries its file's path; its image is a placeholder until the
// background loader brings the thumbnail from the thumbnail cache. Images
// 0, 1 and 2 of its image list are the placeholders (not loaded yet, no
// thumbnail, empty item); thumbnails are appended after them.

#include <map>
#include <string>

#include "controls/CtrlList.h"
#include "core/model/ExtThumbMgr.h"

class CCtrlPicList : public CCtrlList {
public:
    enum { IMG_PENDING = 0, IMG_NONE = 1, IMG_EMPTY = 2 };
    // Create flags.
    static constexpr UINT kNoCaptions = 0x1, kNoDrag = 0x2;

    // cache null: the process-wide one. Not owned.
    explicit CCtrlPicList(CExtThumbCache* cache = nullptr);
    ~CCtrlPicList() override;

    // Before Create: the resource bitmap of placeholder slot 0..2.
    void SetPlaceholderBitmap(int slot, UINT id);
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, UINT flags = 0);

    using CCtrlList::InsertItem;
    // check: the path must be a plain file (no folder, no link), else -1.
    // index negative: at the end. The new index or -1.
    int InsertItem(const char* path, int index, BOOL check);
    BOOL ReplaceItem(const char* path, int index, BOOL check);
    // text null: string 10255.
    int InsertEmptyItem(const char* text, int index);
    BOOL DeleteAllItems();
    // Requests the thumbnails of the items still at image 0 (every item when
    // reset is set); 0 when the list is empty.
    int LoadThumbnails(BOOL reset);

    virtual void DeleteSelected();
    virtual void SetItemPath(int index, const char* path);
    virtual void ChangeItemPath(int index, const char* path);
    virtual void FreeItemData(int index);
    virtual const char* GetItemPath(int index);

    int GetItemImage(int index);
    HIMAGELIST GetThumbImageList() const { return m_images; }
    CExtThumbMgr& GetLoader() { return m_loader; }
    BOOL HasCaptions() const { return m_captions; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    int OnCreate() override;
    void OnDestroy() override;
    // A thumbnail of the current run has just been set as item's image.
    virtual void OnThumbnailSet(int index, int image);

private:
    void SetImage(int index, int image);
    // Stops the loader and drops what it still has queued: the indexes it
    // was given no longer name the same items.
    void CloseRun();
    void FreeAll();

    CExtThumbCache* m_cache;
    CExtThumbMgr m_loader;
    HIMAGELIST m_images = nullptr;
    UINT m_placeholders[3] = {173, 206, 184};
    std::map<int, std::string> m_requests;
    BOOL m_captions = TRUE;
    BOOL m_drag = TRUE;
    bool m_runOpen = false;
};
