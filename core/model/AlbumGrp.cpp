/*
 * Manages the albums of one group: it owns them, tracks which one is current and searches them for
 * slides. Albums enter through AddAlbum or the reading half of Serialize, and both set the owner
 * and group pointers to this group. They leave through Detach, which also corrects the current
 * index, or all at once. Adding, deleting and moving an album end with a report to the group's
 * owner, whereas the remove methods and DeleteAllAlbums stay silent.
 */
#include "core/model/AlbumGrp.h"

#include "core/model/Album.h"
#include "core/model/MediaPath.h"
#include "core/model/ModelUtil.h"
#include "services/DecoratedString.h"
#include "platform/mfc/Archive.h"
#include "util/FileUtil.h"

using namespace pixvane::model;

IMPLEMENT_SERIAL(CAlbumGrp, CProjItem, 0)

CAlbumGrp::~CAlbumGrp() {
    DeleteAllAlbums();
}

void CAlbumGrp::OnItemChanged(CProjItem*) {
    NotifyOwner();
}

std::string CAlbumGrp::GetName(BOOL shortForm) const {
    if (!shortForm)
        return m_strName;
    std::string iso;
    MakeIsoName(m_strName, iso, FALSE, 8);
    return iso;
}

CAlbum* CAlbumGrp::GetAlbum(int i) const {
    return i >= 0 && i < GetAlbumCount() ? m_albums[static_cast<std::size_t>(i)].get() : nullptr;
}

int CAlbumGrp::IndexOfAlbum(const CAlbum* album) const {
    for (std::size_t i = 0; i < m_albums.size(); ++i) {
        if (m_albums[i].get() == album)
            return static_cast<int>(i);
    }
    return -1;
}

CAlbum* CAlbumGrp::GetCurrentAlbum() const {
    // An index of -1 means no album was chosen, and the first one stands in for it. An empty group
    // or an index past the end gives null through GetAlbum.
    return GetAlbum(m_nCurrentAlbum < 0 ? 0 : m_nCurrentAlbum);
}

BOOL CAlbumGrp::SetCurrentAlbum(const CAlbum* album) {
    int i = IndexOfAlbum(album);
    if (i < 0)
        return FALSE;
    m_nCurrentAlbum = i;
    return TRUE;
}

int CAlbumGrp::GetSlideCount() const {
    int total = 0;
    for (const auto& album : m_albums)
        total += album->GetSlideCount();
    return total;
}

// Searches from n to the end, treating a negative n as 0. With wrap set, a failed search starts
// again from the first album, so it can return one that lies before n.
CAlbum* CAlbumGrp::FindNonEmptyAlbum(int n, BOOL wrap) const {
    for (int i = n < 0 ? 0 : n; i < GetAlbumCount(); ++i) {
        if (m_albums[static_cast<std::size_t>(i)]->GetSlideCount() > 0)
            return m_albums[static_cast<std::size_t>(i)].get();
    }
    if (wrap) {
        for (const auto& album : m_albums) {
            if (album->GetSlideCount() > 0)
                return album.get();
        }
    }
    return nullptr;
}

CAlbum* CAlbumGrp::FindNonEmptyAlbumAfter(const CAlbum* album, BOOL wrap) const {
    int i = IndexOfAlbum(album);
    // With wrap, the result can be the given album itself. If only album 1 of three has slides,
    // the search starts at 2, finds nothing, wraps and returns album 1.
    return i < 0 ? nullptr : FindNonEmptyAlbum(i + 1, wrap);
}

CAlbum* CAlbumGrp::FindNonEmptyAlbumBackward(int n) const {
    // Too large an n is cut to the last index. In an empty group that is -1, so the loop does not
    // run and the result is null.
    if (n > GetAlbumCount() - 1)
        n = GetAlbumCount() - 1;
    for (int i = n; i >= 0; --i) {
        if (m_albums[static_cast<std::size_t>(i)]->GetSlideCount() > 0)
            return m_albums[static_cast<std::size_t>(i)].get();
    }
    return nullptr;
}

std::string CAlbumGrp::GetFirstFilePath() const {
    CAlbum* album = FindNonEmptyAlbum(0, FALSE);
    return album != nullptr ? album->GetFirstFilePath() : std::string();
}

void CAlbumGrp::AddAlbum(CAlbum* album) {
    // The list takes ownership here, so the caller must not delete the album afterwards.
    m_albums.emplace_back(album);
    album->SetOwner(this);
    album->SetGroup(this);
    NotifyOwner();
}

CAlbum* CAlbumGrp::NewAlbum(const char* name) {
    auto album = std::make_unique<CAlbum>();
    std::string title = name != nullptr ? name : "";
    if (title.empty()) {
        // The callback answers whether a candidate name is already taken in this group, ignoring
        // case. An empty result means no name could be made; the new album is then freed by its
        // unique pointer and the group stays unchanged.
        title = MakeDefaultName(10338, m_nFirstAlbumNumber, [this](const std::string& candidate) {
            for (const auto& other : m_albums)
                if (EqualsNoCase(other->GetName(FALSE), candidate))
                    return true;
            return false;
        });
        if (title.empty())
            return nullptr;
    }
    album->SetName(title);
    // The raw pointer is taken before release() hands the album to the list, and it stays valid
    // only as long as the group keeps the album.
    CAlbum* result = album.get();
    AddAlbum(album.release());
    return result;
}

// Takes the album out of the list and passes its ownership to out. Returns its former index, or -1
// with nothing changed when the album is null or not in this group.
int CAlbumGrp::Detach(const CAlbum* album, std::unique_ptr<CAlbum>& out) {
    int i = album != nullptr ? IndexOfAlbum(album) : -1;
    if (i < 0)
        return -1;
    // Keeps the index on the same album when an earlier one goes: with current 2, removing 1
    // leaves 1. Removing the current album selects the one before it, or -1 when it was the first.
    if (i <= m_nCurrentAlbum)
        --m_nCurrentAlbum;
    if (m_nCurrentAlbum < 0)
        m_nCurrentAlbum = -1;
    out = std::move(m_albums[static_cast<std::size_t>(i)]);
    m_albums.erase(m_albums.begin() + i);
    return i;
}

BOOL CAlbumGrp::DeleteAlbum(CAlbum* album) {
    std::unique_ptr<CAlbum> removed;
    if (Detach(album, removed) < 0)
        return FALSE;
    // The album is destroyed before the report, so the owner sees the group in its final state.
    removed.reset();
    NotifyOwner();
    return TRUE;
}

CAlbum* CAlbumGrp::RemoveAlbum(CAlbum* album) {
    std::unique_ptr<CAlbum> removed;
    if (Detach(album, removed) < 0)
        return nullptr;
    return removed.release();
}

void CAlbumGrp::DeleteAllAlbums() {
    m_albums.clear();
    m_nFirstAlbumNumber = 1;
    m_nCurrentAlbum = -1;
}

std::vector<std::unique_ptr<CAlbum>> CAlbumGrp::RemoveAllAlbums() {
    std::vector<std::unique_ptr<CAlbum>> out = std::move(m_albums);
    m_albums.clear();
    // Back pointers are cleared only where they still name this group, so a different owner or
    // group set in the meantime is kept.
    for (auto& album : out) {
        if (album->GetOwner() == this)
            album->SetOwner(nullptr);
        if (album->GetGroup() == this)
            album->SetGroup(nullptr);
    }
    m_nCurrentAlbum = -1;
    return out;
}

BOOL CAlbumGrp::MoveAlbum(int from, int to) {
    if (!MoveEntry(m_albums, from, to, m_nCurrentAlbum))
        return FALSE;
    NotifyOwner();
    return TRUE;
}

void CAlbumGrp::CollectMediaPaths(std::map<std::string, int>& map) const {
    for (const auto& album : m_albums)
        album->CollectMediaPaths(map);
}

void CAlbumGrp::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strName << m_nFirstAlbumNumber << m_nCurrentAlbum;
        ar << static_cast<int>(m_albums.size());
        // Album bodies are written directly, one after another, so the reader creates each CAlbum
        // itself and depends on the count written before them.
        for (const auto& album : m_albums)
            album->Serialize(ar);
        ar << m_bLoop;
        return;
    }
    double v = CheckBodyVersion(ar, "album group");
    ar >> m_strName >> m_nFirstAlbumNumber >> m_nCurrentAlbum;
    // Older bodies hold values that are no longer used but must be read to reach the album count:
    // a path before version 19, and also an integer and a string in versions 17 and 18.
    if (v < 19) {
        std::string ignored;
        ReadMediaPath(ar, ignored);
        if (v >= 17) {
            int ignoredInt;
            ar >> ignoredInt >> ignored;
        }
    }
    // An album body takes at least its name, transition and three counts.
    int count = ReadElementCount(ar, 3, "group albums");
    for (int i = 0; i < count; ++i) {
        auto* album = new CAlbum;
        // The album joins the list before its body is read, so the group already owns it if
        // reading throws.
        m_albums.emplace_back(album);
        album->SetOwner(this);
        album->SetGroup(this);
        album->Serialize(ar);
    }
    ar >> m_bLoop;
}
