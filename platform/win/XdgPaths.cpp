/*
 * Derives per-user and program folder paths from environment variables, the password database and
 * /proc, without creating the folders or checking that they exist.
 */
#include "platform/win/XdgPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace pixvane::xdg {
namespace {

std::string HomeFolder() {
    if (const char* h = std::getenv("HOME"); h && *h)
        return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

// An unset, empty or relative variable gives the home folder plus the suffix, so fallbackUnderHome
// must start with a slash.
std::string FromEnv(const char* var, const char* fallbackUnderHome) {
    // XDG requires absolute paths; a relative one is ignored.
    if (const char* v = std::getenv(var); v && v[0] == '/')
        return v;
    return HomeFolder() + fallbackUnderHome;
}

}  // namespace

std::string ProfileFolder() {
    return FromEnv("XDG_CONFIG_HOME", "/.config") + "/Talvex/Pixvane";
}

std::string LocalDataFolder() {
    return FromEnv("XDG_DATA_HOME", "/.local/share");
}

std::string ModuleFolder() {
    // Worked out once, on the first call; later changes of working directory don't affect it.
    static const std::string folder = [] {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        std::string dir =
            ec ? std::filesystem::current_path().string() : exe.parent_path().string();
        // An executable /opt/app/run gives /opt/app/, while a root folder keeps its single slash.
        if (dir.empty() || dir.back() != '/')
            dir += '/';
        return dir;
    }();
    return folder;
}

}  // namespace pixvane::xdg
