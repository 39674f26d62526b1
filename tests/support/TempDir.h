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

}  // namespace pixvane::test
