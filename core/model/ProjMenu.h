#pragma once
// The project's disc menu: the menu type, the reserved value and the two
// page lists with the menu body.
//
// Layouts, the background list, remembered posters and page building
// (SyncPages beyond dropping the pages a menu type turns off) come with menu
// page building.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/ProjItem.h"
#include "core/model/ProjMenuPage.h"

class CProject;

class CProjMenu : public CProjItem {
    DECLARE_SERIAL(CProjMenu)
public:
    CProjMenu() = default;
    ~CProjMenu() override = default;

    void Serialize(CArchive& ar) override;

    void SetProject(CProject* project) { m_pProject = project; }
    CProject* GetProject() const { return m_pProject; }

    int GetMenuType() const { return m_nMenuType; }
    void SetMenuType(int type);
    // Mask 0: any menu; else every bit of the mask is on.
    BOOL HasMenuType(int mask) const {
        return mask == 0 ? m_nMenuType != 0 : (m_nMenuType & mask) == mask;
    }
    // Bit 0 counts the main pages, bit 1 the group pages.
    int GetPageCount(int kinds) const;
    // Page n of the main pages (kind 1) or of the group pages (any other
    // kind); null when absent.
    CProjMenuPage* GetPage(int kind, int n) const;
    // By overall index: main pages first, then group pages.
    CProjMenuPage* GetPageAt(int i) const;
    int GetPageIndex(int kind, int n) const;
    // A new page at the end of the main list (kind 1) or the group list.
    // Taking layout, background and music from a neighbour page comes with
    // page building.
    CProjMenuPage* AddPage(int kind, int groupIndex);
    // Bit 0 the main pages, bit 1 the group pages; no page is current after.
    void DeleteAllPages(int kinds);
    int GetCurrentPageIndex() const { return m_nCurrentPage; }
    CProjMenuPage* GetCurrentPage() const {
        return m_nCurrentPage < 0 ? nullptr : GetPageAt(m_nCurrentPage);
    }
    void SetCurrentPage(int i) { m_nCurrentPage = i; }

    // Keeps the page lists in step with the project; so far it only drops
    // the pages the menu type turns off (building pages comes later).
    BOOL SyncPages(int kinds);
    void Reset();
    void CollectMediaPaths(std::map<std::string, int>& map) const;

private:
    CProject* m_pProject = nullptr;
    int m_nMenuType = 0;
    std::vector<std::unique_ptr<CProjMenuPage>> m_mainPages;
    std::vector<std::unique_ptr<CProjMenuPage>> m_groupPages;
    int m_nCurrentPage = -1;
    int m_nReserved = 1;
};
