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

void ScratchFolder::Remove() {
    if (m_path.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
    m_path.clear();
}

}  // namespace pixvane::win
