/*
 * Maps a resource type and number to a path below the program's folder and reads that whole file
 * into a string.
 */
#include "resources/RawResource.h"

#include <fstream>
#include <iterator>

#include "platform/win/XdgPaths.h"

namespace pixvane::res {

std::string RawResourcePath(const char* type, unsigned id) {
    return pixvane::xdg::ModuleFolder() + "Pxvn.res/" + (type != nullptr ? type : "") + "/" +
           std::to_string(id);
}

bool LoadRawResource(const char* type, unsigned id, std::string& bytes) {
    // Cleared before any check, so a false return never leaves an earlier resource in the caller's
    // string.
    bytes.clear();
    // A type names one folder; nothing may lead out of the resource folder.
    if (type == nullptr || *type == '\0' ||
        std::string(type).find_first_of("/\\.") != std::string::npos)
        return false;
    std::ifstream in(RawResourcePath(type, id), std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        bytes.clear();
        return false;
    }
    // An empty file also ends here: true with no bytes.
    return true;
}

}  // namespace pixvane::res
