/*
 * Loads the burner libraries of a folder and hands out the burner of one of them. A driver's index
 * is its position in m_modules, so an index holds only until the next Scan. Functions are looked
 * up in the library at each request. The methods ending in Locked expect the caller to hold
 * m_mutex, which is not recursive.
 */
#include "output/plugin/BurnMgr.h"

#include <dlfcn.h>

#include "services/Settings.h"
#include "output/plugin/PluginMgr.h"
#include "platform/win/AsciiCase.h"

// The initializer runs once even when threads race for it, so no caller gets the manager before
// its first scan has finished.
CBurnMgr& CBurnMgr::Get() {
    static CBurnMgr* manager = [] {
        static CBurnMgr instance;
        instance.Scan(nullptr);
        return &instance;
    }();
    return *manager;
}

CBurnMgr::~CBurnMgr() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ReleaseLocked();
    FreeLocked();
}

void CBurnMgr::Scan(const char* folder) {
    std::string path = folder != nullptr ? folder : "";
    if (path.empty())
        GetAppFolder(4, path);
    if (!path.empty() && path.back() != '/')
        path += '/';
    std::lock_guard<std::mutex> lock(m_mutex);
    // A burner must go before the library that made it.
    ReleaseLocked();
    FreeLocked();
    for (const std::string& file : ListPluginFiles(path, "Burn")) {
        // Every library exports the same function names, so RTLD_LOCAL keeps them out of each
        // other's symbol lookup. RTLD_NOW makes a library with missing functions fail here, not in
        // the middle of a burn.
        void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            continue;
        if (::dlsym(module, "GetDriverName") != nullptr && ::dlsym(module, "BurnCreate") != nullptr)
            m_modules.push_back(module);
        else
            ::dlclose(module);
    }
}

int CBurnMgr::GetDriverCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_modules.size());
}

std::string CBurnMgr::GetDriverName(int index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_modules.size()))
        return {};
    auto proc = reinterpret_cast<GetDriverNameProc>(
        ::dlsym(m_modules[static_cast<std::size_t>(index)], "GetDriverName"));
    // The text belongs to the library, so it is copied while the lock still keeps Scan from
    // unloading it.
    const char* name = proc != nullptr ? proc() : nullptr;
    return name != nullptr ? name : "";
}

// Must not hold the lock itself, since both methods it calls take it. The first match wins.
int CBurnMgr::FindDriver(const char* name) const {
    const std::string wanted = name != nullptr && *name != '\0' ? name : "Native";
    const int count = GetDriverCount();
    for (int i = 0; i < count; ++i)
        if (pixvane::ascii::EqualsNoCase(GetDriverName(i), wanted))
            return i;
    return -1;
}

IBurn* CBurnMgr::CreateBurner(int index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_burner != nullptr && index == m_current)
        return m_burner;
    // The old burner goes even if the new request then fails, so pointers handed out earlier are
    // dead after a change of driver. The manager keeps ownership of the new one.
    ReleaseLocked();
    if (index < 0 || index >= static_cast<int>(m_modules.size()))
        return nullptr;
    auto create = reinterpret_cast<BurnCreateProc>(
        ::dlsym(m_modules[static_cast<std::size_t>(index)], "BurnCreate"));
    if (create == nullptr)
        return nullptr;
    m_burner = create();
    // Set only with a burner in hand, so m_current is -1 exactly when m_burner is null.
    if (m_burner != nullptr)
        m_current = index;
    return m_burner;
}

void CBurnMgr::ReleaseBurner() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ReleaseLocked();
}

int CBurnMgr::GetCurrentDriver() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_current;
}

void CBurnMgr::ReleaseLocked() {
    if (m_burner != nullptr)
        m_burner->Release();
    m_burner = nullptr;
    m_current = -1;
}

void CBurnMgr::FreeLocked() {
    for (void* module : m_modules)
        ::dlclose(module);
    m_modules.clear();
}
