/*
 * Writes and reads the media paths inside a project body, using the document attached to the
 * archive to translate packed paths and to gather those that cannot be read.
 */
#include "core/model/MediaPath.h"

#include "core/model/MainDoc.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MemFile.h"
#include "util/FileUtil.h"

namespace {
CMainDoc* DocumentOf(CArchive& ar) {
    // Null when the archive carries no document, as for snapshots; paths then pass through
    // unchanged.
    return dynamic_cast<CMainDoc*>(ar.m_pDocument);
}
}  // namespace

void WriteMediaPath(CArchive& ar, const std::string& path) {
    CMainDoc* doc = DocumentOf(ar);
    if (doc != nullptr && doc->IsPacked() && !path.empty())
        ar << doc->GetPackedPath(path);
    else
        ar << path;
}

void ReadMediaPath(CArchive& ar, std::string& path) {
    std::string s;
    ar >> s;
    CMainDoc* doc = DocumentOf(ar);
    // Packed members are found beside the project file being read, wherever
    // the package was unpacked.
    if (!s.empty() && doc != nullptr && doc->IsPacked() && ar.GetFile() != nullptr) {
        std::string relative = MakeRelativePath(doc->GetSavedFolder(), s);
        if (!relative.empty()) {
            std::string folder;
            GetFolderPath(ar.GetFile()->GetFilePath(), folder);
            std::string resolved = ResolveRelativePath(folder, relative);
            if (!resolved.empty()) {
                path = resolved;
                return;
            }
        }
    }
    path = s;
    if (path.empty() || IsFileReadable(path) || doc == nullptr)
        return;
    std::string replacement;
    // On the second pass a readable replacement is taken; otherwise the path is listed as missing.
    if (doc->LookupMissingFile(path, replacement) && IsFileReadable(replacement))
        path = replacement;
    else
        doc->AddMissingFile(path);
}
