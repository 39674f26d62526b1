#pragma once
// An album group: an ordered list of albums, one entry of the disc's main
// menu.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/ProjItem.h"

class CAlbum;

class CAlbumGrp : public CProjItem, public IProjItemListener {
    DECLARE_SERIAL(CAlbumGrp)
public:
    CAlbumGrp() = default;
    CAlbumGrp(const CAlbumGrp&) = delete;
    CAlbumGrp& operator=(const CAlbumGrp&) = delete;
    ~CAlbumGrp() override;

    void Serialize(CArchive& ar) override;
    // Reports the group itself to its owner.
    void OnItemChanged(CProjItem* item) override;

    std::string GetName(BOOL shortForm) const;
    void SetName(const std::string& name) { m_strName = name; }
    BOOL IsLoop() const { return m_bLoop; }
    void SetLoop(BOOL loop) { m_bLoop = loop ? 1 : 0; }

    int GetAlbumCount() const { return static_cast<int>(m_albums.size()); }
    CAlbum* GetAlbum(int i) const;
    int IndexOfAlbum(const CAlbum* album) const;
    int GetCurrentAlbumIndex() const { return m_nCurrentAlbum; }
    CAlbum* GetCurrentAlbum() const;
    BOOL SetCurrentAlbum(const CAlbum* album);
    int GetSlideCount() const;
    CAlbum* FindNonEmptyAlbum(int n, BOOL wrap) const;
    CAlbum* FindNonEmptyAlbumAfter(const CAlbum* album, BOOL wrap) const;
    CAlbum* FindNonEmptyAlbumBackward(int n) const;
    std::string GetFirstFilePath() const;
    int GetFirstAlbumNumber() const { return m_nFirstAlbumNumber; }

    // Takes ownership.
    void AddAlbum(CAlbum* album);
    // A new album named name, or by the default album name when it is empty.
    CAlbum* NewAlbum(const char* name);
    BOOL DeleteAlbum(CAlbum* album);
    // As DeleteAlbum, but the caller gets the album back and nothing is reported.
    CAlbum* RemoveAlbum(CAlbum* album);
    void DeleteAllAlbums();
    // Empties the list without deleting; returns the albums to the caller.
    std::vector<std::unique_ptr<CAlbum>> RemoveAllAlbums();
    BOOL MoveAlbum(int from, int to);
    void CollectMediaPaths(std::map<std::string, int>& map) const;

private:
    int Detach(const CAlbum* album, std::unique_ptr<CAlbum>& out);

    int m_nFirstAlbumNumber = 1;
    int m_nCurrentAlbum = -1;
    std::string m_strName;
    std::vector<std::unique_ptr<CAlbum>> m_albums;
    int m_bLoop = 0;
};

namespace pixvane::model {

// Moves list[from] before list[to] (from > to) or after it, adjusting the
// current index when it named the moved entry. False for bad indexes.
template <class T>
bool MoveEntry(std::vector<T>& list, int from, int to, int& current) {
    int count = static_cast<int>(list.size());
    if (from == to || from < 0 || from >= count || to < 0 || to >= count)
        return false;
    T moved = std::move(list[static_cast<std::size_t>(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(moved));
    if (current == from)
        current = to;
    return true;
}

}  // namespace pixvane::model
