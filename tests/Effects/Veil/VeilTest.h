#pragma once

// The effect plug-in tests' own checks over the loaded libraries.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/Effects/Veil/VeilFrames.h"

namespace veiltest {

// A plug-in library whose loading is part of the test.
class Library : public PluginLibrary {
public:
    explicit Library(const std::filesystem::path& path) : PluginLibrary(path) {
        if (!loaded()) {
            ADD_FAILURE() << error;
            return;
        }
        EXPECT_NE(count, nullptr);
        EXPECT_NE(create, nullptr);
    }
};

inline Transition MakeTransition(const Library& lib, int index) {
    IEffect* e = lib.create(index);
    if (e == nullptr)
        return nullptr;
    EXPECT_EQ(e->GetKind(), 0);
    return Transition(static_cast<IVeilshiftDLL*>(e));
}

inline std::string NameOf(IEffect* e) {
    char name[300] = {};
    e->GetName(name, 256);
    return name;
}

inline CEffectSetting* Setting(IEffect* e, const char* key) {
    int n = 0;
    CEffectSetting* s = e->GetSettings(&n);
    for (int i = 0; i < n; ++i)
        if (std::strcmp(s[i].m_szKey, key) == 0)
            return &s[i];
    return nullptr;
}

// Every value of a choice, both ends of a range, one parameter at a time.
inline std::vector<std::vector<int>> Variants(IEffect* e) {
    int count = 0;
    const CEffectSetting* s = e->GetSettings(&count);
    std::vector<int> defaults;
    for (int i = 0; i < count; ++i)
        defaults.push_back(s[i].m_nValue);
    std::vector<std::vector<int>> out = {defaults};
    for (int i = 0; i < count; ++i) {
        std::vector<int> choices;
        int lo = 0, hi = 0;
        if (s[i].GetRange(&lo, &hi))
            choices = {lo, hi};
        else
            for (int c = 0; c < s[i].m_nCount; ++c)
                choices.push_back(c);
        for (int c : choices)
            if (c != defaults[i]) {
                out.push_back(defaults);
                out.back()[i] = c;
            }
    }
    return out;
}

}  // namespace veiltest
