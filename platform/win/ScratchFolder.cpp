/*
 * Makes and removes a private temporary folder; the held path is empty while no folder is owned.
 */
#include "platform/win/ScratchFolder.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pixvane::win {

std::string ScratchBase() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

bool ScratchFolder::Make(const std::string& prefix, const std::string& base) {
    Remove();
    std::string pattern = (base.empty() ? ScratchBase() : base) + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return false;
    m_path = pattern;
    return true;
}

bool ScratchFolder::MakeBeside(const std::string& target) {
    std::string t = target;
    while (t.size() > 1 && t.back() == '/')
        t.pop_back();
    const std::size_t slash = t.rfind('/');
    // For "/a" the slash is at 0, so the parent is "/"; a bare "a" gives ".".
    const std::string parent = slash == std::string::npos ? "." : t.substr(0, slash ? slash : 1);
    const std::string name = slash == std::string::npos ? t : t.substr(slash + 1);
    return Make("." + name + ".part", parent);
}

void ScratchFolder::Remove() {
    if (m_path.empty())
        return;
    std::error_code ec;
    // The error_code form does not throw on a file error, which the destructor relies on.
    std::filesystem::remove_all(m_path, ec);
    m_path.clear();
}

}  // namespace pixvane::win
