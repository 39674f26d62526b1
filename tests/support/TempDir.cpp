/*
 * Gives tests their own place on disk: temporary folders, whole-file reads and writes, a cap on
 * file size, and a private home reached through environment variables. The temporary folder and
 * the cap are undone by their destructors, while the environment changes stay with the process.
 * Output worth keeping is first checked as MPEG, then copied to a folder named after the running
 * test.
 */
#include "tests/support/TempDir.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Vbv.h"

namespace pixvane::test {

TempDir::TempDir(const std::string& stem) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    // mkdtemp overwrites the six X in place, so it gets a writable, null-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed for " + tmpl);
    m_path = buf.data();
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

std::string ReadFileBytes(const std::filesystem::path& file) {
    // A file that cannot be opened reads as an empty string, with no error.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

FileSizeLimit::FileSizeLimit(unsigned long long limit) {
    rlimit before{};
    if (limit == 0 || getrlimit(RLIMIT_FSIZE, &before) != 0)
        return;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // Only the soft limit goes down; the hard one stays, so the destructor can raise the soft
    // limit again without privileges.
    limited.rlim_cur = rlim_t(limit);
    m_set = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    m_before = before.rlim_cur;
}

FileSizeLimit::~FileSizeLimit() {
    rlimit now{};
    if (!m_set || getrlimit(RLIMIT_FSIZE, &now) != 0)
        return;
    now.rlim_cur = rlim_t(m_before);
    setrlimit(RLIMIT_FSIZE, &now);
}

void UsePrivateProfile(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    for (const char* sub : {"config", "data", "cache", "runtime", "home"})
        fs::create_directories(root / sub);
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    // No overwrite here: a platform the caller has already set stays.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

void KeepForLooking(const std::filesystem::path& what, const std::string& sub) {
    namespace fs = std::filesystem;
    // What is worth keeping must be sound, kept or not.
    ExpectMpegOutputsSound(what);
    const char* keep = std::getenv("PIXVANE_TEST_KEEP");
    std::error_code ec;
    if (keep == nullptr || *keep == '\0' || !fs::exists(what, ec))
        return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char& c : name)
        if (c == '/')
            c = '_';  // parameterised tests
    fs::path dir = fs::path(keep) / name;
    if (!sub.empty())
        dir /= sub;
    const fs::path to = dir / what.filename();
    fs::create_directories(dir, ec);
    // Copying into an old folder would merge the two and leave stale files behind, so the old one
    // goes first.
    if (fs::is_directory(what, ec))
        fs::remove_all(to, ec);
    fs::copy(what, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
}

}  // namespace pixvane::test
