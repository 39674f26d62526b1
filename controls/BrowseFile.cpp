/*
 * Shows modal open and save dialogs and returns the chosen paths. The open functions all end in
 * RunOpen and the save functions in BrowseSaveFile; both build their type list with
 * BuildFileFilter. The wrappers adapt single types, string vectors or fixed media types to
 * parallel arrays in which entry i of each array describes the same type. The picture, video and
 * audio pickers also go through BrowseOpenFilesInUserFolder, which reads a remembered folder
 * before the dialog and stores the new one after it.
 */
#include "controls/BrowseFile.h"

#include "platform/ui/FileDialog.h"
#include "resources/ResourceLibrary.h"
#include "services/Settings.h"
#include "util/FileUtil.h"

namespace {

// Puts "*." before each extension: "jpg;jpeg" becomes "*.jpg;*.jpeg". A null or empty list gives a
// bare "*.".
std::string Patterns(const char* extList) {
    std::string out = "*.";
    for (const char* c = extList ? extList : ""; *c; ++c) {
        if (*c == ';')
            out += ";*.";
        else
            out += *c;
    }
    return out;
}

// The pointers refer into list, which must stay alive and unchanged while they are used.
std::vector<const char*> Pointers(const std::vector<std::string>& list) {
    std::vector<const char*> out;
    for (const std::string& s : list)
        out.push_back(s.c_str());
    return out;
}

// Runs an open dialog; the chosen paths.
std::vector<std::string> RunOpen(int count, const char* const* extLists,
                                 const char* const* descriptions, bool captioned,
                                 const char* initialFolder, bool multiple) {
    // Passes an empty caption rather than null, because null would drop the entry for every file.
    const std::string filter =
        BuildFileFilter(descriptions, extLists, count, captioned ? "All Files" : "");
    DWORD flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (multiple)
        flags |= OFN_ALLOWMULTISELECT;
    CFileDialog dialog(TRUE, nullptr, nullptr, flags, filter.c_str(), nullptr);
    if (initialFolder)
        dialog.m_ofn.lpstrInitialDir = initialFolder;
    if (dialog.DoModal() != IDOK)
        return {};
    return dialog.GetPathNames();
}

}  // namespace

// Writes the patterns twice per type, once in the visible text and once as the filter itself:
// "Pictures" with "jpg;png" gives "Pictures (*.jpg;*.png)|*.jpg;*.png|". The last "|" ends the
// whole list.
std::string BuildFileFilter(const char* const* descriptions, const char* const* extLists, int count,
                            const char* allFilesCaption) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        const std::string p = Patterns(extLists[i]);
        out += std::string(descriptions[i] ? descriptions[i] : "") + " (" + p + ")|" + p + "|";
    }
    if (!allFilesCaption)
        return out + "|";
    return out + allFilesCaption + " (*.*)|*.*||";
}

std::string BrowseOpenFile(int count, const char* const* extLists, const char* const* descriptions,
                           bool captioned, const char* initialFolder) {
    const std::vector<std::string> paths =
        RunOpen(count, extLists, descriptions, captioned, initialFolder, false);
    return paths.empty() ? std::string() : paths.front();
}

std::string BrowseOpenFileList(const std::vector<std::string>& extLists,
                               const std::vector<std::string>& descriptions, bool captioned,
                               const char* initialFolder) {
    // The arrays are read in parallel up to one count, so unequal lengths would run past the
    // shorter one. Two empty lists pass and leave just the entry for every file.
    if (extLists.size() != descriptions.size())
        return {};
    const std::vector<const char*> exts = Pointers(extLists), descs = Pointers(descriptions);
    return BrowseOpenFile(int(exts.size()), exts.data(), descs.data(), captioned, initialFolder);
}

std::string BrowseOpenFileOfType(const char* extList, const char* description, bool captioned,
                                 const char* initialFolder) {
    // The address of a single parameter serves as an array of one entry.
    return BrowseOpenFile(1, &extList, &description, captioned, initialFolder);
}

int BrowseOpenFiles(int count, const char* const* extLists, const char* const* descriptions,
                    std::vector<std::string>& result, bool captioned, const char* initialFolder) {
    // Replaces whatever result held, so a cancelled dialog leaves it empty.
    result = RunOpen(count, extLists, descriptions, captioned, initialFolder, true);
    return int(result.size());
}

int BrowseOpenFilesInUserFolder(unsigned kind, int count, const char* const* extLists,
                                const char* const* descriptions, std::vector<std::string>& result) {
    std::string folder;
    // Without a usable remembered folder, null is passed on and RunOpen sets no start folder.
    const bool known = GetUserFolder(kind, folder, true) && !folder.empty();
    const int n = BrowseOpenFiles(count, extLists, descriptions, result, true,
                                  known ? folder.c_str() : nullptr);
    if (n > 0) {
        const std::string& last = result.back();
        const size_t slash = last.find_last_of('/');
        // Keeps the trailing slash: "/media/clips/a.avi" stores "/media/clips/". A cancelled
        // dialog, or a path without a slash, leaves the setting as it was.
        if (slash != std::string::npos)
            SetUserFolder(kind, last.substr(0, slash + 1));
    }
    return n;
}

int BrowsePicturesOrVideos(std::vector<std::string>& result) {
    std::string pictures, videos;
    pixvane::res::LoadText(10158, pictures);
    pixvane::res::LoadText(10163, videos);
    // The order must match descs below, since types and texts are paired by index.
    const char* exts[] = {kPictureExtensions, kVideoExtensions};
    const char* descs[] = {pictures.c_str(), videos.c_str()};
    return BrowseOpenFilesInUserFolder(0, 2, exts, descs, result);
}

int BrowseAudioFiles(std::vector<std::string>& result) {
    std::string sounds;
    pixvane::res::LoadText(10162, sounds);
    const char* exts[] = {"mp3;wav;wma;mpa;mp2;m2a"};
    const char* descs[] = {sounds.c_str()};
    // Kind 1 keeps the sound folder apart from the picture and video folder, which uses kind 0.
    return BrowseOpenFilesInUserFolder(1, 1, exts, descs, result);
}

// The dialog still allows several files; the first one is returned, while the remembered folder
// comes from the last.
std::string BrowsePictureOrVideo() {
    std::vector<std::string> files;
    return BrowsePicturesOrVideos(files) > 0 ? files.front() : std::string();
}

std::string BrowseSaveFile(int count, const char* const* extLists, const char* const* descriptions,
                           const char* const* defaultExts, const char* initialFolder) {
    // The null caption leaves out the entry for every file, so the user always saves as one of the
    // given types.
    const std::string filter = BuildFileFilter(descriptions, extLists, count, nullptr);
    CFileDialog dialog(FALSE, nullptr, nullptr,
                       OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, filter.c_str(),
                       nullptr);
    if (initialFolder)
        dialog.m_ofn.lpstrInitialDir = initialFolder;
    // The type's extension is added inside the dialog, so that the question
    // about replacing a file asks about the name that is written.
    if (defaultExts) {
        std::vector<std::string> exts;
        // One entry per type, in filter order; a null default becomes an empty string to keep the
        // positions aligned.
        for (int i = 0; i < count; ++i)
            exts.emplace_back(defaultExts[i] ? defaultExts[i] : "");
        dialog.SetTypeExtensions(std::move(exts));
    }
    if (dialog.DoModal() != IDOK)
        return {};
    return dialog.GetPathName();
}

std::string BrowseSaveFileList(const std::vector<std::string>& extLists,
                               const std::vector<std::string>& descriptions,
                               const char* initialFolder) {
    // Empty lists are refused here, unlike for opening, because a save filter has no entry for
    // every file to fall back on.
    if (extLists.empty() || extLists.size() != descriptions.size())
        return {};
    const std::vector<const char*> exts = Pointers(extLists), descs = Pointers(descriptions);
    return BrowseSaveFile(int(exts.size()), exts.data(), descs.data(), exts.data(), initialFolder);
}

std::string BrowseSaveFileOfType(const char* extList, const char* description,
                                 const char* defaultExt, const char* initialFolder) {
    // A missing default must arrive as a null array, not as an array holding null, so that
    // BrowseSaveFile skips the extension step altogether.
    return BrowseSaveFile(1, &extList, &description, defaultExt ? &defaultExt : nullptr,
                          initialFolder);
}
