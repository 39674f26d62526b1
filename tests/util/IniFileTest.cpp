/*
 * Feeds small texts to the INI parser and compares the keys and pairs it holds with an expected
 * one-line dump. A table covers line ends, trimming, repeated keys and odd lines; a second test
 * covers lookups that find nothing, the error text they leave, and changes made to a parsed file.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/IniFile.h"

namespace {

// Every key with its pairs in order: "[key] name=value, name=value [key] ...",
// spaces shown as '_' so that untrimmed names and values are visible.
std::string Dump(const CIniFile& ini) {
    std::string out;
    auto show = [](std::string s) {
        for (char& c : s)
            if (c == ' ')
                c = '_';
        return s;
    };
    for (int i = 0; i < ini.GetKeyCount(); ++i) {
        out += std::string(i > 0 ? " [" : "[") + show(ini.GetKeyName(i)) + "]";
        CIniFile copy = ini;  // GetValue records errors, so it is not const
        // Pairs are listed by index but their values are fetched by key and name, so the dump also
        // relies on lookup by name agreeing with the stored order.
        for (int j = 0; j < ini.NumValues(ini.GetKeyName(i)); ++j) {
            const char* name = ini.GetValueName(i, j);
            out += std::string(j > 0 ? ", " : " ") + show(name) + "=" +
                   show(copy.GetValue(ini.GetKeyName(i), name));
        }
    }
    return out;
}

struct ParseCase {
    const char* what;
    std::string text;
    const char* dump;
};

}  // namespace

TEST(IniFile, ParsesLinesIntoKeysAndPairs) {
    // Repeats merge instead of adding entries. In the first case the second [Main] continues the
    // first one and A=3 overwrites A=1 in its old place, so A still comes before B.
    const ParseCase cases[] = {
        {"CRLF lines, a repeated key and name, a last line without its end",
         "#c\r\n[Main]\r\nA=1\r\nB = 2\r\n[Main]\r\nA=3", "[Main] A=3, B_=_2"},
        {"pairs before the first key line", "x=1\n[K]\ny=2\n", "[] x=1 [K] y=2"},
        {"a key line alone makes no key", "[[K]]\n", ""},
        {"brackets stripped from both ends", "[[K]]\nv=1", "[K] v=1"},
        {"a line without '=' loses its first character", "noequals", "[] =oequals"},
        {"only the first '=' splits", "a=b=c\n=v\nk=\n", "[] a=b=c, =v, k="},
        {"white space trimmed at the ends only", "  \t\n\t# note\n  k = v \f\n", "[] k_=_v"},
        {"the empty key by name", "[]\nk=v", "[] k=v"},
        {"names keep their case", "[K]\na=1\n[k]\na=2\nA=3", "[K] a=1 [k] a=2, A=3"},
        {"a carriage return alone ends no line", "a=1\rb=2", "[] a=1\rb=2"},
        {"a repeated key line continues that key", "[S]\na=1\n[T]\nb=2\n[S]\nc=3",
         "[S] a=1, c=3 [T] b=2"},
        {"nothing", "", ""},
    };
    for (const ParseCase& c : cases) {
        CIniFile ini;
        EXPECT_TRUE(ini.ParseBuffer(c.text.data(), static_cast<int>(c.text.size())));
        EXPECT_EQ(Dump(ini), c.dump) << c.what;
    }

    // Only length bytes are read.
    CIniFile part;
    // The length of 3 ends just after "a=1", so that last pair must be stored without a line end
    // and "b=2" must not appear.
    part.ParseBuffer("a=1\nb=2", 3);
    EXPECT_EQ(Dump(part), "[] a=1");
}

TEST(IniFile, MissingEntriesGiveNothingAndGetValueSaysWhy) {
    const std::string text = "[K]\none=1\ntwo=2\n";
    CIniFile ini;
    ini.ParseBuffer(text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(ini.GetError(), "");

    EXPECT_EQ(ini.GetValue("K", "three"), "");
    EXPECT_EQ(ini.GetError(), "Unable to locate specified value.");
    // Key lookup respects case: "k" does not find "K", and the error names the key rather than the
    // value.
    EXPECT_EQ(ini.GetValue("k", "one"), "");
    EXPECT_EQ(ini.GetError(), "Unable to locate specified key.");
    EXPECT_EQ(ini.GetValue("K", "two"), "2");
    EXPECT_EQ(ini.GetError(), "Unable to locate specified key.") << "a success keeps the error";

    EXPECT_EQ(ini.NumValues("missing"), -1);
    EXPECT_EQ(ini.GetKeyName(-1), nullptr);
    EXPECT_EQ(ini.GetKeyName(1), nullptr);
    EXPECT_EQ(ini.GetValueName(0, 5), nullptr);
    EXPECT_EQ(ini.GetValueName(1, 0), nullptr);
    EXPECT_EQ(ini.FindValue(-1, "one"), -1);
    EXPECT_EQ(ini.FindValue(0, "two"), 1);

    // With FALSE as the last argument SetValue only changes an existing pair: a missing name and a
    // missing key both fail and add nothing. With TRUE, as for "L" below, the key and the pair are
    // created, even with an empty name.
    EXPECT_FALSE(ini.SetValue("K", "three", "3", FALSE));
    EXPECT_FALSE(ini.SetValue("L", "one", "1", FALSE));
    EXPECT_TRUE(ini.SetValue("K", "one", "uno", FALSE));
    EXPECT_TRUE(ini.SetValue("L", "", "x", TRUE));
    EXPECT_EQ(Dump(ini), "[K] one=uno, two=2 [L] =x") << "replaced in place, appended at the end";
}
