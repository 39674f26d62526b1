#pragma once

// The photographs of the wallpaper package (plasma-workspace-wallpapers,
// installed by scripts/setup), for tests, benchmarks and tools that want real
// pictures rather than generated ones. Header only.

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace pixvane::test {

inline constexpr const char* kWallpapers = "/usr/share/wallpapers";

// Every photograph the package ships, in a fixed order.
inline std::vector<std::filesystem::path> Wallpapers() {
    namespace fs = std::filesystem;
    std::vector<fs::path> all;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(kWallpapers, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() == ".jpg" && p.filename() != "screenshot.jpg")
            all.push_back(p);
    }
    std::sort(all.begin(), all.end());
    return all;
}

}  // namespace pixvane::test
