#pragma once
// The project's disc menu.
//
// So far: the menu type, the reserved value and the two page lists with
// the menu body. Pages (CProjMenuPage: background poster, music, items),
// layouts, remembered posters and page building (SyncPages) come with the
// disc-menu issue; until then a stored page cannot be created, so a body
// with pages is refused with the archive's bad-class exception.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/ProjItem.h"

class CProject;

class CProjMenuPage : public CObject {
    DECLARE_SERIAL_ABSTRACT(CProjMenuPage)
public:
    ~CProjMenuPage() override = default;
    virtual void CollectMediaPaths(std::map<std::string, int>& map) const = 0;
    // The page's button-shadow flag, which its posters report as their
    // owner flags.
    virtual int GetButtonShadow() const { return 0; }
    virtual void SetButtonShadow(int) {}

protected:
    CProjMenuPage() = default;
};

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
    int GetPageCount(int kinds) const;
    void DeleteAllPages(int kinds);
    int GetCurrentPageIndex() const { return m_nCurrentPage; }
    void SetCurrentPage(int i) { m_nCurrentPage = i; }

    // Keeps the page lists in step with the project (page building comes
    // with the disc-menu issue; with no pages nothing changes).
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
