/*
 * Holds one disc menu page together: its items, background, music and the name of its layout.
 * ApplyLayout and CopyTo both first bring the item counts into line through SetItemCount, then
 * walk the list with a counter per kind to pair an item with its source. The lookups hand out
 * plain pointers to items the page owns, which are good until that item is deleted. Kinds are
 * compared as ordered numbers and used as table indexes, so the order of the kind values matters
 * here. Loading replaces the list with copies bound to this page.
 */
#include "core/model/ProjMenuPage.h"

#include <cstring>

#include "core/model/MediaPath.h"
#include "core/model/ModelUtil.h"
#include "core/model/ProjMenuPageLayout.h"
#include "services/Settings.h"
#include "platform/gdi/Bitmap.h"
#include "platform/mfc/Archive.h"

using namespace pixvane::model;

IMPLEMENT_SERIAL(CProjMenuPage, CObject, 0)

CProjMenuPage::CProjMenuPage(int kind, int groupIndex) : m_nKind(kind), m_nGroupIndex(groupIndex) {
    m_background.SetFitMode(1);
}

CProjMenuPage::CProjMenuPage(const CProjMenuPage& other)
    : CObject(),
      m_nKind(other.m_nKind),
      m_nGroupIndex(other.m_nGroupIndex),
      m_nPageNumber(other.m_nPageNumber),
      m_nPageCount(other.m_nPageCount),
      m_background(other.m_background),
      m_bButtonShadow(other.m_bButtonShadow),
      m_duration(other.m_duration),
      m_strLayoutName(other.m_strLayoutName),
      m_music(other.m_music),
      m_crSelect(other.m_crSelect),
      m_crActive(other.m_crActive) {
    m_items.reserve(other.m_items.size());
    for (const auto& item : other.m_items) {
        auto copy = std::make_unique<CProjMenuPageItem>(*item);
        // The item's copy constructor keeps the source's page pointer. Without this call the new
        // items would number their labels from the old page and dangle once it is gone.
        copy->SetPage(this);
        m_items.push_back(std::move(copy));
    }
}

CProjMenuPage::~CProjMenuPage() = default;

CProjMenuPageItem* CProjMenuPage::GetItem(int n) const {
    return n >= 0 && n < GetItemCount() ? m_items[static_cast<std::size_t>(n)].get() : nullptr;
}

int CProjMenuPage::CountItemsOfKind(int kind) const {
    int count = 0;
    for (const auto& item : m_items)
        count += item->GetKind() == kind ? 1 : 0;
    return count;
}

CProjMenuPageItem* CProjMenuPage::GetItemOfKind(int kind, int n) const {
    for (const auto& item : m_items) {
        // n drops only when the kind matches, because && stops early. With title, album A, album B
        // and n = 1, A takes n to 0 and B is returned. A negative n finds nothing.
        if (item->GetKind() == kind && n-- == 0)
            return item.get();
    }
    return nullptr;
}

void CProjMenuPage::SetItemCount(int kind, int n) {
    int have = CountItemsOfKind(kind);
    if (have < n) {
        const CProjMenuPageItem* last = have > 0 ? GetItemOfKind(kind, have - 1) : nullptr;
        int flags = 0;
        if (kind == CProjMenuPageItem::kTitle)
            flags = CPoster::kLabelPageCounter;
        else if (kind == CProjMenuPageItem::kAlbumButton)
            flags = last != nullptr ? last->GetPoster().GetLabelFlags() : CPoster::kLabelNumber;
        else if (kind == CProjMenuPageItem::kPlayAll)
            flags = CPoster::kLabelNumber;
        for (; have < n; ++have) {
            auto item = std::make_unique<CProjMenuPageItem>(this, kind);
            item->GetPoster().SetLabelFlags(flags);
            m_items.push_back(std::move(item));
        }
        return;
    }
    // Walks backwards so the last items of the kind go first and the rest keep their order. erase
    // returns the position after the removed item, and the next --it steps in front of it. A
    // negative n acts like 0, as the walk ends at the start of the list.
    for (auto it = m_items.end(); have > n && it != m_items.begin();) {
        --it;
        if ((*it)->GetKind() == kind) {
            it = m_items.erase(it);
            --have;
        }
    }
}

void CProjMenuPage::ApplyLayout(CProjMenuPageLayout* layout, BOOL resetTexts) {
    if (layout == nullptr)
        return;
    // Items store their rectangles in output frame units, so the layout is sized to that frame
    // before its rectangles are read.
    layout->SetSize(CProjMenuPageItem::kFrameWidth, CProjMenuPageItem::kFrameHeight);
    m_strLayoutName = layout->GetName();
    for (int kind = CProjMenuPageItem::kTitle; kind <= CProjMenuPageItem::kPlayAll; ++kind)
        SetItemCount(kind, layout->GetItemCount(kind));
    // Counts the items met so far of each kind, giving the item's number within its kind. In the
    // list title, album, previous, album, the second album asks the layout for album 1.
    int seen[CProjMenuPageItem::kPlayAll + 1] = {};
    for (const auto& item : m_items) {
        const int kind = item->GetKind();
        const int c = seen[kind]++;
        RECT r;
        layout->GetItemRect(&r, kind, c);
        item->SetRect(&r);
        CPoster& poster = item->GetPoster();
        CStyledString label = layout->GetDefaultLabel(kind, c);
        // Titles and album buttons sort below kPreviousPage, so they keep their text and picture
        // even with resetTexts and take only the label style.
        if (resetTexts && kind >= CProjMenuPageItem::kPreviousPage) {
            poster.SetFilePath(layout->GetItemPicture(kind, c));
            poster.GetLabel() = label;
        } else {
            poster.GetLabel().CopyStyleFrom(label);
        }
    }
}

void CProjMenuPage::CopyTo(CProjMenuPage* target, int parts) const {
    if (target == nullptr || target == this)
        return;
    if (parts & kCopyBackground) {
        target->SetBackground(GetBackgroundFile());
        // The range has to follow SetBackground, which resets the target's range to the whole
        // file.
        double start = 0, length = -1;
        m_background.GetTrim(&start, &length);
        target->m_background.SetStoredRange(start, length);
        target->m_bButtonShadow = m_bButtonShadow;
        target->m_duration = m_duration;
    }
    if (parts & kCopyMusic)
        target->m_music.Copy(m_music);
    if (parts & kCopyLayout) {
        target->m_strLayoutName = m_strLayoutName;
        // Matching the counts first gives the target one item for each source item, so the loop
        // below can pair them by kind and number. Actions and the hidden state are not copied.
        for (int kind = CProjMenuPageItem::kTitle; kind <= CProjMenuPageItem::kPlayAll; ++kind)
            target->SetItemCount(kind, CountItemsOfKind(kind));
        int seen[CProjMenuPageItem::kPlayAll + 1] = {};
        for (const auto& item : target->m_items) {
            const int kind = item->GetKind();
            const CProjMenuPageItem* source = GetItemOfKind(kind, seen[kind]++);
            if (source == nullptr)
                continue;
            RECT r;
            // A size of 0 by 0 makes GetRect return the stored rectangle unscaled.
            source->GetRect(&r, 0, 0);
            item->SetRect(&r);
            CPoster& poster = item->GetPoster();
            const CPoster& from = source->GetPoster();
            // Navigation buttons look alike from page to page, so they take the whole poster. A
            // title or album button belongs to its own page or album and takes only the label's
            // style and flags.
            if (kind >= CProjMenuPageItem::kPreviousPage) {
                poster.CopyFrom(from);
            } else {
                poster.GetLabel().CopyStyleFrom(from.GetLabel());
                poster.SetLabelFlags(from.GetLabelFlags());
            }
        }
    }
}

int CProjMenuPage::GetButtonCount() const {
    int count = 0;
    for (const auto& item : m_items)
        count += item->IsEnabled() ? 1 : 0;
    return count;
}

CProjMenuPageItem* CProjMenuPage::GetButton(int n) const {
    if (n < 0)
        return nullptr;
    // The outer loop over kinds sets the disc's numbering, whatever the list order. With play-all,
    // album A, album B in the list, all enabled, A is 0, B is 1 and play-all is 2.
    for (int kind = CProjMenuPageItem::kAlbumButton; kind <= CProjMenuPageItem::kPlayAll; ++kind) {
        for (const auto& item : m_items) {
            if (item->GetKind() == kind && item->IsEnabled() && n-- == 0)
                return item.get();
        }
    }
    return nullptr;
}

void CProjMenuPage::RenderHighlightMask(HBITMAP dib, BOOL /*framesOnly*/) {
    if (dib == nullptr || dib->bits() == nullptr)
        return;
    // Fills whole rows, padding included. The stride is widened before the multiplication, so the
    // size is not computed in int.
    std::memset(dib->bits(), 0xFF, static_cast<std::size_t>(dib->stride()) * dib->height());
    for (const auto& item : m_items) {
        item->SetFrameColor(0);
        item->DrawHighlightFrame(dib);
    }
}

void CProjMenuPage::SetBackground(const std::string& path) {
    m_background.SetFilePath(path);
    // Drops the range chosen for the previous file, which would otherwise cut the new one.
    m_background.SetStoredRange(0, -1);
}

COLORREF CProjMenuPage::GetSelectColor() const {
    // Negative means not set, so 0, which is black, still counts as a colour of the page's own.
    return static_cast<COLORREF>(m_crSelect >= 0 ? m_crSelect
                                                 : GetSettingInt("MenuClrSel", 0x1212D4));
}

COLORREF CProjMenuPage::GetActiveColor() const {
    return static_cast<COLORREF>(m_crActive >= 0 ? m_crActive
                                                 : GetSettingInt("MenuClrAct", 0x24E624));
}

BOOL CProjMenuPage::IsStill() const {
    // The negated test also treats a length that is not a number as playing. A page with no items
    // depends on its background alone.
    if (!(m_background.GetPlayLength(FALSE) < 0.000001))
        return FALSE;
    for (const auto& item : m_items) {
        if (!item->IsStill())
            return FALSE;
    }
    return TRUE;
}

void CProjMenuPage::CollectMediaPaths(std::map<std::string, int>& map) const {
    for (const auto& item : m_items)
        item->CollectMediaPaths(map);
    m_background.CollectMediaTypes(map);
    // Assignment replaces a value that a poster already stored under the same path, so the music's
    // 0 wins.
    if (!m_music.GetPath().empty() && m_music.IsValid())
        map[m_music.GetPath()] = 0;
}

void CProjMenuPage::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The order of the fields is the file format; the branch for version 19 and up below reads
        // them back in the same order.
        ar << m_nKind << m_nGroupIndex << m_nPageNumber << m_nPageCount;
        m_background.Serialize(ar);
        ar << m_bButtonShadow << m_duration << m_strLayoutName;
        m_music.Serialize(ar);
        ar << GetItemCount();
        for (const auto& item : m_items)
            ar.WriteObject(item.get());
        return;
    }
    double v = CheckBodyVersion(ar, "menu page");
    ObjectReadScope scope;
    // Marks this page as under way, so that the items read below accept it as their owner when
    // they check IsBeingRead.
    ObjectReadScope::ReadingMark mark(this);
    ar >> m_nKind >> m_nGroupIndex >> m_nPageNumber >> m_nPageCount;
    if (v >= 19) {
        m_background.Serialize(ar);
        double duration = 0;
        ar >> m_bButtonShadow >> duration >> m_strLayoutName;
        SetDuration(duration);
        m_music.Serialize(ar);
    } else {
        // Older pages had only a background file, shown still.
        std::string path;
        ReadMediaPath(ar, path);
        // Replaces the whole poster so nothing from an earlier state survives, which is why the
        // fit mode of the constructor is set again below.
        m_background.CopyFrom(CPoster());
        m_background.SetFilePath(path);
        m_background.SetStoredRange(0, 0);
        m_background.SetFitMode(1);
        m_bButtonShadow = 0;
        ar >> m_strLayoutName;
        m_music.Serialize(ar);
        // The old format has no duration, so the page lasts as long as its music. The music must
        // therefore be read first.
        SetDuration(m_music.GetLength());
    }
    // Reading into a page that already has items replaces them instead of adding to them.
    DeleteAllItems();
    int count = ReadElementCount(ar, 2, "menu page items");
    for (int i = 0; i < count; ++i) {
        CProjMenuPageItem* item = PXVN_READ_NEW_OBJECT(ar, CProjMenuPageItem, "menu page item");
        // An empty entry is skipped, so the page may end up with fewer items than the stored
        // count.
        if (item == nullptr)
            continue;
        auto copy = std::make_unique<CProjMenuPageItem>(*item);
        // The item read may have come back without a page, so ownership is set here whatever its
        // body named.
        copy->SetPage(this);
        m_items.push_back(std::move(copy));
    }
}
