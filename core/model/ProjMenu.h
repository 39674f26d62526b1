#pragma once
// The project's disc menu: the menu type, the main and group page lists with
// the menu body, the template backgrounds, the sixteen built-in layouts, and
// the page building that keeps the pages in step with the project's groups
// and albums.
//
// The poster a user gives an album's or a group's button is remembered per
// album and group, so that it follows them when pages are rebuilt. It is
// keyed by the item's serial, not its address: an album made later at the
// address of a deleted one is another album and starts with its own picture
// and name.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/ProjItem.h"
#include "core/model/ProjMenuPage.h"
#include "core/model/ProjMenuPageLayout.h"

class CAlbum;
class CAlbumGrp;
class CAlbumItem;
class CProject;

class CProjMenu : public CProjItem {
    DECLARE_SERIAL(CProjMenu)
public:
    // Menu type bits.
    enum : int { kMainPages = 1, kGroupPages = 2 };
    // Action types of a button.
    enum : int {
        kActionNone = 0,
        kActionPlayAlbum = 1,  // target: overall album index
        kActionMainPage = 2,   // target: main page index, extra: button to select
        kActionGroupPage = 3,  // target: group page index
        kActionPlayAll = 4,
    };
    static constexpr int kDefaultLayout = 11;  // four buttons

    // Lists the template backgrounds and builds the layouts.
    CProjMenu();
    ~CProjMenu() override;

    void Serialize(CArchive& ar) override;

    void SetProject(CProject* project) { m_pProject = project; }
    CProject* GetProject() const { return m_pProject; }

    int GetMenuType() const { return m_nMenuType; }
    // A new type resyncs the pages; the same type changes nothing.
    void SetMenuType(int type);
    // Mask 0: any menu; else every bit of the mask is on.
    BOOL HasMenuType(int mask) const {
        return mask == 0 ? m_nMenuType != 0 : (m_nMenuType & mask) == mask;
    }
    // Stored in the body as it is; the menu editor reads it as "a change to
    // the current page is meant for every page".
    int GetAllPagesFlag() const { return m_nReserved; }
    void SetAllPagesFlag(int flag) { m_nReserved = flag; }

    // Bit 0 counts the main pages, bit 1 the group pages.
    int GetPageCount(int kinds) const;
    // Page n of the main pages (kind 1) or of the group pages (any other
    // kind); null when absent.
    CProjMenuPage* GetPage(int kind, int n) const;
    // By overall index: main pages first, then group pages.
    CProjMenuPage* GetPageAt(int i) const;
    int GetPageIndex(int kind, int n) const;
    // A new page at the end of the main list (kind 1) or the group list,
    // taking layout, background and music from the last page of its list
    // (or of the other list); the first page of all gets the default
    // background and layout.
    CProjMenuPage* AddPage(int kind, int groupIndex);
    // Bit 0 the main pages, bit 1 the group pages; no page is current after.
    void DeleteAllPages(int kinds);
    int GetCurrentPageIndex() const { return m_nCurrentPage; }
    CProjMenuPage* GetCurrentPage() const {
        return m_nCurrentPage < 0 ? nullptr : GetPageAt(m_nCurrentPage);
    }
    void SetCurrentPage(int i) { m_nCurrentPage = i; }

    // Template backgrounds ("*.jpg" of the templates folder) and layouts.
    // GetBackgroundAt and GetLayoutAt raise CInvalidArgException out of range.
    int GetBackgroundCount() const { return static_cast<int>(m_backgrounds.size()); }
    const std::string& GetBackgroundAt(int n) const;
    int GetLayoutCount() const { return static_cast<int>(m_layouts.size()); }
    CProjMenuPageLayout* GetLayoutAt(int n) const;
    int GetDefaultBackgroundIndex() const { return m_nDefaultBackground; }
    void SetDefaultBackgroundIndex(int n) { m_nDefaultBackground = n; }
    int GetDefaultLayoutIndex() const { return m_nDefaultLayout; }
    void SetDefaultLayoutIndex(int n) { m_nDefaultLayout = n; }

    // Adds and removes pages of the kinds (bit 0 main, bit 1 group) to match
    // the project's groups and albums, then numbers them and sets every
    // button's album, visibility and action. TRUE when pages were added or
    // removed; FALSE without a project.
    BOOL SyncPages(int kinds);
    // Numbers the pages and sets the buttons from the project, without
    // adding or removing pages.
    void RefreshPages(int kinds);
    // No pages, forgotten posters, then main and group pages on.
    void Reset();

    // The album or the group an album button stands for; both null unless
    // the item is an album button whose album index names an album.
    void ResolveButtonTarget(const CProjMenuPageItem* item, CAlbum** album,
                             CAlbumGrp** group) const;
    // Gives the button that plays the album the picture of an item.
    void SetAlbumPicture(CAlbum* album, const CAlbumItem* item);
    // Overall page index of the first page with a button that plays the
    // album (and that button's number), or -1.
    int FindAlbumButton(int albumIndex, int* button) const;
    // FindAlbumButton, else the same for the first album of the album's
    // group that has slides.
    int FindAlbumEntry(int albumIndex, int* button) const;

    // Remembered posters.
    void UpdateAlbumPoster(CProjMenuPageItem* item, CAlbum* album);
    void UpdateGroupPoster(CProjMenuPageItem* item, CAlbumGrp* group);
    static void UpdateAlbumCustomFlags(CPoster& poster, const CAlbum* album);
    static void UpdateGroupCustomFlags(CPoster& poster, const CAlbumGrp* group);
    void RebuildPosterMaps();
    // After the menu editor changed a button: its custom flags, and its
    // poster into the remembered one of its album or group.
    void StoreButtonPoster(CProjMenuPageItem* item);
    void ClearPosterMaps();
    // The remembered poster of an album or group; null when none.
    const CPoster* GetAlbumPoster(const CAlbum* album) const;
    const CPoster* GetGroupPoster(const CAlbumGrp* group) const;

    void CollectMediaPaths(std::map<std::string, int>& map) const;

private:
    using PageList = std::vector<std::unique_ptr<CProjMenuPage>>;
    using PosterMap = std::map<std::uint64_t, std::unique_ptr<CPoster>>;

    BOOL SyncMainPages();
    BOOL SyncGroupPages();
    void RefreshMainPages();
    void RefreshGroupPages();
    CProjMenuPage* AddPageTo(PageList& list, const PageList& other, int kind, int groupIndex);
    // The kind-1 count a new page adds; a page copied from one without
    // album buttons gets the default layout instead, so building ends.
    int AlbumButtonsOf(CProjMenuPage* page);
    int FindButton(int albumIndex, int* button) const;

    CProject* m_pProject = nullptr;
    int m_nMenuType = 0;
    PageList m_mainPages;
    PageList m_groupPages;
    int m_nCurrentPage = -1;
    int m_nReserved = 1;
    int m_nDefaultBackground = 0;
    int m_nDefaultLayout = kDefaultLayout;
    std::vector<std::string> m_backgrounds;
    std::vector<std::unique_ptr<CProjMenuPageLayout>> m_layouts;
    PosterMap m_albumPosters;
    PosterMap m_groupPosters;
};
