#pragma once

// The open and save dialogs of the program, with its fixed flags, filter
// layout, start folders and extension rules. An extension list is
// ';'-separated, without dots or stars ("jpg;jpeg"); a description is the
// type's display text. Every function is modal and answers empty (or 0)
// when the user cancels.

#include <string>
#include <vector>

// MFC's filter text: "<description> (*.a;*.b)|*.a;*.b|" per type, then
// "<caption> (*.*)|*.*||" with a caption (empty included), else "|".
std::string BuildFileFilter(const char* const* descriptions, const char* const* extLists, int count,
                            const char* allFilesCaption);

// One existing file; the filter ends with every file, captioned "All Files"
// when captioned is set, with an empty caption otherwise.
std::string BrowseOpenFile(int count, const char* const* extLists, const char* const* descriptions,
                           bool captioned, const char* initialFolder);
// Empty, without a dialog, when the lists differ in length.
std::string BrowseOpenFileList(const std::vector<std::string>& extLists,
                               const std::vector<std::string>& descriptions, bool captioned,
                               const char* initialFolder);
std::string BrowseOpenFileOfType(const char* extList, const char* description, bool captioned,
                                 const char* initialFolder);
// Several files, in the dialog's order; their number.
int BrowseOpenFiles(int count, const char* const* extLists, const char* const* descriptions,
                    std::vector<std::string>& result, bool captioned, const char* initialFolder);
// BrowseOpenFiles in the remembered folder of the kind (GetUserFolder),
// whose new value is the folder of the last file chosen.
int BrowseOpenFilesInUserFolder(unsigned kind, int count, const char* const* extLists,
                                const char* const* descriptions, std::vector<std::string>& result);
int BrowsePicturesOrVideos(std::vector<std::string>& result);
// Sound files, in the remembered music folder.
int BrowseAudioFiles(std::vector<std::string>& result);
std::string BrowsePictureOrVideo();

// The name to save under, asking before an existing file is replaced.
// With default extensions (one per type), a name whose extension is not
// the chosen type's gets the type's extension added, before that question.
std::string BrowseSaveFile(int count, const char* const* extLists, const char* const* descriptions,
                           const char* const* defaultExts, const char* initialFolder);
// Each type's extension list is its default; empty, without a dialog, when
// the lists are empty or differ in length.
std::string BrowseSaveFileList(const std::vector<std::string>& extLists,
                               const std::vector<std::string>& descriptions,
                               const char* initialFolder);
std::string BrowseSaveFileOfType(const char* extList, const char* description,
                                 const char* defaultExt, const char* initialFolder);
