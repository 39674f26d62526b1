#pragma once

// A plug-ins folder of a test's own, holding copies of the built test
// libraries under the names the test gives, and what the dynamic loader says
// about them.

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace pixvane::test {

// A built test library: TestPlugin, MarkerPlugin, EmptyPlugin, NullPlugin,
// NoExportPlugin, HalfPlugin.
inline std::filesystem::path BuiltPlugin(const char* name) {
    return std::filesystem::path(PIXVANE_TEST_PLUGINS) / (std::string(name) + ".so");
}

class PluginFolder {
public:
    explicit PluginFolder(const char* stem = "pxvn-plugins") : m_dir(stem) {}
    std::filesystem::path Add(const char* built, const std::string& as) const {
        const std::filesystem::path to = m_dir / as;
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(BuiltPlugin(built), to);
        return to;
    }
    std::string str() const { return m_dir.str() + "/"; }
    std::filesystem::path operator/(const std::string& name) const { return m_dir / name; }

private:
    TempDir m_dir;
};

// Whether the process has that library file loaded; never loads it.
inline bool IsLoaded(const std::filesystem::path& file) {
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        ::dlclose(handle);
    return handle != nullptr;
}

// Objects of a kind alive in a loaded copy of TestPlugin, and those it ended
// through their Release; {-1, -1} when that copy is not loaded.
struct PluginCounts {
    int live = -1;
    int released = -1;
    bool operator==(const PluginCounts&) const = default;
};
inline PluginCounts CountsOf(const std::filesystem::path& file, int kind) {
    PluginCounts counts;
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return counts;
    using Proc = void (*)(int, int*, int*);
    if (auto proc = reinterpret_cast<Proc>(::dlsym(handle, "TestPluginCounts")))
        proc(kind, &counts.live, &counts.released);
    ::dlclose(handle);
    return counts;
}

}  // namespace pixvane::test
