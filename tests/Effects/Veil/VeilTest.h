#pragma once

// The effect plug-in tests' own checks over the loaded libraries.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

}  // namespace veiltest
