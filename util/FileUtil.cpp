/*
 * Helps the program with files, folders, paths, generated names and duration text on a POSIX
 * system while accepting Windows-style paths. Most path functions first turn backslashes into
 * slashes through Norm and then work on plain text, without asking the disk. The folder scans
 * build on ListFiles, whose sorted result decides which file comes first and how suffixed files
 * are grouped. Name shortening counts UTF-8 characters instead of bytes, so a cut does not split a
 * character. The duration functions without a separator argument fetch the system locale's
 * separators and pass them on.
 */
#include "util/FileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include <QLocale>
#include <QString>

#include "platform/win/AsciiCase.h"
#include "util/MD5.h"
#include "util/SortedStringArr.h"

const char* const kPictureExtensions = "jpg;jpeg;gif;bmp;png;tif;tiff;pcx;pgm;pct;pict;tga;wmf;eps";
const char* const kVideoExtensions = "mpg;mpeg;avi;mov;mp4;m4v;3gp";
// Repeats the picture list followed by the video list, so an extension added to either must be
// added here too. The lists are separated by semicolons without blanks, as IsExtensionInList
// expects.
const char* const kMediaExtensions =
    "jpg;jpeg;gif;bmp;png;tif;tiff;pcx;pgm;pct;pict;tga;wmf;eps;mpg;mpeg;avi;mov;mp4;m4v;3gp";

namespace {

bool IsSep(char c) {
    return c == '/' || c == '\\';
}

std::string Norm(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

using pixvane::ascii::Lower;

// One trailing separator removed, but "/" stays the root.
std::string StripOneTrailing(std::string p) {
    if (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// Follows symbolic links, so a link whose target is gone counts as missing.
bool StatPath(const std::string& path, struct stat& st) {
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// UTF-8 characters of s (a stray byte counts as one character).
std::vector<std::string> Utf8Chars(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the first byte give the length: 0xC3 shifted right by 5 is 6, so two
        // bytes are expected.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the string is taken one byte at a time, which keeps
        // substr and the loop below within the string.
        if (i + len > s.size())
            len = 1;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                len = 1;
                break;
            }
        out.push_back(s.substr(i, len));
        i += len;
    }
    return out;
}

// Keeps at most count characters, not bytes. A count of zero or less gives an empty string, which
// MakeUniqueNames relies on when its digits use up the whole length.
std::string CutChars(const std::string& s, int count) {
    if (count <= 0)
        return std::string();
    auto chars = Utf8Chars(s);
    std::string out;
    for (size_t i = 0; i < chars.size() && i < static_cast<size_t>(count); ++i)
        out += chars[i];
    return out;
}

// Deletes one entry, and a folder's contents before the folder itself. Names are resolved against
// the open parent descriptor, not a full path, so renaming a folder higher up does not redirect
// the deletion. One descriptor stays open per level of nesting.
bool RemoveTreeAt(int dirFd, const char* name) {
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dirFd, name, 0) == 0;  // a link goes, never its target
    // O_NOFOLLOW makes the open fail if the folder was replaced by a link after the fstatat above.
    int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // From here the DIR owns fd and closedir closes it; after a failed fdopendir it must be closed
    // by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // A failed entry does not stop the loop, so the other entries are still removed. The
        // folder itself then stays and the result is false.
        if (!RemoveTreeAt(fd, entry->d_name))
            ok = false;
    }
    ::closedir(dir);
    return ok && ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
}

// FNM_NOESCAPE is not set, so a backslash in the pattern quotes the next character. EscapeWildcard
// depends on this.
bool MatchNoCase(const std::string& pattern, const std::string& name) {
    return ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// Only '*' and '?' are wildcards, as in Windows file patterns; '[' and '\'
// are plain characters of the file titles that callers pass.
std::string EscapeWildcard(const std::string& pattern) {
    std::string out;
    for (char c : pattern) {
        if (c == '[' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

// ---- Files and folders

BOOL IsFileReadable(const std::string& path) {
    if (path.empty())
        return FALSE;
    // Non-blocking so that a FIFO without a writer does not hang us.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FALSE;
    struct stat st;
    // Opening a folder for reading succeeds, so folders have to be ruled out here.
    bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return ok ? TRUE : FALSE;
}

// Tests by opening the file for writing. A missing file is created and stays behind empty; an
// existing one keeps its content because O_TRUNC is not given.
BOOL CanWriteFile(const std::string& path) {
    // Pipes are answered before the open, since a non-blocking write open of a FIFO fails while
    // nobody reads from it.
    if (IsPipePath(path))
        return TRUE;
    if (path.empty())
        return FALSE;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return FALSE;
    ::close(fd);
    return TRUE;
}

BOOL IsPipePath(const std::string& path) {
    // A Windows pipe name is recognised by its text alone. The path must not go through Norm
    // first, which would turn these backslashes into slashes.
    if (Lower(path).rfind("\\\\.\\pipe\\", 0) == 0)
        return TRUE;
    struct stat st;
    return StatPath(path, st) && S_ISFIFO(st.st_mode) ? TRUE : FALSE;
}

BOOL HasFileStatus(const std::string& path) {
    std::string p = Norm(path);
    // Removes every trailing slash but the root's, where PathExists removes one. For an existing
    // file a.jpg, "a.jpg//" is found here, while PathExists is left with "a.jpg/", which stat
    // refuses for a plain file.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    struct stat st;
    return StatPath(p, st) ? TRUE : FALSE;
}

BOOL PathExists(const std::string& path) {
    struct stat st;
    return StatPath(StripOneTrailing(Norm(path)), st) ? TRUE : FALSE;
}

BOOL IsFolder(const std::string& path) {
    struct stat st;
    return StatPath(StripOneTrailing(Norm(path)), st) && S_ISDIR(st.st_mode) ? TRUE : FALSE;
}

BOOL CreateFolderTree(const std::string& path) {
    std::string p = Norm(path);
    if (p.empty())
        return FALSE;
    // Starts at index 1 to skip the root slash. For "a/b/c" the loop makes a and a/b, and the call
    // after it makes a/b/c.
    for (size_t pos = p.find('/', 1); pos != std::string::npos; pos = p.find('/', pos + 1))
        ::mkdir(p.substr(0, pos).c_str(), 0777);  // errors ignored: the end result counts
    ::mkdir(p.c_str(), 0777);
    return PathExists(p);
}

// Deletes a file, a link or a whole folder tree. Empty paths, the root and paths of MAX_PATH bytes
// or more are refused.
BOOL ShellDelete(const std::string& path) {
    std::string p = Norm(path);
    if (p.empty())
        return FALSE;
    // Without this the name after the last slash would be empty. The root becomes an empty string
    // and is refused below.
    if (p.back() == '/')
        p.pop_back();
    if (p.empty() || p.size() >= static_cast<size_t>(MAX_PATH))
        return FALSE;
    // "dir/.." or "dir/../x" would reach outside the folder the caller named.
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos)
            end = p.size();
        std::string part = p.substr(start, end - start);
        if (part == "." || part == "..")
            return FALSE;
        start = end + 1;
    }
    size_t slash = p.rfind('/');
    // The parent of "a" is ".", of "/a" it is "/", and of "/a/b" it is "/a".
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return FALSE;
    bool ok = RemoveTreeAt(parentFd, name.c_str());
    ::close(parentFd);
    return ok ? TRUE : FALSE;
}

std::unique_ptr<unsigned char[]> MakeFileTimeDigest(const std::string& path) {
    std::string when;
    if (!FormatFileTime(path.c_str(), when))
        return nullptr;
    // The time text has whole seconds: a file rewritten within the same
    // second must still make a new key, so its size and the time's
    // nanoseconds count too.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return nullptr;
    when += " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_nsec);
    MD5 md5;
    // The path is hashed as given, so two spellings of the same file make different keys.
    md5.update(path);
    md5.update(when);
    md5.finalize();
    return md5.raw_digest();
}

// Finds the spelling on disk of a path whose letter case may differ, one component at a time. An
// exact match is preferred at each level; otherwise the folder is searched ignoring ASCII case.
// Returns an empty string as soon as a component has no match.
std::string FindPathNoCase(const std::string& path) {
    std::string p = Norm(path);
    if (p.empty())
        return std::string();
    struct stat st;
    // With lstat a link counts as present even when its target is missing.
    if (::lstat(p.c_str(), &st) == 0)
        return p;
    std::string found = p[0] == '/' ? "/" : "";
    size_t start = p[0] == '/' ? 1 : 0;
    while (start < p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos)
            end = p.size();
        std::string part = p.substr(start, end - start);
        start = end + 1;
        if (part.empty())
            continue;
        std::string exact = found + part;
        if (::lstat(exact.c_str(), &st) == 0) {
            found = exact;
        } else {
            DIR* dir = ::opendir(found.empty() ? "." : found.c_str());
            if (!dir)
                return std::string();
            std::string best;
            while (dirent* entry = ::readdir(dir)) {
                if (pixvane::ascii::EqualsNoCase(entry->d_name, part) &&
                    (best.empty() || best > entry->d_name))
                    best = entry->d_name;  // smallest of several, so the answer is stable
            }
            ::closedir(dir);
            if (best.empty())
                return std::string();
            found += best;
        }
        // A slash is added while text remains, so the next component can be appended and a
        // trailing slash in the input is kept.
        if (start < p.size())
            found += '/';
    }
    return found;
}

// ---- Paths

void SplitPath(const std::string& path, std::string& folder, std::string& title, std::string& ext) {
    std::string p = Norm(path);
    size_t slash = p.rfind('/');
    folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    std::string rest = slash == std::string::npos ? p : p.substr(slash + 1);
    size_t dot = rest.rfind('.');
    if (dot == std::string::npos) {
        title = rest;
        ext.clear();
    } else {
        title = rest.substr(0, dot);
        ext = rest.substr(dot + 1);
    }
}

void GetFileExtension(const std::string& path, std::string& ext) {
    size_t nameStart = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (IsSep(path[i]))
            nameStart = i + 1;
    size_t dot = path.rfind('.');
    // A dot before the name belongs to a folder, as in "a.b/file", and a dot at the very end has
    // nothing after it. Both give an empty extension.
    if (dot == std::string::npos || dot < nameStart || dot + 1 == path.size())
        ext.clear();
    else
        ext = path.substr(dot + 1);
}

std::string ReplaceExtension(const std::string& path, const std::string& ext) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return path + "." + ext;
    return path.substr(0, dot + 1) + ext;
}

void GetFileName(const std::string& path, std::string& name) {
    std::string p = Norm(path);
    size_t slash = p.rfind('/');
    name = slash == std::string::npos ? p : p.substr(slash + 1);
}

void GetFolderPath(const std::string& path, std::string& folder) {
    std::string p = Norm(path);
    size_t slash = p.rfind('/');
    folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

void GetParentFolder(const std::string& path, std::string& folder) {
    std::string p = Norm(path);
    // Dropping the trailing slash first makes "a/b/" yield "a/"; GetFolderPath alone would return
    // "a/b/" unchanged.
    if (!p.empty() && p.back() == '/')
        p.pop_back();
    GetFolderPath(p, folder);
}

int GetNameOffset(const std::string& path) {
    int offset = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (IsSep(path[i]))
            offset = static_cast<int>(i + 1);
    // This is the index where the name starts: 0 without a separator, and the length of the path
    // when it ends in one.
    return offset;
}

std::string CombinePath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return Norm(name);
    std::string p = Norm(folder);
    if (p.back() != '/')
        p += '/';
    return p + Norm(name);
}

std::string AddTrailingBackslash(const std::string& path) {
    if (path.empty())
        return std::string();
    std::string p = Norm(path);
    if (p.back() != '/')
        p += '/';
    return p;
}

BOOL IsSamePath(const std::string& a, const std::string& b) {
    return QString::compare(QString::fromStdString(Norm(a)), QString::fromStdString(Norm(b)),
                            Qt::CaseInsensitive) == 0
               ? TRUE
               : FALSE;
}

BOOL IsExtensionInList(const std::string& path, const std::string& list) {
    if (list.empty())
        return TRUE;
    std::string ext;
    GetFileExtension(path, ext);
    // The semicolons around both sides force whole entries to match, so "tif" is not found inside
    // "tiff". A name without an extension searches for ";;" and matches just a list with an empty
    // entry.
    return (";" + Lower(list) + ";").find(";" + Lower(ext) + ";") != std::string::npos ? TRUE
                                                                                       : FALSE;
}

// Strips the leading folders both paths share, ignoring ASCII case, then climbs out of what is
// left of the base. From base "C:/a/b" to "C:/a/c/x.jpg", "C:/" and "a/" match, "b/" is left, and
// the result is "../c/x.jpg". Without a shared first part, such as another drive, the result is
// empty.
std::string MakeRelativePath(const std::string& base, const std::string& path) {
    if (base.empty())
        return std::string();
    std::string b = Lower(AddTrailingBackslash(base));
    std::string p = Norm(path);
    std::string pl = Lower(p);
    int matched = 0;
    while (!b.empty()) {
        std::string s = b.substr(0, b.find('/') + 1);
        if (pl.compare(0, s.size(), s) != 0)
            break;
        // The three strings must shrink together: pl is compared, while p keeps the original
        // letter case for the result.
        b.erase(0, s.size());
        p.erase(0, s.size());
        pl.erase(0, s.size());
        ++matched;
    }
    if (matched == 0)
        return std::string();
    std::string out;
    for (char c : b)
        if (c == '/')
            out += "../";
    return out + p;
}

// Joins a path made by MakeRelativePath to its base again. With base "/home/u/proj" and
// "../pics/a.jpg", one level is climbed and the result is "/home/u/pics/a.jpg".
std::string ResolveRelativePath(const std::string& base, const std::string& relative) {
    if (base.empty())
        return std::string();
    std::string b = Norm(base);
    if (b.back() == '/')
        b.pop_back();
    std::string r = Norm(relative);
    std::string rest;
    int ups = 0;
    for (size_t i = 0; i < r.size();) {
        if (r.compare(i, 3, "../") == 0) {
            ++ups;
            i += 3;
        } else {
            rest += r[i++];
        }
    }
    for (int i = 0; i < ups; ++i) {
        size_t slash = b.rfind('/');
        // More steps up than the base has folders gives an empty string.
        if (slash == std::string::npos)
            return std::string();
        b.erase(slash);
    }
    return b + "/" + rest;
}

// ---- Folder scans

void ListFiles(const std::string& folder, const std::string& pattern, const std::string& extensions,
               std::vector<std::string>& out) {
    out.clear();
    std::string dirPath = AddTrailingBackslash(folder);
    std::string pat = pattern.empty() ? "*" : EscapeWildcard(pattern);
    // An empty folder means the current one, and the names are then returned without a prefix.
    DIR* dir = ::opendir(dirPath.empty() ? "." : dirPath.c_str());
    if (!dir)
        return;
    CSortedStringArr found;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // "x.*" also matches a name without extension, as the pattern did on Windows.
        if (!MatchNoCase(pat + ".*", name) && !MatchNoCase(pat, name))
            continue;
        struct stat st;
        std::string full = dirPath + name;
        // stat follows links, so a link to a file is listed while a link to a folder or a dangling
        // link is skipped.
        if (::stat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (IsExtensionInList(name, extensions))
            found.push_back(full);
    }
    ::closedir(dir);
    // readdir gives no fixed order. ScanSuffixedFiles and FindFirstMediaFile depend on the sorted
    // one.
    found.Sort(TRUE);
    out.insert(out.end(), found.begin(), found.end());
}

std::string FindFirstMediaFile(const std::string& folder, const std::string& pattern,
                               const std::string& extensions) {
    std::vector<std::string> files;
    ListFiles(folder, pattern, extensions, files);
    return files.empty() ? std::string() : files.front();
}

// Sorts files into parallel arrays, one per suffix in the map, where equal indexes share a base
// name. With suffixes "_a" and "_b" and the files x_a.png, x_b.png and y_a.png, "_a" gets both its
// files and "_b" gets x_b.png and an empty string. The caller fills in the suffixes beforehand.
void ScanSuffixedFiles(const std::string& folder, const std::string& extensions,
                       std::map<std::string, std::vector<std::string>>& suffixes) {
    std::vector<std::string> files;
    ListFiles(folder, std::string(), extensions, files);
    int group = -1;
    std::string previousBase;
    for (const std::string& file : files) {
        size_t dot = file.rfind('.');
        std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
        for (auto& [suffix, array] : suffixes) {
            if (stem.size() < suffix.size() ||
                stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            std::string base = stem.substr(0, stem.size() - suffix.size());
            // A new group starts when the base differs from the last one matched, so files of one
            // base must follow each other in the sorted list.
            if (group < 0 || base != previousBase) {
                ++group;
                previousBase = base;
            }
            if (array.size() <= static_cast<size_t>(group))
                array.resize(group + 1);
            array[group] = file;
            break;
        }
    }
    // Brings the arrays to the same length, with empty strings for files a group lacks.
    for (auto& entry : suffixes)
        entry.second.resize(static_cast<size_t>(group + 1));
}

// ---- Names for discs and caches

void MakeIsoName(const std::string& name, std::string& out, BOOL keepExtension, int maxLength) {
    std::string base = name;
    std::string extension;
    size_t dot = name.rfind('.');
    if (keepExtension && dot != std::string::npos) {
        base = name.substr(0, dot);
        MakeIsoName(CutChars(name.substr(dot + 1), 3), extension, FALSE, 8);
    }
    base = CutChars(base, maxLength);
    std::string safe;
    for (const std::string& ch : Utf8Chars(base)) {
        // A character of several bytes becomes a single underscore, so the length stays as cut
        // above.
        char c = ch.size() == 1 ? pixvane::ascii::ToUpper(ch[0]) : '_';
        bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_';
        safe += ok ? c : '_';
    }
    out = keepExtension ? safe + "." + extension : safe;
}

// Renames repeated names in place by adding a number and returns how many changed. Three times
// "A.VOB" with extensions kept and a length of 8 becomes "A.VOB", "A1.VOB" and "A2.VOB".
int MakeUniqueNames(std::vector<std::string>& names, BOOL keepExtension, int maxLength) {
    std::map<std::string, int> occurrences;
    for (const std::string& n : names)
        ++occurrences[n];
    // Starts with every original name, so a generated name cannot collide with one that comes
    // later in the list.
    std::set<std::string> taken(names.begin(), names.end());
    std::set<std::string> seen;
    std::map<std::string, long long> counters;
    int renamed = 0;
    for (std::string& name : names) {
        // The first occurrence of a repeated name keeps it, and insert fails from the second on.
        if (occurrences[name] < 2 || seen.insert(name).second)
            continue;
        std::string stem = name;
        std::string extension;
        size_t dot = name.find('.');
        if (keepExtension && dot != std::string::npos) {
            stem = name.substr(0, dot);
            extension = name.substr(dot + 1);
        }
        // Each repeated name has its own counter that carries on between its duplicates, so
        // numbers already tried are not tested again.
        long long& counter = counters.try_emplace(name, 1).first->second;
        for (;; ++counter) {
            std::string digits = std::to_string(counter);
            // The stem gives way to the digits: "HOLIDAYS" with length 8 and counter 12 becomes
            // "HOLIDA12".
            std::string candidate =
                CutChars(stem, maxLength - static_cast<int>(digits.size())) + digits;
            if (keepExtension)
                candidate += "." + extension;
            if (taken.insert(candidate).second) {
                ++counter;
                name = candidate;
                ++renamed;
                break;
            }
        }
    }
    return renamed;
}

// ---- Durations

DurationSeparators GetDurationSeparators() {
    DurationSeparators sep;
    QLocale locale = QLocale::system();
    QString decimal = locale.decimalPoint();
    // A separator must be one printable ASCII character to fit in a char; otherwise the default
    // stays.
    if (!decimal.isEmpty() && decimal[0].unicode() > 0x20 && decimal[0].unicode() < 0x7F)
        sep.decimal = static_cast<char>(decimal[0].unicode());
    // The first character of the time format that is not a field letter.
    for (QChar c : locale.timeFormat(QLocale::LongFormat)) {
        if (c.isLetter() || c.isSpace() || c == u'\'')
            continue;
        if (c.unicode() > 0x20 && c.unicode() < 0x7F)
            sep.time = static_cast<char>(c.unicode());
        // Stops at the first separator even if it was not usable, so a later character of the
        // format is not taken by mistake.
        break;
    }
    return sep;
}

std::string FormatDuration(double seconds, unsigned style) {
    return FormatDuration(seconds, style, GetDurationSeparators());
}

double ParseDuration(const char* text, unsigned style) {
    return ParseDuration(text, style, GetDurationSeparators());
}

namespace {

// Reads like "%d": leading white space, a sign, at least one digit.
bool ReadInt(const char*& p, long long& value) {
    const char* q = p;
    while (std::isspace(static_cast<unsigned char>(*q)))
        ++q;
    bool negative = *q == '-';
    if (*q == '-' || *q == '+')
        ++q;
    if (!std::isdigit(static_cast<unsigned char>(*q)))
        return false;
    long long v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*q)); ++q)
        if (v < 1000000000LL)
            v = v * 10 + (*q - '0');  // saturates instead of overflowing
    value = negative ? -v : v;
    p = q;
    return true;
}

// The digits after the decimal separator as a fraction: "5" is 0.5, "50" 0.50.
bool ReadFraction(const char*& p, double& value) {
    const char* q = p;
    while (std::isspace(static_cast<unsigned char>(*q)))
        ++q;
    if (!std::isdigit(static_cast<unsigned char>(*q)))
        return false;
    double scale = 0.1;
    value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*q)); ++q, scale /= 10)
        value += (*q - '0') * scale;
    p = q;
    return true;
}

}  // namespace

// Reads back the text FormatDuration writes: "1:02:05.50" in style 1 is 3600 + 120 + 5 + 0.5 =
// 3725.5 seconds. Minutes and seconds may exceed 59. Null text or a style above 7, which includes
// one with kDurationWholeMinutes set, gives 0.
double ParseDuration(const char* text, unsigned style, DurationSeparators sep) {
    if (!text || style > 7)
        return 0;
    bool hours = style <= 3;
    bool fraction = style <= 1 || style == 4 || style == 5;
    long long h = 0, m = 0, s = 0;
    double c = 0;
    const char* p = text;
    // Fields are read in order until one is missing; the rest stay 0.
    [&] {
        if (hours && !(ReadInt(p, h) && *p++ == sep.time))
            return;
        // The minutes are stored before the separator is checked, so "1:02" in style 3 still
        // counts as 3720 seconds. The check may step p past the final zero, so p must not be read
        // after a mismatch.
        if (!ReadInt(p, m) || *p++ != sep.time)
            return;
        if (!ReadInt(p, s) || !fraction || *p++ != sep.decimal)
            return;
        ReadFraction(p, c);
    }();
    return static_cast<double>(h) * 3600 + static_cast<double>(m) * 60 + static_cast<double>(s) + c;
}
