/*
 * Makes media fixtures through a cache shared between test processes, and reads stream properties
 * back with ffprobe. FfmpegOnce turns its arguments into a key and a maker for MakeOnce, which
 * names the cached file after the key's hash, makes it under a lock if it is absent, and copies it
 * to the caller's path. Failures to make, keep or copy a fixture are raised as test failures here.
 */
#include "tests/support/Ffmpeg.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <system_error>

namespace pixvane::test {

namespace fs = std::filesystem;

fs::path FixtureCacheDir() {
    // The build's folder; the environment can move it, or switch it off when empty.
    const char* dir = std::getenv("PIXVANE_FIXTURE_CACHE");
    // Unset and empty differ: unset falls back to the build's folder, while empty returns an empty
    // path, which MakeOnce takes as no cache. A folder that cannot be created ends the same way.
    if (!dir)
        dir = PIXVANE_FIXTURE_CACHE;
    if (!*dir)
        return {};
    std::error_code ec;
    fs::create_directories(dir, ec);
    return ec ? fs::path() : fs::path(dir);
}

namespace {

// A short name for a key: 64-bit FNV-1a in hex, plus the extension that picks
// the format.
std::string CacheName(const std::string& key, const fs::path& out) {
    unsigned long long h = 1469598103934665603ull;
    // Reading the key as unsigned char keeps bytes above 127 from being sign-extended into the
    // hash. The multiplication wraps at 64 bits, which is well defined for unsigned types.
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Sixteen hex digits and the closing NUL.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", h);
    return std::string(hex) + out.extension().string();
}

// Holds an exclusive lock on a file while alive, so that concurrent test
// processes make one fixture once.
class FileLock {
public:
    explicit FileLock(const fs::path& p)
        : m_fd(::open(p.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600)) {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~FileLock() {
        // Closing the descriptor releases the lock. Copying is deleted because two objects would
        // close the same descriptor.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

}  // namespace

bool MakeOnce(const std::string& key, const fs::path& out,
              bool (*make)(const std::string& path, const void* ctx), const void* ctx) {
    if (out.has_parent_path())
        fs::create_directories(out.parent_path());
    const fs::path cache = FixtureCacheDir();
    if (cache.empty()) {
        bool ok = make(out.string(), ctx);
        EXPECT_TRUE(ok) << "making " << out;
        return ok;
    }
    const std::string name = CacheName(key, out);
    const fs::path cached = cache / name;
    std::error_code ec;
    if (!fs::exists(cached)) {
        FileLock lock(cache / (name + ".lock"));
        // Looked at again under the lock: another process may have finished the file while this
        // one waited. The check outside the lock spares later calls the wait.
        if (!fs::exists(cached)) {
            // Written under a temporary name with the same extension, renamed when whole.
            const fs::path part = cache / ("part-" + std::to_string(::getpid()) + "-" + name);
            if (!make(part.string(), ctx)) {
                fs::remove(part, ec);
                ADD_FAILURE() << "making " << out << " (" << key << ")";
                return false;
            }
            // A rename within one folder is atomic, so the unlocked check above never sees a
            // half-written file under the final name.
            fs::rename(part, cached, ec);
            if (ec) {
                ADD_FAILURE() << "cannot keep fixture " << cached << ": " << ec.message();
                return false;
            }
        }
    }
    // Each caller gets its own copy, so changing it leaves the cached file as it was.
    fs::copy_file(cached, out, fs::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << "copying " << cached << " to " << out << ": " << ec.message();
    return !ec;
}

void FfmpegOnce(const std::string& args, const fs::path& out) {
    // The key holds the extension but not the output path: the same arguments for a/x.avi and
    // b/y.avi share one cached file, while x.wav gets another.
    MakeOnce(
        "ffmpeg " + args + " -> " + out.extension().string(), out,
        [](const std::string& path, const void* ctx) {
            // The maker is a plain function pointer and cannot capture, so the arguments come
            // through ctx. They need to live only until MakeOnce returns.
            const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " +
                                    *static_cast<const std::string*>(ctx) + " \"" + path + "\"";
            return std::system(cmd.c_str()) == 0;
        },
        &args);
}

std::map<std::string, std::string> ProbeStreams(const fs::path& file) {
    std::map<std::string, std::string> out;
    const std::string cmd =
        "ffprobe -v error -show_entries "
        "stream=codec_type,codec_name,width,height,r_frame_rate,display_aspect_ratio,"
        "sample_rate -of compact=p=0 '" +
        file.string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << cmd;
        return out;
    }
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    // A failed probe is reported, but whatever was read is still parsed.
    EXPECT_EQ(::pclose(p), 0) << cmd << "\n" << text;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, '|'))
            if (const auto eq = part.find('='); eq != std::string::npos)
                fields[part.substr(0, eq)] = part.substr(eq + 1);
        // A line without codec_type yields an empty kind here and is skipped below.
        const std::string kind = fields["codec_type"];
        if ((kind != "video" && kind != "audio") || out.count(kind + ".codec_name"))
            continue;  // only the first of each kind
        // A line "codec_type=video|width=64" gives "video.codec_type" and "video.width", the
        // latter holding "64".
        for (const auto& [k, v] : fields)
            out[kind + "." + k] = v;
    }
    return out;
}

}  // namespace pixvane::test
