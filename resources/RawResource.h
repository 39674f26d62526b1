#pragma once

// Resources of a named type by number (such as the plug-in string map
// "DLLSTRMAP"), each one file beside the program:
// ModuleFolder() + "Pxvn.res/<type>/<number>", read as bytes.

#include <string>

namespace pixvane::res {

std::string RawResourcePath(const char* type, unsigned id);

// The bytes of the resource; false (and no bytes) when it is missing or
// cannot be read.
bool LoadRawResource(const char* type, unsigned id, std::string& bytes);

}  // namespace pixvane::res
