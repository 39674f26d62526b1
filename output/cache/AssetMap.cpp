#include "output/cache/AssetMap.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/AlbumItem.h"
#include "core/model/BurnInfo.h"
#include "core/model/ProjMenuPage.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/render/AlbumLook.h"
#include "output/cache/DiscFormat.h"
#include "services/Settings.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MemFile.h"
#include "platform/win/AtomicFile.h"
#include "util/FileUtil.h"
#include "util/MD5.h"

namespace {

const char* const kExtensions[4] = {".MPG", ".MPV", ".MPA", ".WAV"};
const char kKeyPrefix[4] = {'M', 'V', 'A', 'A'};

// A file's version: its path, time to the nanosecond and size, so a file
// rewritten in place within the same second still counts as changed. A file
// without status adds nothing.
std::string FileVersion(const std::string& path) {
    const auto digest = MakeFileTimeDigest(path);
    return digest ? std::string(reinterpret_cast<const char*>(digest.get()), 16) : std::string();
}

}  // namespace

void GetCacheFolder(CProject* project, std::string* out) {
    out->clear();
    if (project == nullptr)
        return;
    std::string folder = project->GetBurnInfo().GetOutputPath(nullptr);
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    *out = folder + "_cache/";
}

BOOL RemoveProjectCache(CProject* project) {
    if (project == nullptr)
        return FALSE;
    std::string folder;
    GetCacheFolder(project, &folder);
    return folder.empty() ? FALSE : ShellDelete(folder);
}

CAssetMap::CAssetMap(CProject* project, int digest) : m_project(project), m_digest(digest) {
    GetCacheFolder(project, &m_folder);
    // Made as a plain folder: Linux file systems have no hidden attribute to
    // give it, and renaming it ".cache" would move it where readers and the
    // burn bar do not look.
    CreateFolderTree(m_folder);

    std::vector<std::string> names;
    std::vector<CAlbum*> albums;
    for (int g = 0; project && g < project->GetGroupCount(); ++g) {
        CAlbumGrp* group = project->GetGroup(g);
        for (int a = 0; a < group->GetAlbumCount(); ++a) {
            CAlbum* album = group->GetAlbum(a);
            std::string safe;
            MakeIsoName(album->GetDisplayName(FALSE), safe, FALSE, 32);
            names.push_back(safe);
            albums.push_back(album);
        }
    }
    MakeUniqueNames(names, FALSE, 32);
    for (std::size_t i = 0; i < albums.size(); ++i)
        m_names[albums[i]] = names[i];
    m_albums = std::move(albums);

    if (m_digest)
        KeyAlbums(DiscFormat::FromSettings(), AlbumLook::FromSettings());
    // Without a project there is no folder, and no index to read or write.
    if (!m_folder.empty())
        m_indexPath = m_folder + "cache.map";
    LoadIndex();
}

void CAssetMap::KeyAlbums(const DiscFormat& format, const AlbumLook& look) {
    if (!m_digest)
        return;
    m_keys.clear();
    for (CAlbum* album : m_albums) {
        // A clip takes its own sound on first use, which changes what it
        // digests: taken here, the key does not change under the build
        // and the next build finds the stream this one makes.
        for (int i = 0; i < album->GetSlideCount(); ++i) {
            CSlide* slide = album->GetSlide(i);
            for (int k = 0; k < slide->GetItemCount(-1); ++k)
                if (CAlbumItem* item = slide->GetItem(k); item && item->GetKind() == 3)
                    item->GetSound(nullptr);
        }
        MD5 md5;
        AddFormatToDigest(&md5, format, look);
        album->AddToDigest(md5);
        // A picture, clip or track edited in place keeps its path: its
        // file version (time and size) tells the stream is stale.
        std::vector<std::string> files;
        album->AppendMediaFiles(files, nullptr);
        for (const std::string& file : files)
            md5.update(FileVersion(file));
        md5.update(kStreamForm);
        m_keys[album] = md5.hex_string();
    }
}

CAssetMap::~CAssetMap() {
    StoreIndex();
}

void CAssetMap::AddSettingsToDigest(MD5* md5) {
    AddFormatToDigest(md5, DiscFormat::FromSettings(), AlbumLook::FromSettings());
}

void CAssetMap::AddFormatToDigest(MD5* md5, const DiscFormat& format, const AlbumLook& look) {
    const unsigned char pal = format.pal ? 1 : 0;
    const unsigned char wide = format.wide ? 1 : 0;
    const int type = format.discType;
    const unsigned char lpcm = format.lpcm ? 1 : 0;
    md5->update(&pal, 1);
    md5->update(&wide, 1);
    md5->update(type);
    md5->update(&lpcm, 1);
    if (format.tvSafeFit)
        md5->update(format.tvSafe);
    // The subtitle colour word goes into every DVD sub-picture unit, so a
    // stream made with another word is stale.
    if (type == 2)
        md5->update(look.subtitleColours);
    // The logo is drawn into every album frame: a new logo, place or logo
    // file must not reuse a stream made with the old one. Without a logo the
    // key is as before.
    if (!look.logo.empty()) {
        const std::string version = FileVersion(look.logo);
        md5->update(version.empty() ? look.logo : version);
        md5->update(look.logoPlace);
    }
}

std::string CAssetMap::KeyOf(CAlbum* album) const {
    auto it = m_keys.find(album);
    return it == m_keys.end() ? std::string() : it->second;
}

void CAssetMap::GetAssetPath(CAlbum* album, int kind, std::string* path, BOOL* found) {
    if (kind < 0 || kind > 3)
        kind = 0;
    auto name = m_names.find(album);
    *path = m_folder + (name == m_names.end() ? std::string() : name->second) + kExtensions[kind];
    if (found == nullptr)
        return;
    *found = FALSE;
    const std::string key = KeyOf(album);
    // An album the cache was not built with has no key, so nothing of it is
    // ever taken for cached.
    if (m_digest && !key.empty())
        *found = IsCached(kKeyPrefix[kind] + key, *path);
}

BOOL CAssetMap::IsCached(const std::string& key, const std::string& path) const {
    auto it = m_index.find(key);
    if (it == m_index.end() || it->second != path)
        return FALSE;
    std::string identity;
    if (!MakeFileKey(path.c_str(), identity))
        return FALSE;
    auto id = m_index.find(key + "h");
    return id != m_index.end() && id->second == identity ? TRUE : FALSE;
}

void CAssetMap::SetCached(const std::string& key, const std::string& path) {
    std::string identity;
    if (MakeFileKey(path.c_str(), identity)) {
        m_index[key] = path;
        m_index[key + "h"] = identity;
    } else {
        m_index.erase(key);
        m_index.erase(key + "h");
    }
}

void CAssetMap::SetProgramStream(CAlbum* album, const std::string& path) {
    m_programStreams[album] = path;
    const std::string key = KeyOf(album);
    if (m_digest && !key.empty())
        SetCached("M" + key, path);
}

void CAssetMap::StoreElementary(CAlbum* album, const char* videoPath, const char* audioPath) {
    const std::string key = KeyOf(album);
    if (!m_digest || key.empty())
        return;
    if (videoPath != nullptr)
        SetCached("V" + key, videoPath);
    if (audioPath != nullptr)
        SetCached("A" + key, audioPath);
}

BOOL CAssetMap::GetProgramStream(CAlbum* album, std::string* out) const {
    auto it = m_programStreams.find(album);
    if (it == m_programStreams.end())
        return FALSE;
    *out = it->second;
    return TRUE;
}

void CAssetMap::MakeMenuStreamPath(CProjMenuPage* page, std::string* out) const {
    if (page->GetKind() == CProjMenuPage::kMainPage)
        *out = m_folder + "MENU" + std::to_string(page->GetPageNumber()) + ".VOB";
    else
        *out = m_folder + "MENU" + std::to_string(page->GetGroupIndex()) + "T" +
               std::to_string(page->GetPageNumber()) + ".VOB";
}

void CAssetMap::SetMenuStream(CProjMenuPage* page, const std::string& path) {
    m_menuStreams[page] = path;
}

BOOL CAssetMap::GetMenuStream(CProjMenuPage* page, std::string* out) const {
    auto it = m_menuStreams.find(page);
    if (it == m_menuStreams.end())
        return FALSE;
    *out = it->second;
    return TRUE;
}

void CAssetMap::LoadIndex() {
    m_index.clear();
    if (m_indexPath.empty())
        return;
    std::ifstream in(m_indexPath, std::ios::binary);
    if (!in)
        return;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    try {
        CMemFile file(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load, 4096);
        const DWORD count = ar.ReadCount();
        // Every entry takes at least its two length bytes.
        ar.EnsureRemaining(2ull * count, "cache index entries");
        for (DWORD i = 0; i < count; ++i) {
            std::string key, value;
            ar >> key >> value;
            m_index[key] = value;
        }
    } catch (const std::exception&) {
        // A damaged index only costs a new encode of every album.
        m_index.clear();
    }
}

void CAssetMap::StoreIndex() const {
    if (m_indexPath.empty())
        return;
    try {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store, 4096);
            ar.WriteCount(static_cast<DWORD>(m_index.size()));
            for (const auto& [key, value] : m_index)
                ar << key << value;
            ar.Close();
        }
        const std::vector<BYTE> bytes = file.Detach();
        pixvane::AtomicFile::WriteWhole(
            m_indexPath,
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const std::exception&) {
        // The next build then starts with an empty index.
    }
}
