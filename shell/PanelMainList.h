#pragma once

// The slide-view interface of the album page's views and what they share:
// binding to the current album, the view's own copies of its slides (written
// back into the album by Refresh, in view order), adding files, folders and
// empty slides, deleting, the slide clipboard, the slide pop-up menu and the
// thumbnails, loaded on a worker thread.
//
// A slide's "item-id list" is its normalised absolute path, held as a
// std::string the view allocates and frees.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/ExtThumbMgr.h"
#include "core/model/SlideContainer.h"
#include "platform/gdi/ImageList.h"
#include "platform/ui/Messages.h"
#include "platform/win/Types.h"

class CAlbum;
class CObject;
class CProject;
class CSlide;
class CWnd;
class COleDataObject;

// The view's private messages and hints it sends and hears.
constexpr UINT kHintProject = 0, kHintAlbumChanged = 0x2100, kHintSlidesChanged = 0x2102,
               kHintSlideTimes = 0x2103;

// Fixed images of the thumbnail list; thumbnails come after them.
enum : int {
    THUMB_PENDING = 0,
    THUMB_FALLBACK = 1,
    THUMB_EMPTY = 2,
    THUMB_EMPTY_SOUND = 3,
    THUMB_BLANK = 4,
};

namespace pixvane::shell {

// What the desktop says of a file: its name, its type's description (from
// the MIME database, by name alone when the file is missing) and the small
// icon of that type in SystemSmallImages().
struct ShellFileInfo {
    std::string displayName;
    std::string typeName;
    int smallIcon = -1;
};
// byName: describe the path from its name alone. False when the path names
// nothing that exists (and byName is off) or has no file name.
bool DescribeFile(const std::string& path, bool byName, ShellFileInfo* info);
// The process-wide 16 x 16 image list of the types' icons.
HIMAGELIST SystemSmallImages();
// A symbolic link, or a desktop launcher or Windows shortcut by its name.
bool IsShortcut(const std::string& path);
// The absolute, normalised form of the path; empty for an empty path.
std::string NormalisePath(const std::string& path);
// A 32-bit picture written without alpha (all zero) made opaque.
void MakeOpaque(HBITMAP bitmap);
// Draws the caption badge at the bottom left and the sound badge beside it.
void DrawSlideBadges(HBITMAP bitmap, bool caption, bool sound);
// A new album group named after the folder (blanks trimmed), its first
// album made current; false when the group cannot be made.
bool CreateFolderGroup(CProject* project, const std::string& folderName);

}  // namespace pixvane::shell

class CPanelMainList : public ISlideContainer {
public:
    // The view's thumbnail loader: it keeps the view's slides of the run (not
    // owned) to decorate each thumbnail. Views drop the results of earlier
    // runs (IsCurrentRun), whose list indexes may be stale.
    class CExtThumbMgr2 : public CExtThumbMgr {
    public:
        explicit CExtThumbMgr2(CExtThumbCache* cache = nullptr);
        ~CExtThumbMgr2() override;
        virtual void DecorateThumbnail(int index, HBITMAP* bitmap);
        void OnThumbnail(int index, HBITMAP* bitmap) override { DecorateThumbnail(index, bitmap); }

        std::vector<CSlide*>& Slides() { return m_slides; }
        // Results reach view as WM_USER + 200 (run and list index, image).
        void StartItems(HWND view, HIMAGELIST images, int fallback,
                        const std::map<int, std::string>& items);

    private:
        std::vector<CSlide*> m_slides;
    };

    CPanelMainList();
    CPanelMainList(const CPanelMainList&) = delete;
    CPanelMainList& operator=(const CPanelMainList&) = delete;

    // ISlideContainer.
    double GetSlideTime(const CSlide* slide) const override;
    void AppendSlides(std::vector<CSlide*>& list, BOOL selectedOnly) const override;
    int IndexOfSlide(const CSlide* slide) const override;
    int GetCount() const override = 0;
    virtual ~CPanelMainList();

    virtual void OnUpdate(LPARAM hint, CObject* sender);
    virtual void UpdateItemStates(BOOL load, BOOL setStates);
    virtual void Refresh();
    virtual void RefreshItems(BOOL force);
    virtual int GetSelectedCount() const = 0;
    virtual BOOL RefreshItem(int index, BOOL force) = 0;
    virtual std::string GetItemText(int index) const = 0;
    virtual void SetItemText(int index, const std::string& text) = 0;
    virtual void DeleteItem(int index) = 0;
    virtual BOOL IsSelected(int index) const = 0;
    virtual void SetSelected(int index, BOOL on) = 0;
    virtual void SetImageList(HIMAGELIST images) = 0;
    virtual CSlide* GetSlide(int index, BOOL pendingOnly) const = 0;
    virtual void SetSlide(int index, CSlide* slide) = 0;
    virtual void SetItemImage(int index, int image) = 0;
    virtual void DeleteAllItems() = 0;
    virtual CWnd* GetWnd() = 0;
    virtual int InsertItem(CSlide* slide, int index, const std::string& name,
                           const std::string& type, int image) = 0;
    virtual HWND GetHwnd() const = 0;
    virtual BOOL IsThumbnailView() const { return TRUE; }
    virtual int GetEmptySlideImage(BOOL hasSound) const {
        return hasSound ? THUMB_EMPTY_SOUND : THUMB_EMPTY;
    }
    virtual BOOL GetEndTransition(std::string* name, double* seconds) const;
    virtual BOOL SetEndTransition(const std::string& name, double seconds);
    virtual CObject* GetUpdateSender() = 0;
    virtual void Reload();

    // Takes the slide when it answers TRUE; the caller keeps it otherwise.
    BOOL AddSlide(CSlide* slide, int index, BOOL refresh, int* item = nullptr);
    int InsertFile(const std::string& path, int index, BOOL refresh, int* item = nullptr);
    int InsertBlankSlide(int index, BOOL refresh);
    int AddFolder(const std::string& folder, int index, BOOL refresh, BOOL groupPerFolder);
    // The pictures and videos of a drop from index on, which moves past
    // them; its folders are set aside for AddFolder. The number added.
    int InsertDroppedFiles(HDROP drop, int& index, std::vector<std::string>& folders);
    void DeleteSelected();
    void CopyAlbumItems();
    void Paste(int index);
    int PasteAlbumItems(COleDataObject* data, int index);
    int PasteFiles(COleDataObject* data, int index);
    BOOL CanPaste() const;
    int GetFirstSelectedIndex() const;
    CSlide* GetFirstSelectedSlide() const;
    void ShowContextMenu(int index, int x, int y);
    // Stops the loader; its results still queued are dropped from then on.
    void StopThumbnails(DWORD timeoutMs);
    void StartThumbnails(HWND window);
    // Whether a WM_USER + 200 comes from the loader run now going: not from
    // an earlier run, nor from one that was stopped.
    bool IsCurrentThumbnail(WPARAM wParam) const;
    void ResetImageList();
    static void MakeBlankSlideImage(HBITMAP* bitmap, BOOL large);
    void SyncFromAlbum();
    void CopyToAlbum(CAlbum* album);
    void FitVideoSlide(CSlide* slide, int index);
    void CollectChangedSlides(bool (*differs)(const CSlide*, const CSlide*), const CAlbum* album,
                              std::vector<int>& indexes) const;
    void Broadcast(LPARAM hint);
    void FreeAllSlides();

    // A dialog that edits the view's slides holds the loader back meanwhile.
    void BeginSlideEdit();
    void EndSlideEdit();

    CAlbum* GetAlbum() const { return m_pAlbum; }
    HIMAGELIST GetThumbnails() const { return m_hThumbs; }
    CExtThumbMgr2& GetLoader() { return m_loader; }
    // Why the last paste added nothing from a refused clipboard block; empty
    // when it was not refused.
    const std::string& GetPasteError() const { return m_pasteError; }

    // Makes a new album group for a folder when one group per folder is
    // asked; false refuses the group. The frame sets it; without it folders
    // are added to the current album.
    using NewGroupHook = std::function<bool(const std::string& folderName)>;
    void SetNewGroupHook(NewGroupHook hook) { m_newGroup = std::move(hook); }

    // The item-id list kept in a view slide: its normalised path, or empty.
    static std::string PathOfPidl(const CSlide* slide);

protected:
    void RemoveSlide(CSlide* slide);
    void SetSlidePidl(CSlide* slide, const std::string& path);
    void FreePidl(CSlide* slide);

    CAlbum* m_pAlbum = nullptr;
    std::vector<std::unique_ptr<CSlide>> m_slides;  // owned, also after their item went
    HIMAGELIST m_hThumbs = nullptr;
    std::map<int, std::string> m_thumbMap;
    CExtThumbMgr2 m_loader;

private:
    std::vector<void*> m_pidls;  // the item-id lists this view made
    NewGroupHook m_newGroup;
    std::string m_pasteError;
    bool m_editing = false;
    bool m_runOpen = false;  // the loader's latest run was not stopped
};
