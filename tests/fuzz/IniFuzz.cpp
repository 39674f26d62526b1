// Ini text of the plug-ins' resource strings: any bytes parse, every key and
// name listed can be looked up again, and looking up what is missing says so.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/Fuzz.h"
#include "util/IniFile.h"

namespace pixvane::fuzz {

namespace {

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

void Init() {}

std::vector<Bytes> Seeds() {
    const char* const texts[] = {
        "[Strings]\nName=Veil shift\nTip = Moves the veil \r\n# comment\n\n[Other]\n=empty name\n",
        "loose line before any key\n[[Nested]]\nA=1\nA=2\n[]\nB==\n[Strings\n]\n",
        "\t[ Spaced ]\t\n  key  =  value with = inside  \n\v\f\n[Last]",
    };
    std::vector<Bytes> out;
    for (const char* t : texts)
        out.emplace_back(t, t + std::char_traits<char>::length(t));
    return out;
}

bool RunOne(const std::uint8_t* data, std::size_t size) {
    CIniFile ini;
    if (!ini.ParseBuffer(reinterpret_cast<const char*>(data), static_cast<int>(size)))
        Fault("parsing failed, which it never may");
    for (int i = 0; i < ini.GetKeyCount(); ++i) {
        const std::string key = ini.GetKeyName(i);
        if (ini.FindKey(key.c_str()) != i)
            Fault("a listed key is not found again");
        const int n = ini.NumValues(key.c_str());
        for (int j = 0; j < n; ++j) {
            const char* name = ini.GetValueName(i, j);
            if (!name || ini.FindValue(i, name) != j)
                Fault("a listed name is not found again");
            (void)ini.GetValue(key.c_str(), name);
        }
        if (ini.GetValueName(i, n) != nullptr)
            Fault("a name past the last one");
    }
    if (ini.GetKeyName(ini.GetKeyCount()) != nullptr)
        Fault("a key past the last one");
    // Names end at a zero byte, so the input can make any probe exist.
    const char* probe = "\x01missing";
    if (ini.FindKey(probe) < 0 && (!ini.GetValue(probe, "name").empty() || ini.GetError().empty()))
        Fault("a missing key gives a value");
    return ini.GetKeyCount() > 0;
}

}  // namespace pixvane::fuzz
