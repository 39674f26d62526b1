#pragma once

// File, folder, path, name and duration helpers. '/' is the separator here;
// functions that also accept '\' (paths from old projects and other systems)
// treat both as separators and give results with '/'. Extension lists are
// ';'-separated and compared by whole entries without case.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Types.h"
#include "util/Duration.h"

// Media extension lists.
extern const char* const kPictureExtensions;
extern const char* const kVideoExtensions;
extern const char* const kMediaExtensions;

// Files and folders
BOOL IsFileReadable(const std::string& path);  // path used unchanged
BOOL CanWriteFile(const std::string& path);    // path used unchanged
BOOL IsPipePath(const std::string& path);      // "\\.\pipe\..." or an existing FIFO
BOOL HasFileStatus(const std::string& path);
BOOL PathExists(const std::string& path);
BOOL IsFolder(const std::string& path);
BOOL CreateFolderTree(const std::string& path);
// Deletes a file or a whole folder tree. Refuses ".." and "." components and
// never follows a symbolic link: a link is removed, not what it points to.
BOOL ShellDelete(const std::string& path);
// MD5 of the path and its modification time; null when the file has no status.
std::unique_ptr<unsigned char[]> MakeFileTimeDigest(const std::string& path);
// The existing path that equals path without regard to case (each component
// looked up in its folder), preferring an exact match; empty when none.
std::string FindPathNoCase(const std::string& path);

// Paths
void SplitPath(const std::string& path, std::string& folder, std::string& title, std::string& ext);
void GetFileExtension(const std::string& path, std::string& ext);
std::string ReplaceExtension(const std::string& path, const std::string& ext);
void GetFileName(const std::string& path, std::string& name);
void GetFolderPath(const std::string& path, std::string& folder);
void GetParentFolder(const std::string& path, std::string& folder);
int GetNameOffset(const std::string& path);
std::string CombinePath(const std::string& folder, const std::string& name);
std::string AddTrailingBackslash(const std::string& path);
BOOL IsSamePath(const std::string& a, const std::string& b);
BOOL IsExtensionInList(const std::string& path, const std::string& list);
std::string MakeRelativePath(const std::string& base, const std::string& path);
std::string ResolveRelativePath(const std::string& base, const std::string& relative);

// Folder scans; results are full paths sorted ascending byte-wise.
void ListFiles(const std::string& folder, const std::string& pattern, const std::string& extensions,
               std::vector<std::string>& out);
std::string FindFirstMediaFile(const std::string& folder, const std::string& pattern,
                               const std::string& extensions);
// suffixes maps a suffix ("_FRAME", "_MASK") to its array; afterwards every
// array holds one entry per group of files sharing a base name.
void ScanSuffixedFiles(const std::string& folder, const std::string& extensions,
                       std::map<std::string, std::vector<std::string>>& suffixes);

// Names for discs and caches
void MakeIsoName(const std::string& name, std::string& out, BOOL keepExtension, int maxLength);
int MakeUniqueNames(std::vector<std::string>& names, BOOL keepExtension, int maxLength);

// Durations; separators come from the user's locale (':' and '.' when it has
// none), or are given (util/Duration.h).
DurationSeparators GetDurationSeparators();
std::string FormatDuration(double seconds, unsigned style);
double ParseDuration(const char* text, unsigned style);
double ParseDuration(const char* text, unsigned style, DurationSeparators sep);
