/*
 * Opens a ZIP pack holding a template project and its media, and lets a caller fill the template
 * in. Open keeps a copy of the project's first album together with the pack reader; BuildAlbum
 * later copies that album out, applies the replacements and turns media the renderer needs as
 * files into extracted temporary ones. One slide may be expandable: pictures are added to it,
 * counted, listed and removed by position relative to the item count it was loaded with. Methods
 * that read from the pack take m_lock, and failures leave their reason in m_error.
 */
#include "core/ProjTmpl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/model/Album.h"
#include "core/model/MainDoc.h"
#include "core/model/MusicFile.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/render/Effect.h"
#include "core/render/EffectMgr.h"
#include "services/AppContext.h"
#include "platform/zip/ZipReader.h"
#include "util/FileUtil.h"

namespace {

// Media the renderer opens as files, so they are extracted; pictures are not.
const char kExtractedExtensions[] = "mp3;wav;wma;mpa;mp2;m2a;mp4;m4v;mov;mpg;3gp";

// Projects may write paths with backslashes, while the pack is searched with '/'; a null name
// becomes the empty string.
std::string Slashed(const char* name) {
    std::string key = name ? name : "";
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

std::string BaseName(const std::string& key) {
    const std::size_t at = key.find_last_of("/\\");
    return at == std::string::npos ? key : key.substr(at + 1);
}

// A member name that stays inside the folder it is extracted to: relative,
// without ".." components, drive letters or control characters.
bool IsSafeName(const std::string& key) {
    if (key.empty() || key.size() >= 256 || key[0] == '/')
        return false;
    if (key.size() >= 2 && key[1] == ':')
        return false;
    for (unsigned char c : key)
        if (c < 0x20)
            return false;
    // Checks one component per round: "a/../b" is refused at its second part, "a..b" passes. Only
    // '/' separates here, so names have to go through Slashed first.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = key.find('/', start);
        const std::string part = key.substr(start, end == std::string::npos ? end : end - start);
        if (part == "..")
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // A name ending in '/' has an empty base name and is refused, since there would be no file to
    // create.
    const std::string base = BaseName(key);
    return !base.empty() && base != "." && base != "..";
}

bool IsPlugIn(const std::string& path) {
    return IsExtensionInList(path, "dll;so") != FALSE;
}

}  // namespace

CProjTmpl::CProjTmpl() = default;

CProjTmpl::~CProjTmpl() {
    Close();
}

// Returns false in every case, so that callers can record the reason and return in one statement;
// those with another return type put their own value after the comma.
bool CProjTmpl::Fail(const std::string& why) {
    std::string pack;
    GetFileName(m_strPackPath, pack);
    m_error = (pack.empty() ? m_strPackPath : pack) + ": " + why;
    return false;
}

BOOL CProjTmpl::Open(const char* packPath) {
    m_strPackPath = packPath ? packPath : "";
    m_error.clear();
    // An empty path is turned down before Close, so the template already open stays loaded. Any
    // later failure leaves the object closed.
    if (m_strPackPath.empty())
        return FALSE;
    Close();
    auto pack = std::make_unique<CZipReader>(m_strPackPath.c_str());
    if (!pack->IsOpen())
        return Fail("not a readable ZIP archive"), FALSE;
    std::vector<std::string> names;
    if (pack->ListNames(names) < 0)
        return Fail("the archive's directory is damaged"), FALSE;
    std::string project;
    long long size = 0;
    // The extension decides before the position: with a.jqz listed ahead of b.hzk, b.hzk is taken.
    // Members of size 0 or less are passed over.
    for (const char* ext : {"hzk", "jqz"}) {
        for (const std::string& n : names)
            if (IsExtensionInList(n, ext) && (size = pack->GetSize(n.c_str())) > 0) {
                project = n;
                break;
            }
        if (!project.empty())
            break;
    }
    if (project.empty())
        return Fail("no project in the pack"), FALSE;
    // The declared size is checked before memory is reserved for it.
    if (size > kMaxProjectBytes)
        return Fail("the project " + project + " declares " + std::to_string(size) +
                    " bytes, more than a project may have"),
               FALSE;
    std::vector<char> buffer;
    try {
        buffer.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return Fail("no memory for the project"), FALSE;
    }
    if (pack->IsLink(project.c_str()) || pack->Read(project.c_str(), buffer.data(), size) != size)
        return Fail("the project " + project + " cannot be read (damaged or cut short)"), FALSE;
    std::unique_ptr<CMainDoc> doc(LoadProjectFromMemory(buffer.data(), static_cast<int>(size)));
    CAlbum* first = doc ? doc->GetProject()->GetAlbum(0) : nullptr;
    if (!first) {
        if (doc)
            doc->DeleteContents();
        return Fail("the project " + project + " does not load or holds no album"), FALSE;
    }
    // The album is copied so that the document, needed only for loading, can be emptied and
    // dropped below.
    m_pAlbum = std::make_unique<CAlbum>();
    m_pAlbum->CopyFrom(*first);
    // Rewrites every media path through StripPseudoFolder. The resulting names are the ones
    // ListAssets reports, SetReplacement takes as keys and the pack is searched for.
    std::map<std::string, int> paths;
    m_pAlbum->CollectMediaPaths(paths);
    std::map<std::string, std::string> toMembers;
    for (const auto& [path, type] : paths)
        toMembers[path] = CMainDoc::StripPseudoFolder(path);
    m_pAlbum->RemapMediaPaths(toMembers);
    doc->DeleteContents();
    doc.reset();
    m_pPack = std::move(pack);

    // The expandable slide: the last whose multi-picture effect is installed.
    // The manager makes effects only from the installed plug-ins (a library
    // part that is a path counts by its file name), so a plug-in the pack
    // carries is never loaded for this.
    CEffectMgr* effects = GetAppContext()->GetEffectMgr();
    for (int i = m_pAlbum->GetSlideCount() - 1; i >= 0 && effects; --i) {
        CSlide* slide = m_pAlbum->GetSlide(i);
        if (slide->GetMultiEffect().empty())
            continue;
        CEffect* effect = effects->FindEffect(1, slide->GetMultiEffect(), TRUE);
        if (!effect)
            continue;
        int lo = 0, hi = 0;
        effect->GetPictureRange(&lo, &hi);
        SetExpandable(slide, effect->GetInsertIndex(), lo, hi);
        break;
    }
    return TRUE;
}

// Takes the slide's present item count as the baseline for everything counted as added, so it has
// to run before the first AddPicture. With a slide of 12 s whose picture time is 10 s, m_fixedTime
// becomes 2 s.
void CProjTmpl::SetExpandable(CSlide* slide, int insertIndex, int minPictures, int maxPictures) {
    m_pExpandable = slide;
    if (!slide)
        return;
    m_nInitialCount = slide->GetItemCount(-1);
    m_nInsertIndex = insertIndex;
    m_nMinPictures = minPictures;
    m_nMaxPictures = maxPictures;
    m_slideDuration = slide->GetDuration();
    double picture = 0;
    slide->GetTimes(&picture, nullptr, nullptr);
    m_fixedTime = m_slideDuration - picture;
}

// The map of extracted files goes together with their folder, or ExtractAsset would hand out paths
// to files that are gone. Replacements are kept.
void CProjTmpl::Close() {
    std::lock_guard lock(m_lock);
    m_pPack.reset();
    m_pAlbum.reset();
    m_pExpandable = nullptr;
    m_nInitialCount = 0;
    m_nInsertIndex = -1;
    m_nMinPictures = m_nMaxPictures = 0;
    m_extracted.clear();
    m_tempFolder.Remove();
}

// Made at the first extraction and reused until Close; an empty result means that it could not be
// made.
std::string CProjTmpl::GetTempFolder() {
    // A folder of our own, never one named after the pack that anybody could
    // have made in advance.
    if (m_tempFolder.Path().empty())
        m_tempFolder.Make("pxvn-pack");
    return m_tempFolder.Path();
}

// A null file withdraws the replacement; an empty string is stored as one.
void CProjTmpl::SetReplacement(const char* asset, const char* file) {
    if (!asset)
        return;
    if (!file)
        m_replacements.erase(asset);
    else
        m_replacements[asset] = file;
}

std::string CProjTmpl::GetReplacement(const char* asset) const {
    auto it = m_replacements.find(asset ? asset : "");
    return it != m_replacements.end() ? it->second : std::string();
}

void CProjTmpl::BuildAlbum(CAlbum* target, BOOL withMedia) {
    if (!target || !m_pAlbum)
        return;
    // CopyFrom takes over the template's contents, but the target has to remain in the group it
    // was in.
    auto* group = target->GetGroup();
    target->CopyFrom(*m_pAlbum);
    target->SetGroup(group);
    target->RemapMediaPaths(m_replacements);
    if (!withMedia)
        return;
    // Collected after the replacements are applied, so a replaced asset is no longer extracted,
    // while a replacement that names a pack member is.
    std::map<std::string, int> paths;
    target->CollectMediaPaths(paths);
    std::map<std::string, std::string> map;
    for (const auto& [path, type] : paths) {
        if (IsPlugIn(path))
            continue;  // plug-ins come from the installed folder only
        if (IsExtensionInList(path, kExtractedExtensions) || type == 258 || type == 259) {
            // When extraction fails the path stays as it was and the loop goes on; the reason is
            // in m_error.
            const std::string file = ExtractAsset(path.c_str());
            if (!file.empty())
                map[path] = file;
        }
    }
    if (!map.empty())
        target->RemapMediaPaths(map);
}

// Appends to out without clearing it.
void CProjTmpl::ListAssets(std::vector<std::string>& out, BOOL useReplacements) const {
    if (!m_pAlbum)
        return;
    std::vector<std::string> list;
    m_pAlbum->AppendMediaFiles(list, nullptr);
    for (const std::string& p : list) {
        auto it = useReplacements ? m_replacements.find(p) : m_replacements.end();
        out.push_back(it != m_replacements.end() ? it->second : p);
    }
}

void CProjTmpl::ListPackagedAssets(std::vector<std::string>& out) {
    std::vector<std::string> assets;
    ListAssets(assets, FALSE);
    std::lock_guard lock(m_lock);
    if (!m_pPack)
        return;
    for (const std::string& a : assets) {
        auto it = m_replacements.find(a);
        // The pack is searched for the replacement where there is one, yet the original name is
        // reported. An asset replaced by a file outside the pack therefore drops out of the list.
        const std::string& source = it != m_replacements.end() ? it->second : a;
        if (m_pPack->Contains(Slashed(source.c_str()).c_str()))
            out.push_back(a);
    }
}

// Gives the positions of the added items, start being where the latest one went. With 4 items at
// first and 7 now, insert index 2 gives 2 to 4, index -1 gives 6 down to 4, and index -2 gives 5
// down to 3, leaving the template's last item at 6. So end may be smaller than start.
bool CProjTmpl::AddedRange(int* start, int* end) const {
    if (!m_pExpandable)
        return false;
    const int c = m_pExpandable->GetItemCount(-1);
    const int k = c - m_nInitialCount;
    if (k <= 0)
        return false;
    if (m_nInsertIndex < 0) {
        *start = c + m_nInsertIndex;
        *end = *start - k + 1;
    } else {
        *start = m_nInsertIndex;
        *end = m_nInsertIndex + k - 1;
    }
    return true;
}

int CProjTmpl::GetAddedCount() const {
    return m_pExpandable ? m_pExpandable->GetItemCount(-1) - m_nInitialCount : 0;
}

int CProjTmpl::AddPicture(const char* path) {
    if (!m_pExpandable)
        return -1;
    const int a = m_pExpandable->GetItemCount(-1);
    // A negative maximum means no limit; a maximum of 10 refuses the eleventh picture.
    if (m_nMaxPictures >= 0 && a >= m_nMaxPictures)
        return -1;
    // A negative index counts from the end: -2 with 4 items gives position 3, just ahead of the
    // last item. -1 is passed on unchanged.
    const int position = m_nInsertIndex < -1 ? m_nInsertIndex + a + 1 : m_nInsertIndex;
    m_pExpandable->InsertPictureItem(path, position);
    if (a < m_nInitialCount)
        return -1;
    UpdateExpandableTime();
    return a - m_nInitialCount;
}

void CProjTmpl::UpdateExpandableTime() {
    // A template slide without items has no share per picture to keep.
    if (!m_pExpandable || m_nInitialCount <= 0)
        return;
    // Every item keeps the share it had in the template. For 4 items in 12 s with 2 s fixed, 7
    // items take 7 * 12 / 4 = 21 s, which leaves a picture time of 19 s. A negative result is not
    // applied.
    const double t =
        m_pExpandable->GetItemCount(-1) * m_slideDuration / m_nInitialCount - m_fixedTime;
    if (t >= 0)
        m_pExpandable->SetPictureTime(t);
}

void CProjTmpl::RemoveAddedPictures() {
    int start = 0, end = 0;
    if (!AddedRange(&start, &end))
        return;
    // Goes from the highest position down, since each removal shifts the items behind it.
    for (int i = std::max(start, end); i >= std::min(start, end); --i)
        m_pExpandable->RemoveItem(i);
    // With the count back at its initial value the formula yields the template's own picture time.
    UpdateExpandableTime();
}

void CProjTmpl::GetAddedPictures(std::vector<std::string>& out) const {
    out.clear();
    int start = 0, end = 0;
    if (!AddedRange(&start, &end))
        return;
    const int step = end < start ? -1 : 1;
    // Leaves at i == end instead of comparing order, because the range can run either way. The
    // newest picture comes first.
    for (int i = start;; i += step) {
        const char* p = m_pExpandable->GetItemPath(i);
        out.push_back(p ? p : "");
        if (i == end)
            break;
    }
}

void CProjTmpl::GetPictureList(std::vector<std::string>& out, BOOL useReplacements,
                               BOOL excludeAdded) const {
    if (!m_pAlbum)
        return;
    std::map<std::string, int> m;
    m_pAlbum->CollectMediaPaths(m);
    // Turns m into the list of paths to leave out: pictures are taken off it, everything else and
    // the types 258 and 259 stay on.
    for (auto it = m.begin(); it != m.end();)
        if (IsExtensionInList(it->first, kPictureExtensions) && it->second != 258 &&
            it->second != 259)
            it = m.erase(it);
        else
            ++it;
    std::vector<std::string> added;
    if (excludeAdded)
        GetAddedPictures(added);
    // Added pictures go back on the list of exclusions by path, so a template picture with the
    // same path is left out too.
    for (const std::string& a : added)
        m[a] = 0;
    std::vector<std::string> list;
    m_pAlbum->AppendMediaFiles(list, &m);
    for (const std::string& p : list) {
        auto it = useReplacements ? m_replacements.find(p) : m_replacements.end();
        out.push_back(it != m_replacements.end() ? it->second : p);
    }
}

void CProjTmpl::SetSlideVideo(int n, const char* videoPath) {
    if (!m_pAlbum || n < 0)
        return;
    CSlide* slide = nullptr;
    // n counts only slides with more than one item, because seen++ is not reached for the others.
    // With item counts 1, 3, 1, 2, n = 1 picks the fourth slide.
    for (int i = 0, seen = 0; i < m_pAlbum->GetSlideCount(); ++i) {
        CSlide* s = m_pAlbum->GetSlide(i);
        if (s->GetItemCount(-1) > 1 && seen++ == n) {
            slide = s;
            break;
        }
    }
    if (!slide)
        return;
    slide->SetVideoFile(nullptr);
    // The slide's sound is set aside before the new video is assigned and written back afterwards,
    // with its replacement if there is one, so that assigning the video does not decide what music
    // the slide plays.
    CMusicFile t(slide->GetSound(nullptr));
    if (!t.IsEmpty()) {
        const std::string r = GetReplacement(t.GetPath().c_str());
        if (!r.empty())
            t.SetFile(r, FALSE);
        else
            t.SetFile(std::string(), TRUE);
    }
    slide->SetVideoFile(videoPath);
    if (!t.IsEmpty() && t.IsValid())
        slide->GetSound(nullptr).Copy(t);
}

// Expects m_lock held, m_pPack set and key already passed through Slashed. On success size holds
// the declared size, between 1 and limit, which callers then compare with what they really read.
bool CProjTmpl::CheckMember(const std::string& key, long long* size, long long limit) {
    if (!IsSafeName(key))
        return Fail("member " + key + " has a name that leaves the template folder");
    if (m_pPack->IsLink(key.c_str()))
        return Fail("member " + key + " is a symbolic link");
    *size = m_pPack->GetSize(key.c_str());
    if (*size <= 0)
        return Fail("member " + key + " is empty");
    if (*size > limit)
        return Fail("member " + key + " declares " + std::to_string(*size) +
                    " bytes, more than allowed");
    return true;
}

// On success the caller owns the buffer and frees it with delete[]; on failure data and size are
// left untouched. A member the pack does not contain returns FALSE without setting m_error.
BOOL CProjTmpl::ReadEntry(const char* name, void** data, int* size) {
    if (!data || !size)
        return FALSE;
    std::lock_guard lock(m_lock);
    const std::string key = Slashed(name);
    if (!m_pPack || !m_pPack->Contains(key.c_str()))
        return FALSE;
    long long n = 0;
    // The size is later narrowed to int, so kMaxAssetBytes has to stay within its range.
    if (!CheckMember(key, &n, kMaxAssetBytes))
        return FALSE;
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[static_cast<std::size_t>(n)]);
    if (!bytes)
        return Fail("no memory for member " + key), FALSE;
    if (m_pPack->Read(key.c_str(), bytes.get(), n) != n)
        return Fail("member " + key + " is damaged or cut short"), FALSE;
    *size = static_cast<int>(n);
    *data = bytes.release();
    return TRUE;
}

BOOL CProjTmpl::LoadAsset(const char* name, void** data, int* size) {
    return ReadEntry(name, data, size) ? 1 : 0;
}

std::string CProjTmpl::ExtractAsset(const char* name) {
    // Held to the end, so two threads asking for the same member get one file: the second finds it
    // in m_extracted.
    std::lock_guard lock(m_lock);
    const std::string key = Slashed(name);
    if (auto it = m_extracted.find(key); it != m_extracted.end())
        return it->second;
    if (!m_pPack || !m_pPack->Contains(key.c_str()))
        return {};
    if (IsPlugIn(key))
        return Fail("member " + key + " is a plug-in, which a pack never installs"), std::string();
    long long declared = 0;
    if (!CheckMember(key, &declared, kMaxExtractBytes))
        return {};
    const std::string folder = GetTempFolder();
    if (folder.empty())
        return Fail("no private folder for the extracted files"), std::string();
    // Always a new file: O_EXCL never reuses a path, O_NOFOLLOW never writes
    // through a link. Members of different folders may share a base name.
    std::string file;
    int fd = -1;
    const std::string base = BaseName(key);
    // "a/song.mp3" and "b/song.mp3" become song.mp3 and 1-song.mp3. Only a name already taken
    // leads to another try; any other error ends the loop at once.
    for (int n = 0; n < 100 && fd < 0; ++n) {
        file = CombinePath(folder, n == 0 ? base : std::to_string(n) + "-" + base);
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return Fail("member " + key + " cannot be written: " + std::strerror(errno)), std::string();
    const long long got = m_pPack->ReadTo(
        key.c_str(),
        [fd](const void* bytes, std::size_t n) {
            const char* p = static_cast<const char*>(bytes);
            // write may accept fewer bytes than offered, so the rest is offered again; returning
            // false reports the failure to ReadTo.
            while (n > 0) {
                const ssize_t w = ::write(fd, p, n);
                if (w <= 0)
                    return false;
                p += w;
                n -= static_cast<std::size_t>(w);
            }
            return true;
        },
        declared);
    // Some write errors show up only at close, so its result counts as well.
    const bool closed = ::close(fd) == 0;
    // An incomplete file is deleted and not entered in m_extracted, so a later call starts afresh.
    if (got != declared || !closed) {
        ::unlink(file.c_str());
        return Fail("member " + key + " is damaged, cut short or cannot be written"), std::string();
    }
    m_extracted[key] = file;
    return file;
}
