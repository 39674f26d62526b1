// Texts of plug-ins through the plug-in string map.
#include <gtest/gtest.h>

#include <string>

#include "core/render/DllResourceString.h"
#include "resources/RawResource.h"

// A text without an entry in the map comes back unchanged, and a null pointer gives an empty
// string.
TEST(DllResourceString, TheMapBesideTheProgramTranslatesPluginTexts) {
    EXPECT_FALSE(CDllResourceString::GetStringMap().empty());
    EXPECT_EQ(CDllResourceString("\xE6\xB7\xA1\xE5\x8F\x98"), "Fade");       // a caption effect
    EXPECT_EQ(CDllResourceString("\xE6\x96\xB9\xE5\x90\x91"), "Direction");  // a mask label
    EXPECT_EQ(CDllResourceString("Fade Plugin"), "Fade Plugin");
    EXPECT_EQ(CDllResourceString(nullptr), "");

    // A resource that is not there gives no map.
    std::string bytes = "left over";
    // The string is filled beforehand, so the next check shows that a failed load also clears it.
    EXPECT_FALSE(pixvane::res::LoadRawResource("DLLSTRMAP", 237, bytes));
    EXPECT_TRUE(bytes.empty());
}

// Repeated keys follow two rules: between sections the first value stays (A1, not A2), within one
// section the last replaces it (2, not 1). Quotes are stripped at the ends only, so x"y keeps its
// inner one.
TEST(DllResourceString, MapEntriesComeFromIniText) {
    struct Case {
        const char* what;
        std::string text;
        CDllResourceString::StringMap want;
    } cases[] = {
        {"the earlier section wins",
         "[One]\n\"a\"=\"A1\"\n[Two]\n\"a\"=\"A2\"\nb=B\n",
         {{"a", "A1"}, {"b", "B"}}},
        {"quotes go from both ends only",
         "\"\"q\"\"=\"\"Q\"\"\nx\"y=1\"2\n",
         {{"q", "Q"}, {"x\"y", "1\"2"}}},
        {"within a section the last line wins", "k=1\r\nk=2\r\n", {{"k", "2"}}},
        {"white space beside '=' stays", "k = v\n", {{"k ", " v"}}},
        {"comments and blank lines", "# k=1\n\n", {}},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty map, so no entry carries over from the case before.
        CDllResourceString::StringMap map;
        CDllResourceString::FillStringMap(map, c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_EQ(map, c.want) << c.what;
    }
}
