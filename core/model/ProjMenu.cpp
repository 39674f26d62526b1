/*
 * Keeps the pages of a disc menu in step with the project's groups and albums. SyncPages first
 * adds or removes pages until there are enough album buttons, then RefreshPages gives the buttons
 * their album, picture, visibility and action. The mapping lies in button order alone: the album
 * buttons of the main pages, counted through, stand for the groups in turn, and those of a group's
 * pages for its albums. Posters remembered by serial number carry the user's pictures and labels
 * across such rebuilds, and after loading they are derived from the pages again.
 */
#include "core/model/ProjMenu.h"

#include <algorithm>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/ModelUtil.h"
#include "core/model/Project.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/Exception.h"
#include "util/FileUtil.h"

using namespace pixvane::model;

IMPLEMENT_SERIAL(CProjMenu, CProjItem, 0)

namespace {

using Item = CProjMenuPageItem;

bool ValidGroupIndex(int g, int groups) {
    return g >= 0 && g < groups;
}

}  // namespace

CProjMenu::CProjMenu() {
    std::string folder;
    // If the folder is not found the background list stays empty, and the first page is then made
    // without a default background.
    if (GetAppFolder(0, folder))
        ListFiles(folder, std::string(), "jpg", m_backgrounds);
    for (int i = 0; i < CProjMenuPageLayout::kBuiltInCount; ++i) {
        int buttons = 1, type = 0;
        CProjMenuPageLayout::GetBuiltInShape(i, buttons, type);
        m_layouts.push_back(std::make_unique<CProjMenuPageLayout>(buttons, type));
    }
}

CProjMenu::~CProjMenu() {
    m_mainPages.clear();
    m_groupPages.clear();
    ClearPosterMaps();
    m_layouts.clear();
}

void CProjMenu::SetMenuType(int type) {
    // An unchanged type does not sync the pages. Reset relies on the reverse: it zeroes
    // m_nMenuType first so that its call gets past this test.
    if (type == m_nMenuType)
        return;
    m_nMenuType = type;
    SyncPages(3);
}

// Here and in the other methods taking kinds, the argument is a bit mask: 1 for main pages, 2 for
// group pages, 3 for both.
int CProjMenu::GetPageCount(int kinds) const {
    int count = 0;
    if (kinds & 1)
        count += static_cast<int>(m_mainPages.size());
    if (kinds & 2)
        count += static_cast<int>(m_groupPages.size());
    return count;
}

// An index out of range gives null, unlike GetBackgroundAt and GetLayoutAt, which throw.
CProjMenuPage* CProjMenu::GetPage(int kind, int n) const {
    const auto& list = kind == CProjMenuPage::kMainPage ? m_mainPages : m_groupPages;
    return n >= 0 && n < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(n)].get()
                                                       : nullptr;
}

// Counts through both lists, main pages first: with 2 main pages, index 3 is the group page at
// position 1. GetPageIndex does the reverse without checking its argument.
CProjMenuPage* CProjMenu::GetPageAt(int i) const {
    int mainCount = static_cast<int>(m_mainPages.size());
    return i < mainCount ? GetPage(CProjMenuPage::kMainPage, i)
                         : GetPage(CProjMenuPage::kGroupPage, i - mainCount);
}

int CProjMenu::GetPageIndex(int kind, int n) const {
    return kind == CProjMenuPage::kMainPage ? n : n + static_cast<int>(m_mainPages.size());
}

const std::string& CProjMenu::GetBackgroundAt(int n) const {
    if (n < 0 || n >= GetBackgroundCount())
        AfxThrowInvalidArgException("menu background " + std::to_string(n));
    return m_backgrounds[static_cast<std::size_t>(n)];
}

CProjMenuPageLayout* CProjMenu::GetLayoutAt(int n) const {
    if (n < 0 || n >= GetLayoutCount())
        AfxThrowInvalidArgException("menu layout " + std::to_string(n));
    return m_layouts[static_cast<std::size_t>(n)].get();
}

CProjMenuPage* CProjMenu::AddPage(int kind, int groupIndex) {
    if (kind == CProjMenuPage::kMainPage)
        return AddPageTo(m_mainPages, m_groupPages, kind, groupIndex);
    return AddPageTo(m_groupPages, m_mainPages, kind, groupIndex);
}

CProjMenuPage* CProjMenu::AddPageTo(PageList& list, const PageList& other, int kind,
                                    int groupIndex) {
    auto page = std::make_unique<CProjMenuPage>(kind, groupIndex);
    // A new page takes its look from the last page of its own list, failing that from the last
    // page of the other list, and the defaults serve just the very first page.
    if (!list.empty()) {
        list.back()->CopyTo(page.get(), CProjMenuPage::kCopyAll);
    } else if (!other.empty()) {
        other.back()->CopyTo(page.get(), CProjMenuPage::kCopyAll);
    } else {
        // The first page of the menu.
        if (m_nDefaultBackground >= 0 && m_nDefaultBackground < GetBackgroundCount())
            page->SetBackground(m_backgrounds[static_cast<std::size_t>(m_nDefaultBackground)]);
        int layout = m_nDefaultLayout >= 0 && m_nDefaultLayout < GetLayoutCount() ? m_nDefaultLayout
                                                                                  : kDefaultLayout;
        page->ApplyLayout(GetLayoutAt(layout), TRUE);
    }
    // Pages go to the end of the list, so the pages of one group need not lie side by side. The
    // returned pointer stays good while the list owns the page, even when the vector grows.
    list.push_back(std::move(page));
    return list.back().get();
}

int CProjMenu::AlbumButtonsOf(CProjMenuPage* page) {
    // The sync loops add up this count until the groups or albums are covered. A page copied from
    // one without album buttons would add nothing to the sum, so it is given the default layout
    // here.
    int count = page->CountItemsOfKind(Item::kAlbumButton);
    if (count > 0)
        return count;
    int layout = m_nDefaultLayout >= 0 && m_nDefaultLayout < GetLayoutCount() ? m_nDefaultLayout
                                                                              : kDefaultLayout;
    page->ApplyLayout(GetLayoutAt(layout), TRUE);
    return page->CountItemsOfKind(Item::kAlbumButton);
}

void CProjMenu::DeleteAllPages(int kinds) {
    if (kinds & 1)
        m_mainPages.clear();
    if (kinds & 2)
        m_groupPages.clear();
    // The current page is dropped even if one kind of page remains. The poster maps are left
    // alone, so the user's choices outlive the pages.
    m_nCurrentPage = -1;
}

BOOL CProjMenu::SyncPages(int kinds) {
    if (m_pProject == nullptr)
        return FALSE;
    // Reports pages added or removed, not changes the refresh makes to buttons.
    BOOL changed = FALSE;
    if ((kinds & 1) && SyncMainPages())
        changed = TRUE;
    if ((kinds & 2) && SyncGroupPages())
        changed = TRUE;
    // The refresh waits until both lists have their final pages, because main and group pages link
    // to each other by list position.
    if (((kinds & 1) && !m_mainPages.empty()) || ((kinds & 2) && !m_groupPages.empty()))
        RefreshPages(kinds);
    return changed;
}

BOOL CProjMenu::SyncMainPages() {
    if (!HasMenuType(kMainPages)) {
        BOOL had = !m_mainPages.empty();
        m_mainPages.clear();
        return had;
    }
    const int n = m_pProject->GetGroupCount();
    BOOL changed = FALSE;
    // Pages are kept until their album buttons cover the n groups. With 6 buttons a page and 8
    // groups the sums are 6 and 12, so a third page is erased. With 14 groups three such pages are
    // needed, and the missing ones are added below. If n is 0 the first existing page is already
    // enough and stays, but none is created.
    int sum = 0;
    for (std::size_t i = 0; i < m_mainPages.size(); ++i) {
        sum += m_mainPages[i]->CountItemsOfKind(Item::kAlbumButton);
        if (sum >= n) {
            if (i + 1 < m_mainPages.size()) {
                m_mainPages.erase(m_mainPages.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                  m_mainPages.end());
                changed = TRUE;
            }
            break;
        }
    }
    while (sum < n) {
        sum += AlbumButtonsOf(AddPage(CProjMenuPage::kMainPage, 0));
        changed = TRUE;
    }
    return changed;
}

BOOL CProjMenu::SyncGroupPages() {
    if (!HasMenuType(kGroupPages)) {
        BOOL had = !m_groupPages.empty();
        m_groupPages.clear();
        return had;
    }
    const int groups = m_pProject->GetGroupCount();
    BOOL changed = FALSE;
    for (int g = 0; g < groups; ++g) {
        const int a = m_pProject->GetGroup(g)->GetAlbumCount();
        // For each group its pages are walked in order and kept until they hold enough buttons.
        // With 5 albums and 4 buttons a page the sums are 4 and 8, so a third page of that group
        // is dropped. Pages with an invalid group index go in the same walk.
        int sum = 0;
        bool full = false;
        for (auto it = m_groupPages.begin(); it != m_groupPages.end();) {
            const int index = (*it)->GetGroupIndex();
            // A group of one album, or none, has nothing to choose from.
            bool drop = !ValidGroupIndex(index, groups) || (index == g && (a <= 1 || full));
            if (drop) {
                it = m_groupPages.erase(it);
                changed = TRUE;
                continue;
            }
            if (index == g) {
                sum += (*it)->CountItemsOfKind(Item::kAlbumButton);
                full = sum >= a;
            }
            ++it;
        }
        // Such a group has just lost its pages and must not get new ones from the loop below.
        if (a <= 1)
            continue;
        while (sum < a) {
            sum += AlbumButtonsOf(AddPage(CProjMenuPage::kGroupPage, g));
            changed = TRUE;
        }
    }
    // Matters when the project has no groups at all: the loop above then never runs, and leftover
    // pages have to be removed here.
    auto stale = std::remove_if(m_groupPages.begin(), m_groupPages.end(), [&](const auto& page) {
        return !ValidGroupIndex(page->GetGroupIndex(), groups);
    });
    if (stale != m_groupPages.end()) {
        m_groupPages.erase(stale, m_groupPages.end());
        changed = TRUE;
    }
    return changed;
}

void CProjMenu::RefreshPages(int kinds) {
    if (m_pProject == nullptr)
        return;
    // Main pages come first because the group pages' links back to them count enabled buttons,
    // which depends on what was hidden here.
    if (kinds & 1)
        RefreshMainPages();
    if (kinds & 2)
        RefreshGroupPages();
}

void CProjMenu::RefreshMainPages() {
    const int count = static_cast<int>(m_mainPages.size());
    // Runs on across pages: after a first page with 4 album buttons, the second page starts at
    // group 4.
    int k = 0;  // the next group to show
    for (int i = 0; i < count; ++i) {
        CProjMenuPage* page = m_mainPages[static_cast<std::size_t>(i)].get();
        page->SetPageNumber(i + 1, count);
        bool titled = false;
        for (int n = 0; n < page->GetItemCount(); ++n) {
            Item* item = page->GetItem(n);
            // Each refresh starts from a visible button without action, so nothing set for an
            // earlier project state lingers.
            item->SetHidden(FALSE);
            item->SetAction(kActionNone, 0, 0);
            switch (item->GetKind()) {
                case Item::kTitle:
                    // The default text goes to the first title of the page, and just when it is
                    // empty; text already there is kept.
                    if (!titled && item->GetPoster().GetLabel().GetText().empty())
                        item->GetPoster().GetLabel().SetText(LoadDecoratedString(10277, 0));
                    titled = true;
                    break;
                case Item::kAlbumButton: {
                    // The number moves on even when the button ends up hidden. RefreshGroupPages
                    // relies on album button g standing for group g when it looks for the way
                    // back.
                    const int g = k++;
                    CAlbumGrp* group = m_pProject->GetGroup(g);
                    // A group without albums has nothing to play either.
                    if (group == nullptr || group->GetAlbumCount() == 0) {
                        item->SetAlbumIndex(-1);
                        item->SetHidden(TRUE);
                        break;
                    }
                    // The button carries the index of the group's first album even when it opens a
                    // group page. ResolveButtonTarget finds the group through that index.
                    const int albumIndex = m_pProject->GetAlbumIndex(group->GetAlbum(0));
                    item->SetAlbumIndex(albumIndex);
                    UpdateGroupPoster(item, group);
                    if (!m_groupPages.empty() && group->GetAlbumCount() > 1) {
                        // The button leads to the group's first page; p is a position in the group
                        // list, not an index for GetPageAt.
                        for (std::size_t p = 0; p < m_groupPages.size(); ++p) {
                            if (m_groupPages[p]->GetGroupIndex() == g) {
                                item->SetAction(kActionGroupPage, static_cast<int>(p), 0);
                                break;
                            }
                        }
                    } else {
                        item->SetAction(kActionPlayAlbum, albumIndex, 0);
                    }
                    break;
                }
                case Item::kPreviousPage:
                    if (i == 0)
                        item->SetHidden(TRUE);
                    else
                        item->SetAction(kActionMainPage, i - 1, 0);
                    break;
                case Item::kNextPage:
                    if (i == count - 1)
                        item->SetHidden(TRUE);
                    else
                        item->SetAction(kActionMainPage, i + 1, 0);
                    break;
                case Item::kMainMenu:
                    item->SetHidden(TRUE);
                    break;
                case Item::kPlayAll:
                    item->SetAction(kActionPlayAll, 0, 0);
                    break;
                default:
                    break;
            }
        }
    }
}

void CProjMenu::RefreshGroupPages() {
    const int groups = m_pProject->GetGroupCount();
    std::vector<int> total(static_cast<std::size_t>(std::max(groups, 0)), 0);
    // The pages of each group are counted beforehand, since page numbers and the next-page buttons
    // need the total from the first page on. An invalid index would run past the vector, hence the
    // exception; SyncGroupPages has removed such pages when the refresh comes from there.
    for (const auto& page : m_groupPages) {
        if (!ValidGroupIndex(page->GetGroupIndex(), groups))
            AfxThrowInvalidArgException("group page of group " +
                                        std::to_string(page->GetGroupIndex()));
        ++total[static_cast<std::size_t>(page->GetGroupIndex())];
    }
    // Progress is kept per group because pages of different groups may be interleaved. A group of
    // 6 albums on two pages of 4 buttons shows albums 0 to 3, then 4 and 5, and the last two
    // buttons are hidden.
    std::vector<int> seen(total.size(), 0), next(total.size(), 0);
    // Position in the group list of the page of group g before or after pos.
    auto neighbour = [&](int pos, int g, int step) {
        // Steps over pages of other groups. The callers ask just when seen and total show that the
        // group has a page on that side.
        for (int p = pos + step; p >= 0 && p < static_cast<int>(m_groupPages.size()); p += step) {
            if (m_groupPages[static_cast<std::size_t>(p)]->GetGroupIndex() == g)
                return p;
        }
        return -1;
    };
    for (int pos = 0; pos < static_cast<int>(m_groupPages.size()); ++pos) {
        CProjMenuPage* page = m_groupPages[static_cast<std::size_t>(pos)].get();
        const int g = page->GetGroupIndex();
        const auto gi = static_cast<std::size_t>(g);
        CAlbumGrp* group = m_pProject->GetGroup(g);
        if (++seen[gi] == 1)
            next[gi] = 0;
        page->SetPageNumber(seen[gi], total[gi]);
        bool titled = false;
        for (int n = 0; n < page->GetItemCount(); ++n) {
            Item* item = page->GetItem(n);
            item->SetHidden(FALSE);
            item->SetAction(kActionNone, 0, 0);
            switch (item->GetKind()) {
                case Item::kTitle:
                    if (!titled && item->GetPoster().GetLabel().GetText().empty())
                        item->GetPoster().GetLabel().SetText(
                            FillTextArg(LoadDecoratedString(10281, 0), group->GetName(FALSE)));
                    titled = true;
                    break;
                case Item::kAlbumButton: {
                    // The counter also moves past the last album; a null album marks a button with
                    // nothing to show.
                    CAlbum* album = group->GetAlbum(next[gi]++);
                    if (album == nullptr) {
                        item->SetAlbumIndex(-1);
                        item->SetHidden(TRUE);
                        break;
                    }
                    UpdateAlbumPoster(item, album);
                    const int albumIndex = m_pProject->GetAlbumIndex(album);
                    item->SetAlbumIndex(albumIndex);
                    item->SetAction(kActionPlayAlbum, albumIndex, 0);
                    break;
                }
                case Item::kPreviousPage:
                    if (seen[gi] == 1)
                        item->SetHidden(TRUE);
                    else
                        item->SetAction(kActionGroupPage, neighbour(pos, g, -1), 0);
                    break;
                case Item::kNextPage:
                    if (seen[gi] == total[gi])
                        item->SetHidden(TRUE);
                    else
                        item->SetAction(kActionGroupPage, neighbour(pos, g, 1), 0);
                    break;
                case Item::kMainMenu: {
                    // Back to the main page that shows the group's button,
                    // with that button selected.
                    int c = g;
                    // Takes off the album buttons of each main page until the rest falls inside
                    // one. For group 5 and 4 buttons a page, c goes from 5 to 1, so the target is
                    // button 1 of page 1. If that page's button 0 is hidden, the number passed on
                    // is 0.
                    for (std::size_t p = 0; p < m_mainPages.size(); ++p) {
                        const CProjMenuPage* main = m_mainPages[p].get();
                        const int buttons = main->CountItemsOfKind(Item::kAlbumButton);
                        if (buttons > c) {
                            // Its number among the page's selectable buttons,
                            // which skips hidden album buttons before it.
                            int number = 0;
                            for (int b = 0; b < c; ++b)
                                number += main->GetItemOfKind(Item::kAlbumButton, b)->IsEnabled();
                            item->SetAction(kActionMainPage, static_cast<int>(p), number);
                            break;
                        }
                        c -= buttons;
                    }
                    break;
                }
                case Item::kPlayAll:
                    item->SetHidden(TRUE);
                    break;
                default:
                    break;
            }
        }
    }
}

void CProjMenu::Reset() {
    // Forgetting the posters as well as the pages is what drops the user's pictures and labels;
    // otherwise the new pages would take them up again.
    DeleteAllPages(3);
    ClearPosterMaps();
    m_nMenuType = 0;
    m_nReserved = 1;
    SetMenuType(kMainPages | kGroupPages);
}

void CProjMenu::ResolveButtonTarget(const CProjMenuPageItem* item, CAlbum** album,
                                    CAlbumGrp** group) const {
    // Both outputs are cleared first, and at most one is set afterwards: a button stands either
    // for an album or for a group.
    if (album != nullptr)
        *album = nullptr;
    if (group != nullptr)
        *group = nullptr;
    if (item == nullptr || item->GetKind() != Item::kAlbumButton || m_pProject == nullptr)
        return;
    CAlbum* target = m_pProject->GetAlbum(item->GetAlbumIndex());
    if (target == nullptr)
        return;
    CAlbumGrp* owner = target->GetGroup();
    // Searches the groups when the album itself does not name its group.
    for (int g = 0; owner == nullptr && g < m_pProject->GetGroupCount(); ++g) {
        if (m_pProject->GetGroup(g)->IndexOfAlbum(target) >= 0)
            owner = m_pProject->GetGroup(g);
    }
    int type = 0;
    item->GetAction(&type, nullptr, nullptr);
    // The play action alone does not tell, because the main page's button of a one-album group
    // plays that album directly. Such a button counts as the group's. In a group of three, a
    // button on its group page stands for the album, while the main page's button stands for the
    // group.
    if (type == kActionPlayAlbum && owner != nullptr && owner->GetAlbumCount() > 1 &&
        HasMenuType(kGroupPages)) {
        if (album != nullptr)
            *album = target;
    } else if (group != nullptr) {
        *group = owner;
    }
}

void CProjMenu::SetAlbumPicture(CAlbum* album, const CAlbumItem* item) {
    if (album == nullptr || item == nullptr || m_pProject == nullptr)
        return;
    const int a = m_pProject->GetAlbumIndex(album);
    if (a < 0)
        return;
    CAlbumGrp* group = album->GetGroup();
    // A group with one album shares its button with that album, so the button search and the
    // remembered posters below treat the two together.
    const bool single = group != nullptr && group->GetAlbumCount() == 1;
    CProjMenuPageItem* button = nullptr;
    for (int i = 0; i < GetPageCount(3) && button == nullptr; ++i) {
        const CProjMenuPage* page = GetPageAt(i);
        for (int b = 0; b < page->GetButtonCount(); ++b) {
            CProjMenuPageItem* candidate = page->GetButton(b);
            int type = 0;
            candidate->GetAction(&type, nullptr, nullptr);
            if (candidate->GetKind() == Item::kAlbumButton && candidate->GetAlbumIndex() == a &&
                (type == kActionPlayAlbum || (single && type == kActionGroupPage))) {
                button = candidate;
                break;
            }
        }
    }
    if (button == nullptr)
        return;
    CPoster& poster = button->GetPoster();
    // Takes over the media alone; the button's label stays as it is.
    poster.CopyMediaFrom(*item);
    // The picture is the user's choice now; without the flag the next
    // refresh would put the album's first picture back.
    CAlbum* targetAlbum = nullptr;
    CAlbumGrp* targetGroup = nullptr;
    ResolveButtonTarget(button, &targetAlbum, &targetGroup);
    if (targetAlbum != nullptr)
        UpdateAlbumCustomFlags(poster, targetAlbum);
    else if (targetGroup != nullptr)
        UpdateGroupCustomFlags(poster, targetGroup);
    // This has to follow the flag update, as CopyFrom carries the flags into the remembered
    // poster. An album without an entry gets none here.
    if (auto it = m_albumPosters.find(album->GetSerial()); it != m_albumPosters.end())
        it->second->CopyFrom(poster);
    if (single) {
        if (auto it = m_groupPosters.find(group->GetSerial()); it != m_groupPosters.end())
            it->second->CopyFrom(poster);
    }
}

int CProjMenu::FindButton(int albumIndex, int* button) const {
    for (int i = 0; i < GetPageCount(3); ++i) {
        const CProjMenuPage* page = GetPageAt(i);
        for (int b = 0; b < page->GetButtonCount(); ++b) {
            int type = 0, target = 0;
            page->GetButton(b)->GetAction(&type, &target, nullptr);
            // The action is tested as well as the index, because a main page button that opens a
            // group page also carries the index of the group's first album. The returned page
            // number counts through both lists; button is left untouched when nothing is found.
            if (type == kActionPlayAlbum && page->GetButton(b)->GetAlbumIndex() == albumIndex) {
                if (button != nullptr)
                    *button = b;
                return i;
            }
        }
    }
    return -1;
}

int CProjMenu::FindAlbumButton(int albumIndex, int* button) const {
    return FindButton(albumIndex, button);
}

int CProjMenu::FindAlbumEntry(int albumIndex, int* button) const {
    // An album may have no button of its own, for example when the menu has no group pages. The
    // page is then found through the album that FindNonEmptyAlbum picks from its group.
    int page = FindButton(albumIndex, button);
    if (page >= 0 || m_pProject == nullptr)
        return page;
    CAlbum* album = m_pProject->GetAlbum(albumIndex);
    CAlbumGrp* group = album != nullptr ? album->GetGroup() : nullptr;
    if (group == nullptr)
        return -1;
    CAlbum* first = group->FindNonEmptyAlbum(0, FALSE);
    if (first == nullptr)
        return -1;
    return FindButton(m_pProject->GetAlbumIndex(first), button);
}

namespace {

// The poster remembered for an album or group (by its serial, so user choices
// survive page rebuilds) follows what it brings unless the user chose it.
template <class Owner>
void UpdatePoster(CProjMenuPageItem* item, const Owner* owner,
                  std::unique_ptr<CPoster>& remembered) {
    // The reference is a slot in one of the poster maps. The callers' operator[] creates it empty
    // on first use, which leads to the else branch. Picture and label are judged apart, so a label
    // typed by the user stays while the picture still follows the owner.
    if (remembered) {
        if (!remembered->IsPictureCustom())
            remembered->SetFilePath(owner->GetFirstFilePath());
        if (!remembered->IsLabelCustom())
            remembered->GetLabel().SetText(owner->GetName(FALSE));
    } else {
        // The button may have shown something else before: what it brings
        // is the owner's own picture and name, chosen by nobody.
        remembered = std::make_unique<CPoster>(item->GetPoster());
        remembered->SetFilePath(owner->GetFirstFilePath());
        remembered->GetLabel().SetText(owner->GetName(FALSE));
        remembered->SetPictureCustom(FALSE);
        remembered->SetLabelCustom(FALSE);
    }
    // Overwrites the button's whole poster, flags included. An edit made on the button alone is
    // therefore lost at the next refresh unless StoreButtonPoster has put it into the map.
    item->GetPoster().CopyFrom(*remembered);
}

}  // namespace

void CProjMenu::UpdateAlbumPoster(CProjMenuPageItem* item, CAlbum* album) {
    if (item != nullptr && album != nullptr)
        UpdatePoster(item, album, m_albumPosters[album->GetSerial()]);
}

void CProjMenu::UpdateGroupPoster(CProjMenuPageItem* item, CAlbumGrp* group) {
    if (item != nullptr && group != nullptr)
        UpdatePoster(item, group, m_groupPosters[group->GetSerial()]);
}

namespace {

void UpdateCustomFlags(CPoster& poster, const std::string& firstPicture, const std::string& name) {
    // The flags come from comparing, not from recording who made a change: choosing the owner's
    // first picture by hand makes the poster follow the owner again. An empty path is custom if
    // the owner does have a picture. Paths are compared without regard to case, names exactly.
    const std::string& file = poster.GetFilePath();
    poster.SetPictureCustom(file.empty() ? !firstPicture.empty()
                                         : !EqualsNoCase(file, firstPicture));
    poster.SetLabelCustom(poster.GetLabel().GetText() != name);
}

}  // namespace

void CProjMenu::UpdateAlbumCustomFlags(CPoster& poster, const CAlbum* album) {
    if (album != nullptr)
        UpdateCustomFlags(poster, album->GetFirstFilePath(), album->GetName(FALSE));
}

void CProjMenu::UpdateGroupCustomFlags(CPoster& poster, const CAlbumGrp* group) {
    if (group != nullptr)
        UpdateCustomFlags(poster, group->GetFirstFilePath(), group->GetName(FALSE));
}

void CProjMenu::RebuildPosterMaps() {
    ClearPosterMaps();
    for (int i = 0; i < GetPageCount(3); ++i) {
        const CProjMenuPage* page = GetPageAt(i);
        for (int b = 0; b < page->GetButtonCount(); ++b) {
            CProjMenuPageItem* button = page->GetButton(b);
            if (button->GetKind() != Item::kAlbumButton)
                continue;
            CAlbum* album = nullptr;
            CAlbumGrp* group = nullptr;
            // Needs the project with its groups and albums in place; without them no target is
            // found and the maps stay empty.
            ResolveButtonTarget(button, &album, &group);
            if (album != nullptr) {
                UpdateAlbumCustomFlags(button->GetPoster(), album);
                // If several buttons resolve to the same album the last one wins, as each
                // assignment replaces the poster before it. The same goes for groups.
                m_albumPosters[album->GetSerial()] = std::make_unique<CPoster>(button->GetPoster());
            } else if (group != nullptr) {
                UpdateGroupCustomFlags(button->GetPoster(), group);
                m_groupPosters[group->GetSerial()] = std::make_unique<CPoster>(button->GetPoster());
            }
        }
    }
}

void CProjMenu::StoreButtonPoster(CProjMenuPageItem* item) {
    if (item == nullptr || item->GetKind() != Item::kAlbumButton)
        return;
    CAlbum* album = nullptr;
    CAlbumGrp* group = nullptr;
    // Works back from the edited button to its album or group, sets the custom flags, then updates
    // the remembered poster. The next refresh copies that poster to the button, so the edit
    // survives. Where no poster is remembered yet, just the button's flags change.
    ResolveButtonTarget(item, &album, &group);
    if (album != nullptr) {
        UpdateAlbumCustomFlags(item->GetPoster(), album);
        if (auto it = m_albumPosters.find(album->GetSerial()); it != m_albumPosters.end())
            it->second->CopyFrom(item->GetPoster());
    } else if (group != nullptr) {
        UpdateGroupCustomFlags(item->GetPoster(), group);
        if (auto it = m_groupPosters.find(group->GetSerial()); it != m_groupPosters.end())
            it->second->CopyFrom(item->GetPoster());
    }
}

void CProjMenu::ClearPosterMaps() {
    m_albumPosters.clear();
    m_groupPosters.clear();
}

const CPoster* CProjMenu::GetAlbumPoster(const CAlbum* album) const {
    if (album == nullptr)
        return nullptr;
    // The map owns the poster, so the pointer must not be kept beyond a call that clears or
    // rebuilds the maps, such as Reset or loading.
    auto it = m_albumPosters.find(album->GetSerial());
    return it != m_albumPosters.end() ? it->second.get() : nullptr;
}

const CPoster* CProjMenu::GetGroupPoster(const CAlbumGrp* group) const {
    if (group == nullptr)
        return nullptr;
    auto it = m_groupPosters.find(group->GetSerial());
    return it != m_groupPosters.end() ? it->second.get() : nullptr;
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
        // Main pages come before group pages, each list led by its count; the reading loop below
        // depends on this order. The poster maps are not written.
        for (const auto* list : {&m_mainPages, &m_groupPages}) {
            ar << static_cast<int>(list->size());
            for (const auto& page : *list)
                ar.WriteObject(page.get());
        }
        return;
    }
    double v = CheckBodyVersion(ar, "disc menu");
    {
        ObjectReadScope scope;
        DeleteAllPages(3);
        ar >> m_nMenuType;
        m_nReserved = 1;
        // Bodies before version 16 lack this value and get 1.
        if (v >= 16)
            ar >> m_nReserved;
        for (auto* list : {&m_mainPages, &m_groupPages}) {
            int count = ReadElementCount(ar, 2, "menu pages");
            for (int i = 0; i < count; ++i) {
                CProjMenuPage* page = PXVN_READ_NEW_OBJECT(ar, CProjMenuPage, "menu page");
                // The list owns a copy of the page read. A null object is skipped, so fewer pages
                // than the count may result.
                if (page != nullptr)
                    list->push_back(std::make_unique<CProjMenuPage>(*page));
            }
        }
    }
    // Fills the maps from the buttons just read, and so recovers which pictures and labels differ
    // from those of their album or group. Without this the first refresh would replace them with
    // the owners' own.
    RebuildPosterMaps();
}
