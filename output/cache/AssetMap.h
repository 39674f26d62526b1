#pragma once
// The render cache of one project, in the folder "_cache/" of its disc output
// folder: where the disc build puts every album and menu stream, which
// streams this build produced (the authors look them up here), and the index
// "cache.map" that lets a later build reuse an album stream whose inputs have
// not changed.
//
// An album's streams are indexed under its content key: the MD5 of the disc
// settings that shape the stream, of the album's own content and its files'
// versions, and of the form of stream the encoder writes. An index
// entry counts only while the file still has the identity (path, time, size)
// it had when it was recorded.

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/Types.h"

struct AlbumLook;
struct DiscFormat;
class CAlbum;
class CProject;
class CProjMenuPage;
class MD5;

// The last part of every content key: changed whenever the encoder writes
// other streams for the same album (silent sound for VCD albums without music,
// stills within their disc buffer), so that streams cached before are made again.
inline constexpr const char* kStreamForm = "streams 2";

// Stream kinds of an album.
enum : int {
    ASSET_PROGRAM = 0,     // ".MPG", indexed as "M" + key
    ASSET_VIDEO = 1,       // ".MPV", "V" + key
    ASSET_MPEG_AUDIO = 2,  // ".MPA", "A" + key
    ASSET_PCM_AUDIO = 3,   // ".WAV", "A" + key
};

class CAssetMap {
public:
    // digest non-zero: compute content keys so that cached streams can be
    // reused. Creates the cache folder and loads "cache.map"; an index that
    // cannot be read loads as empty.
    CAssetMap(CProject* project, int digest);
    // Writes "cache.map" (atomically; a failure is ignored).
    virtual ~CAssetMap();
    CAssetMap(const CAssetMap&) = delete;
    CAssetMap& operator=(const CAssetMap&) = delete;

    // The stream file of that kind for the album; *found (when given) tells
    // whether the index holds a valid copy of it.
    void GetAssetPath(CAlbum* album, int kind, std::string* path, BOOL* found);
    BOOL IsCached(const std::string& key, const std::string& path) const;
    // Records path under key with the file's present identity; a file without
    // identity removes the key instead.
    void SetCached(const std::string& key, const std::string& path);

    void SetProgramStream(CAlbum* album, const std::string& path);
    // Either path may be null.
    void StoreElementary(CAlbum* album, const char* videoPath, const char* audioPath);
    BOOL GetProgramStream(CAlbum* album, std::string* out) const;

    void MakeMenuStreamPath(CProjMenuPage* page, std::string* out) const;
    void SetMenuStream(CProjMenuPage* page, const std::string& path);
    BOOL GetMenuStream(CProjMenuPage* page, std::string* out) const;

    // The disc settings part of a content key, from the settings now.
    static void AddSettingsToDigest(MD5* md5);
    // The same from a format and look read earlier.
    static void AddFormatToDigest(MD5* md5, const DiscFormat& format, const AlbumLook& look);
    // With the digest flag: the content keys anew, from the albums as they
    // are now and that format and look instead of the settings at
    // construction, for a build that read them at its start.
    void KeyAlbums(const DiscFormat& format, const AlbumLook& look);

    const std::string& GetFolder() const { return m_folder; }
    const std::string& GetIndexPath() const { return m_indexPath; }

private:
    void LoadIndex();
    void StoreIndex() const;
    std::string KeyOf(CAlbum* album) const;

    CProject* m_project;
    int m_digest;
    std::string m_folder;
    std::unordered_map<const CAlbum*, std::string> m_names;
    std::vector<CAlbum*> m_albums;  // group by group, as the names
    std::unordered_map<const CAlbum*, std::string> m_keys;
    std::unordered_map<const CAlbum*, std::string> m_programStreams;
    std::unordered_map<const CProjMenuPage*, std::string> m_menuStreams;
    std::string m_indexPath;
    // Ordered, so the same index always makes the same file.
    std::map<std::string, std::string> m_index;
};

// The project's output folder with a trailing '/' (a '\' from an old project
// counts as '/'), then "_cache/".
void GetCacheFolder(CProject* project, std::string* out);
// Deletes the project's cache folder when it holds anything.
BOOL RemoveProjectCache(CProject* project);
