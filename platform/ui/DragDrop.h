#pragma once

// Drag and drop over Qt's (the desktop's: file managers and other programs
// take part), in two shapes as Windows has them:
//
// - Dropped files. A window that accepts files (CWnd::DragAcceptFiles) gets
//   WM_DROPFILES when files are dropped on it or on a child that takes no
//   drops itself: wParam the drop handle, a DROPFILES block of UTF-8 paths
//   with the drop point in its client coordinates. DragQueryFile and
//   DragQueryPoint read it; DragFinish frees it, and a handle not finished
//   is freed when WM_DROPFILES returns.
// - OLE drag and drop. COleDataSource offers global blocks in clipboard
//   formats (Clipboard.h says how each travels) to the clipboard or to a
//   drag; COleDataObject reads them from the clipboard or from a drop; a
//   COleDropTarget registered on a window is asked, as the pointer moves
//   over it, which effect a drop would have.
//
// The key state of the drop target calls holds MK_LBUTTON, MK_RBUTTON,
// MK_MBUTTON, MK_SHIFT, MK_CONTROL and MK_ALT. Everything belongs to the
// user-interface thread.

#include <functional>
#include <vector>

#include "platform/ui/Clipboard.h"
#include "platform/ui/Wnd.h"

class QMimeData;

using DROPEFFECT = DWORD;
constexpr DROPEFFECT DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2,
                     DROPEFFECT_LINK = 4, DROPEFFECT_SCROLL = 0x80000000;
constexpr UINT MK_ALT = 0x0020;

// Data descriptions, as the OLE calls take them; only content aspect and
// global memory exist here.
constexpr DWORD DVASPECT_CONTENT = 1, TYMED_HGLOBAL = 1;
struct FORMATETC {
    CLIPFORMAT cfFormat;
    void* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};
// pUnkForRelease is always null here: releasing frees the block.
struct STGMEDIUM {
    DWORD tymed;
    HGLOBAL hGlobal;
    void* pUnkForRelease;
};
void ReleaseStgMedium(STGMEDIUM* medium);

// index 0xFFFFFFFF: the number of files. file null: the length of the
// index-th path. Else the path is copied (at most size - 1 bytes and a
// zero) and its copied length returned; 0 for an index or handle that is
// no file.
UINT DragQueryFile(HDROP drop, UINT index, char* file, UINT size);
// TRUE when the files were dropped in the client area.
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);
void DragAcceptFiles(HWND wnd, BOOL accept);

class COleDataSource {
public:
    COleDataSource() = default;
    virtual ~COleDataSource();
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // The source owns the block from now on; a format given again replaces
    // the earlier block.
    void CacheGlobalData(CLIPFORMAT format, HGLOBAL block, FORMATETC* etc = nullptr);
    // Frees every cached block.
    void Empty();
    // Puts the cached data on the clipboard. The clipboard owns the source
    // from then on: it must have been made with new, and it is gone when this
    // returns.
    void SetClipboard();
    // Runs a drag of the cached data with the mouse, offering the allowed
    // effects, until the button is released or Escape pressed; the effect
    // the target chose, DROPEFFECT_NONE when it refused or the drag was
    // cancelled.
    DROPEFFECT DoDragDrop(DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          const RECT* startRect = nullptr, void* dropSource = nullptr);
    // Ends a source made with new.
    void InternalRelease() { delete this; }

    // Tests stand in for the user of DoDragDrop: given the source and the
    // allowed effects, the effect chosen. Null: a real drag.
    using DragSeam = std::function<DROPEFFECT(const COleDataSource& source, DWORD allowed)>;
    static void SetDragTestSeam(DragSeam seam);

    // The cached data as MIME data (the drag's and the clipboard's).
    QMimeData* MakeMimeData() const;

private:
    struct Entry {
        CLIPFORMAT format;
        HGLOBAL block;
    };
    std::vector<Entry> m_entries;
};

class COleDataObject {
public:
    COleDataObject() = default;
    ~COleDataObject() = default;
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    // Reads the clipboard (as it is at each call) from now on.
    BOOL AttachClipboard();
    // Reads the data of a drop while it is under way.
    void Attach(const QMimeData* mime);
    void Release();
    BOOL IsDataAvailable(CLIPFORMAT format, FORMATETC* etc = nullptr) const;
    // A new block, the caller's; null when not offered.
    HGLOBAL GetGlobalData(CLIPFORMAT format, FORMATETC* etc = nullptr) const;
    // The block in a medium to release with ReleaseStgMedium.
    BOOL GetData(CLIPFORMAT format, STGMEDIUM* medium, FORMATETC* etc = nullptr) const;

private:
    const QMimeData* Mime() const;
    bool m_clipboard = false;
    const QMimeData* m_mime = nullptr;
};

class COleDropTarget {
public:
    COleDropTarget() = default;
    virtual ~COleDropTarget();
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    // FALSE when the window does not exist or has a target already.
    BOOL Register(CWnd* wnd);
    virtual void Revoke();

    // The default answers refuse: DROPEFFECT_NONE, FALSE, -1 (ask OnDrop).
    virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, POINT point);
    virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, POINT point);
    virtual void OnDragLeave(CWnd* wnd);
    virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, POINT point);
    virtual DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT effect,
                                DROPEFFECT allowed, POINT point);

private:
    HWND m_hWnd = nullptr;
};
