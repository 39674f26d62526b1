#pragma once

#include <filesystem>
#include <string>

namespace pixvane::test {

// A fresh folder made with mkdtemp, removed with everything in it when the
// object goes.
class TempDir {
public:
    explicit TempDir(const std::string& stem = "pxvn-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Writes bytes to a file, creating missing parent folders.
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);
std::string ReadFileBytes(const std::filesystem::path& file);

// A full disk for this process while the object lives: every write past limit
// bytes fails (EFBIG) instead of ending the process. A limit of 0 changes
// nothing.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    bool m_set = false;
    unsigned long long m_before = 0;
};

// Points HOME and the XDG folders of this process at fresh folders below
// root (the runtime folder 0700), so that nothing touches the real profile.
void UsePrivateProfile(const std::filesystem::path& root);

// Copies a written file or folder to $PIXVANE_TEST_KEEP/<suite>.<test>[/sub]/
// when that variable names a folder, for a person or a player to look at.
// A folder kept earlier under the same name is replaced. MPEG streams and
// Video CD images (also inside a folder) are checked first, kept or not: their
// decoder buffer and a silent decode by ffmpeg (tests/support/Vbv.h).
void KeepForLooking(const std::filesystem::path& what, const std::string& sub = {});

}  // namespace pixvane::test
