/*
 * Translates a plug-in's text by looking it up in a process-wide map, which is parsed from an ini
 * resource on first use.
 */
#include "core/render/DllResourceString.h"

#include "resources/RawResource.h"
#include "util/IniFile.h"

namespace {

// Strips repeated quotes too and keeps inner ones. Text made of quotes alone gives an empty
// string.
std::string StripQuotes(const std::string& s) {
    const std::size_t first = s.find_first_not_of('"');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of('"') - first + 1);
}

}  // namespace

CDllResourceString::CDllResourceString(const char* text) {
    if (text == nullptr)
        return;
    const StringMap& map = GetStringMap();
    auto it = map.find(text);
    assign(it != map.end() ? it->second : std::string(text));
}

const CDllResourceString::StringMap& CDllResourceString::GetStringMap() {
    // A local static is initialised once even if several threads arrive together. Without the
    // resource the map stays empty and texts pass through unchanged.
    static const StringMap map = [] {
        StringMap m;
        std::string bytes;
        if (pixvane::res::LoadRawResource("DLLSTRMAP", 236, bytes))
            FillStringMap(m, bytes.data(), static_cast<int>(bytes.size()));
        return m;
    }();
    return map;
}

void CDllResourceString::FillStringMap(StringMap& map, const char* data, int length) {
    CIniFile ini;
    ini.ParseBuffer(data, length);
    for (int i = ini.GetKeyCount() - 1; i >= 0; --i) {
        const char* key = ini.GetKeyName(i);
        for (int j = ini.NumValues(key) - 1; j >= 0; --j) {
            const char* name = ini.GetValueName(i, j);
            map[StripQuotes(name)] = StripQuotes(ini.GetValue(key, name));
        }
    }
}
