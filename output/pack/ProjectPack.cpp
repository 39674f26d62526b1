/*
 * Packs a document and its media into one archive, reads a project file into a fresh document, and
 * copies chosen albums between projects. Packing first gives each media path an entry name, then
 * serializes the document with those names, the packed flag and the pseudo folder in place, and
 * only then lets the archive's Close read the media and write everything. The document is changed
 * for the time of the pack, and a guard object undoes that on every way out.
 */
#include "output/pack/ProjectPack.h"

#include <map>
#include <utility>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/Project.h"
#include "output/pack/7Zip.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MemFile.h"
#include "platform/win/AsciiCase.h"
#include "services/DecoratedString.h"
#include "services/IProgress.h"
#include "util/FileUtil.h"

using pixvane::ascii::Lower;
using pixvane::model::kPackedFilesFolder;
using pixvane::model::kPseudoFolder;

namespace pixvane::pack {

std::string ReserveUniqueName(const std::string& name, std::set<std::string>& taken) {
    // The insertion is both test and reservation: it fails without changing the set when the
    // lower-cased name is there. With "A.JPG" already reserved, "a.jpg" becomes "a_0.jpg", then
    // "a_1.jpg" for the next one.
    if (taken.insert(Lower(name)).second)
        return name;
    // Only the last dot separates the extension, so a second "a.b.jpg" becomes "a.b_0.jpg".
    const std::size_t dot = name.rfind('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (unsigned n = 0;; ++n) {
        std::string candidate = base + "_" + std::to_string(n) + "." + ext;
        if (taken.insert(Lower(candidate)).second)
            return candidate;
    }
}

std::string ProjectEntryName(const CMainDoc& doc) {
    std::string name;
    if (!doc.GetPathName().empty())
        GetFileName(doc.GetPathName(), name);
    // Also covers a path that yields no file name.
    if (name.empty())
        name = LoadDecoratedString(10265, 0) + ".jqz";
    return name;
}

namespace {

// The name a media path's entry starts from; a name that would climb out
// of "Files" (a file called "a\.." here reads as the folder "a" and "..")
// starts from a plain one instead.
std::string EntryBaseName(const std::string& path) {
    std::string name;
    GetFileName(path, name);
    // Several paths may end up with this name; ReserveUniqueName tells them apart afterwards.
    if (name.empty() || name == "." || name == "..")
        name = "file";
    return name;
}

// Puts the document's packing state back however the pack ends.
class PackingState {
public:
    // Remembers the flag and folder before PackProjectTo changes them, so it must be constructed
    // ahead of those changes.
    explicit PackingState(CMainDoc& doc)
        : m_doc(doc), m_packed(doc.IsPacked()), m_folder(doc.GetSavedFolder()) {}
    ~PackingState() {
        m_doc.SetPacked(m_packed);
        m_doc.SetSavedFolder(m_folder);
        // The map is emptied, not put back, as its names mean something only during one pack.
        m_doc.GetPackingMap().clear();
    }
    // A copy would restore the document a second time.
    PackingState(const PackingState&) = delete;
    PackingState& operator=(const PackingState&) = delete;

private:
    CMainDoc& m_doc;
    BOOL m_packed;
    std::string m_folder;
};

// Lets a caller store the cause, if it is wanted, and return the failure in one statement.
PackResult Fail(std::string* error, const std::string& why) {
    if (error != nullptr)
        *error = why;
    return PackResult::failed;
}

}  // namespace

PackResult PackProjectTo(CMainDoc& doc, const std::string& packagePath, IProgress* progress,
                         std::string* error) {
    // Returning before Close drops the unfinished archive with this object, so the early failures
    // below need no cleanup of their own.
    C7Zip zip(0);
    if (!zip.Create(packagePath.c_str()))
        return Fail(error, zip.GetError()[0] != '\0' ? zip.GetError() : packagePath);

    PackingState restore(doc);
    auto& names = doc.GetPackingMap();
    names.clear();
    // Keyed by path, so a file used many times is packed once. The sorted order also decides who
    // keeps a shared name: of "/a/x.jpg" and "/b/x.jpg" the first stays "x.jpg" and the second
    // becomes "x_0.jpg".
    std::map<std::string, int> paths;
    doc.GetProject()->CollectMediaPaths(paths);

    std::set<std::string> taken;
    std::vector<std::string> unreadable;
    for (const auto& [path, code] : paths) {
        // An unreadable file does not stop the pack. It is set aside until the readable ones have
        // their names, so it cannot take a plain name from one of them.
        if (!IsFileReadable(path)) {
            unreadable.push_back(path);
            continue;
        }
        std::string unique = ReserveUniqueName(EntryBaseName(path), taken);
        // Unlike an unreadable file, one that passes the test above but is refused by the archive
        // ends the pack.
        if (!zip.AddFile(path.c_str(), (kPackedFilesFolder + unique).c_str()))
            return Fail(error, path + ": cannot be added to " + packagePath);
        names[path] = unique;
    }
    // A file that is not packed still gets a name of its own, so that it
    // never shares an entry with a packed file of the same name.
    for (const std::string& path : unreadable) {
        names[path] = ReserveUniqueName(EntryBaseName(path), taken);
    }

    doc.SetPacked(TRUE);
    doc.SetSavedFolder(kPseudoFolder);
    // The archive keeps only a pointer to these bytes, so the vector must stay alive and unchanged
    // until zip.Close has returned.
    std::vector<BYTE> body;
    try {
        CMemFile mem(1024);
        mem.SetFilePath(std::string(kPseudoFolder) + "1.jqz");
        CArchive ar(&mem, CArchive::store, 4096);
        ar.m_pDocument = &doc;
        doc.Serialize(ar);
        // Flushes what the archive still buffers; detaching the memory before this could lose the
        // end of the project.
        ar.Close();
        body = mem.Detach();
    } catch (const CException& e) {
        return Fail(error, packagePath + ": " + e.what());
    }
    // Has no folder in front, so it cannot collide with the media entries under "Files".
    const std::string entry = ProjectEntryName(doc);
    if (!zip.AddBuffer(body.data(), body.size(), entry.c_str()))
        return Fail(error, packagePath + ": the project cannot be added");

    if (progress != nullptr) {
        // Runs inside zip.Close, so progress must live until then. The archive never reports more
        // done than total, which keeps the share within 100: 50 of 200 bytes gives 25.
        zip.SetProgress([progress](std::uint64_t done, std::uint64_t total) {
            const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
            return progress->SetProgress(percent) != FALSE;
        });
    }
    if (!zip.Close()) {
        const std::string why = zip.GetError();
        // Must match the text that C7ZipInt::Close sets, or a cancel would be reported as a
        // failure. A cancel leaves *error alone.
        if (why == "cancelled")
            return PackResult::cancelled;
        return Fail(error, packagePath + ": " + why);
    }
    return PackResult::ok;
}

std::unique_ptr<CMainDoc> ReadProjectFile(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr)
            *error = path + ": " + why;
        return nullptr;
    };
    CFile file;
    CFileException fileError;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &fileError))
        return fail(fileError.what());
    if (file.GetLength() == 0)
        return fail("the file is empty");
    auto doc = std::make_unique<CMainDoc>(FALSE);
    try {
        CArchive ar(&file, CArchive::load, 4096);
        ar.m_pDocument = doc.get();
        doc->Serialize(ar);
        ar.Close();
    } catch (const CException& e) {
        // The archive object is already destroyed when this handler runs, so nothing still refers
        // to the partly loaded contents being dropped.
        doc->DeleteContents();
        return fail(e.what());
    }
    return doc;
}

int ImportAlbumsInto(CProject& target, const CProject& source, const std::vector<bool>& ticked) {
    int imported = 0;
    const int count = source.GetAlbumCount();
    // Stops at the shorter of the two, so a short list of flags is never read past its end.
    for (int i = 0; i < count && static_cast<std::size_t>(i) < ticked.size(); ++i) {
        if (!ticked[static_cast<std::size_t>(i)])
            continue;
        const CAlbum* album = source.GetAlbum(i);
        CAlbum* copy = album != nullptr ? target.NewGroupAlbum() : nullptr;
        // A missing source album or a group that cannot be made is passed over and not counted, so
        // the result can be lower than the number of ticks.
        if (copy == nullptr)
            continue;
        // Remembered before the copy and set again after it, so that the album stays in its new
        // group in target whatever CopyFrom takes over from the source.
        CAlbumGrp* group = copy->GetGroup();
        copy->CopyFrom(*album);
        copy->SetGroup(group);
        // Without a source group the new group keeps the name it was created with.
        if (album->GetGroup() != nullptr && group != nullptr)
            group->SetName(album->GetGroup()->GetName(FALSE));
        ++imported;
    }
    return imported;
}

}  // namespace pixvane::pack
