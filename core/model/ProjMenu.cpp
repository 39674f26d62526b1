#include "core/model/ProjMenu.h"

#include "core/model/ModelUtil.h"
#include "platform/mfc/Archive.h"

using namespace pixvane::model;

IMPLEMENT_SERIAL(CProjMenu, CProjItem, 0)

void CProjMenu::SetMenuType(int type) {
    if (type == m_nMenuType)
        return;
    m_nMenuType = type;
    SyncPages(3);
}

int CProjMenu::GetPageCount(int kinds) const {
    int count = 0;
    if (kinds & 1)
        count += static_cast<int>(m_mainPages.size());
    if (kinds & 2)
        count += static_cast<int>(m_groupPages.size());
    return count;
}

CProjMenuPage* CProjMenu::GetPage(int kind, int n) const {
    const auto& list = kind == CProjMenuPage::kMainPage ? m_mainPages : m_groupPages;
    return n >= 0 && n < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(n)].get()
                                                       : nullptr;
}

CProjMenuPage* CProjMenu::GetPageAt(int i) const {
    int mainCount = static_cast<int>(m_mainPages.size());
    return i < mainCount ? GetPage(CProjMenuPage::kMainPage, i)
                         : GetPage(CProjMenuPage::kGroupPage, i - mainCount);
}

int CProjMenu::GetPageIndex(int kind, int n) const {
    return kind == CProjMenuPage::kMainPage ? n : n + static_cast<int>(m_mainPages.size());
}

CProjMenuPage* CProjMenu::AddPage(int kind, int groupIndex) {
    auto& list = kind == CProjMenuPage::kMainPage ? m_mainPages : m_groupPages;
    list.push_back(std::make_unique<CProjMenuPage>(kind, groupIndex));
    return list.back().get();
}

void CProjMenu::DeleteAllPages(int kinds) {
    if (kinds & 1)
        m_mainPages.clear();
    if (kinds & 2)
        m_groupPages.clear();
    m_nCurrentPage = -1;
}

BOOL CProjMenu::SyncPages(int kinds) {
    if (m_pProject == nullptr)
        return FALSE;
    // Menu type 0 means no pages at all.
    BOOL changed = FALSE;
    if ((kinds & 1) && !HasMenuType(1) && !m_mainPages.empty()) {
        m_mainPages.clear();
        changed = TRUE;
    }
    if ((kinds & 2) && !HasMenuType(2) && !m_groupPages.empty()) {
        m_groupPages.clear();
        changed = TRUE;
    }
    return changed;
}

void CProjMenu::Reset() {
    DeleteAllPages(3);
    m_nMenuType = 0;
    m_nReserved = 1;
}

void CProjMenu::CollectMediaPaths(std::map<std::string, int>& map) const {
    for (const auto& page : m_mainPages)
        page->CollectMediaPaths(map);
    for (const auto& page : m_groupPages)
        page->CollectMediaPaths(map);
}

void CProjMenu::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_nMenuType << m_nReserved;
        for (const auto* list : {&m_mainPages, &m_groupPages}) {
            ar << static_cast<int>(list->size());
            for (const auto& page : *list)
                ar.WriteObject(page.get());
        }
        return;
    }
    double v = CheckBodyVersion(ar, "disc menu");
    ObjectReadScope scope;
    DeleteAllPages(3);
    ar >> m_nMenuType;
    m_nReserved = 1;
    if (v >= 16)
        ar >> m_nReserved;
    for (auto* list : {&m_mainPages, &m_groupPages}) {
        int count = ReadElementCount(ar, 2, "menu pages");
        for (int i = 0; i < count; ++i) {
            CProjMenuPage* page = PXVN_READ_NEW_OBJECT(ar, CProjMenuPage, "menu page");
            if (page != nullptr)
                list->push_back(std::make_unique<CProjMenuPage>(*page));
        }
    }
}
