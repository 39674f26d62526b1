/*
 * Runs table-driven checks over the path, disc name and duration helpers and the sorted string
 * array. Most path rows pair a small lambda with the text it should return, and thin wrappers turn
 * functions that write to output parameters into ones that return a string. Disc names are checked
 * for allowed characters, length and uniqueness, durations for formatting and parsing in each
 * style, and the array for its order in both directions.
 */
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "util/FileUtil.h"
#include "util/SortedStringArr.h"

namespace {

struct StringCase {
    const char* what;
    // The call is stored rather than its result, so it runs inside the loop of RunTable.
    std::function<std::string()> run;
    std::string expected;
};

void RunTable(const std::vector<StringCase>& cases) {
    for (const StringCase& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.what;
}

// The function under test is a template argument, so a row can name it directly, as in
// Out<GetFileName>("plain").
template <void (*F)(const std::string&, std::string&)>
std::string Out(const std::string& in) {
    // The non-empty start value shows that the function clears its output even when the result is
    // empty, as for the extension of "file.".
    std::string out = "garbage";
    F(in, out);
    return out;
}

std::string Split(const std::string& path) {
    // The three parts are joined with '|', which shows where each one ends: "name." gives
    // "|name|", with empty folder and extension.
    std::string folder, title, ext;
    SplitPath(path, folder, title, ext);
    return folder + "|" + title + "|" + ext;
}

std::string Iso(const std::string& name, BOOL keep, int max) {
    std::string out;
    MakeIsoName(name, out, keep, max);
    return out;
}

}  // namespace

TEST(Paths, SplitAndPieces) {
    // Both separators are accepted on input, and the folder results come back with '/' only. A dot
    // counts as the start of an extension only after the last separator, so "a.b/file" has none.
    RunTable({
        {"split, both separators", [] { return Split("c:/x/y.tar.gz"); }, "c:/x/|y.tar|gz"},
        {"split backslashes", [] { return Split("c:\\x\\y"); }, "c:/x/|y|"},
        {"split, dot in folder only", [] { return Split("a.b/file"); }, "a.b/|file|"},
        {"split trailing dot", [] { return Split("name."); }, "|name|"},
        {"extension", [] { return Out<GetFileExtension>("dir\\x.JPG"); }, "JPG"},
        {"extension, dot in folder", [] { return Out<GetFileExtension>("a.b/file"); }, ""},
        {"extension, dot in win folder", [] { return Out<GetFileExtension>("a.b\\file"); }, ""},
        {"extension, trailing dot", [] { return Out<GetFileExtension>("file."); }, ""},
        {"replace at last dot of path", [] { return ReplaceExtension("c:\\a.b\\file", "jpg"); },
         "c:\\a.jpg"},
        {"replace without dot", [] { return ReplaceExtension("noext", "png"); }, "noext.png"},
        {"file name", [] { return Out<GetFileName>("a\\b/c.txt"); }, "c.txt"},
        {"file name alone", [] { return Out<GetFileName>("plain"); }, "plain"},
        {"folder", [] { return Out<GetFolderPath>("a\\b/c.txt"); }, "a/b/"},
        {"folder none", [] { return Out<GetFolderPath>("plain"); }, ""},
        {"parent of folder", [] { return Out<GetParentFolder>("/x/y/"); }, "/x/"},
        {"parent of file", [] { return Out<GetParentFolder>("/x/y.jpg"); }, "/x/"},
        {"combine empty folder", [] { return CombinePath("", "n"); }, "n"},
        {"combine adds separator", [] { return CombinePath("/x", "n"); }, "/x/n"},
        {"combine keeps one", [] { return CombinePath("c:\\d\\", "n"); }, "c:/d/n"},
        {"trailing on empty", [] { return AddTrailingBackslash(""); }, ""},
        {"trailing added", [] { return AddTrailingBackslash("/x"); }, "/x/"},
        {"trailing converted", [] { return AddTrailingBackslash("/x\\"); }, "/x/"},
    });
    EXPECT_EQ(GetNameOffset("a/b\\cd"), 4);
    // Without a separator the name starts at offset 0.
    EXPECT_EQ(GetNameOffset("cd"), 0);
}

TEST(Paths, SameAndExtensionLists) {
    EXPECT_TRUE(IsSamePath("/A/b.JPG", "/a\\B.jpg"));
    // The letters Ä and ä must match too, so folding only ASCII case would not be enough here.
    EXPECT_TRUE(IsSamePath("/Bilder/Äpfel.jpg", "/bilder/äPFEL.JPG"));
    EXPECT_FALSE(IsSamePath("/a/b", "/a/c"));

    struct Case {
        const char* path;
        const char* list;
        bool in;
    };
    // An entry has to match the whole extension: neither "jpeg" nor "jp" matches "jpg". An empty
    // list accepts the path, while a path without an extension fails against a list that has
    // entries.
    const Case cases[] = {
        {"a.JPG", "jpg;png", true},
        {"a.png", "JPG;PNG", true},
        {"a.jpeg", "jpg", false},
        {"a.jp", "jpg", false},
        {"noext", "jpg", false},
        {"x.y", "", true},
        {"dir.jpg/file", "jpg", false},
        {"b.mp4", kMediaExtensions, true},
        {"b.mp3", kMediaExtensions, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsExtensionInList(c.path, c.list) != 0, c.in) << c.path << " in " << c.list;
}

TEST(Paths, RelativeAndResolved) {
    // The base is a folder with or without its trailing separator. An empty result means that no
    // path could be formed: another drive, an empty base, or more steps up than the base has. For
    // "x:\p" the first ".." uses up p and the second finds nothing left to remove.
    RunTable({
        {"inside, case ignored", [] { return MakeRelativePath("/proj/", "/PROJ/media/a.jpg"); },
         "media/a.jpg"},
        {"one up", [] { return MakeRelativePath("/proj/old", "/proj/b.jpg"); }, "../b.jpg"},
        {"windows form", [] { return MakeRelativePath("X:\\proj\\", "x:\\PROJ\\media\\a.jpg"); },
         "media/a.jpg"},
        {"other drive", [] { return MakeRelativePath("c:\\a\\", "d:\\b"); }, ""},
        {"empty base", [] { return MakeRelativePath("", "/x"); }, ""},
        {"resolve up", [] { return ResolveRelativePath("/proj/old/", "../b.jpg"); }, "/proj/b.jpg"},
        {"resolve down", [] { return ResolveRelativePath("/proj", "media\\a.jpg"); },
         "/proj/media/a.jpg"},
        {"resolve past top", [] { return ResolveRelativePath("x:\\p", "..\\..\\a"); }, ""},
        {"resolve empty base", [] { return ResolveRelativePath("", "a"); }, ""},
        {"round trip",
         [] { return ResolveRelativePath("/p/new/", MakeRelativePath("/p/new/", "/p/m/a.jpg")); },
         "/p/m/a.jpg"},
    });
}

TEST(DiscNames, IsoNames) {
    struct Case {
        const char* name;
        BOOL keep;
        int max;
        const char* iso;
    };
    // The limit applies to the part before the dot; the extension is cut to three characters, so
    // "jpeg" becomes "JPE". With keep set the name always has a dot, even "README.", and without
    // it dots turn into '_' like other characters that are not allowed.
    const Case cases[] = {
        {"My photo.jpeg", TRUE, 8, "MY_PHOTO.JPE"},
        {"README", TRUE, 8, "README."},
        {"a.b.c", FALSE, 8, "A_B_C"},
        {"longfilename.mpeg", TRUE, 8, "LONGFILE.MPE"},
        {"x.j-g", TRUE, 8, "X.J_G"},
        {"\xc3\x84\xc3\x96x.jpg", TRUE, 8, "__X.JPG"},  // one '_' per character
        {"abc", FALSE, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Iso(c.name, c.keep, c.max), c.iso) << c.name;
}

TEST(DiscNames, UniqueNames) {
    struct Case {
        std::vector<std::string> in;
        BOOL keep;
        std::vector<std::string> out;
        int renamed;
    };
    // The first holder of a name keeps it and later ones get a number. When the name is already
    // eight long the stem gives way: "ABCDEFGH" becomes "ABCDEFG1". With keep set the number goes
    // before the dot. Names that differ only in case count as different, so "a" and "A" both stay.
    const Case cases[] = {
        {{"A", "A", "A"}, FALSE, {"A", "A1", "A2"}, 2},
        {{"ABCDEFGH", "ABCDEFGH"}, FALSE, {"ABCDEFGH", "ABCDEFG1"}, 1},
        {{"A", "A", "A1"}, FALSE, {"A", "A2", "A1"}, 1},  // A1 is taken by the input
        {{"a.jpg", "a.jpg"}, TRUE, {"a.jpg", "a1.jpg"}, 1},
        {{"README", "README"}, TRUE, {"README", "README1."}, 1},
        {{"a", "A"}, FALSE, {"a", "A"}, 0},
    };
    for (const Case& c : cases) {
        // The names are changed in place, so each case works on its own copy.
        std::vector<std::string> names = c.in;
        EXPECT_EQ(MakeUniqueNames(names, c.keep, 8), c.renamed) << c.in[0];
        EXPECT_EQ(names, c.out) << c.in[0];
    }
    // Ten copies need two digits, which cut the stem shorter.
    std::vector<std::string> many(11, "ABCDEFGH");
    MakeUniqueNames(many, FALSE, 8);
    EXPECT_EQ(many[9], "ABCDEFG9");
    EXPECT_EQ(many[10], "ABCDEF10");
}

TEST(Durations, FormatStyles) {
    // The variable does not get in the way of the namespace: a name before '::' is looked up among
    // namespaces, types and templates, not variables.
    const DurationSeparators std;
    // The index is the style, read as three bits: 1 drops the leading zero, 2 drops the hundredths
    // and 4 drops the hours. 3725.5 seconds are 1 hour, 2 minutes and 5.5 seconds, so style 5
    // gives "2:05.50".
    const char* expected[] = {"01:02:05.50", "1:02:05.50", "01:02:05", "1:02:05",
                              "02:05.50",    "2:05.50",    "02:05",    "2:05"};
    for (unsigned style = 0; style < 8; ++style)
        EXPECT_EQ(FormatDuration(3725.5, style, std), expected[style]) << style;
    // A negative duration and a style above 7 both give an empty text.
    EXPECT_EQ(FormatDuration(-1, 0, std), "");
    EXPECT_EQ(FormatDuration(5, 8, std), "");
    EXPECT_EQ(FormatDuration(0.999, 0, std), "00:00:00.99");  // hundredths truncated
    // Decimal durations just below their value in binary keep their hundredths.
    EXPECT_EQ(FormatDuration(2.3, 0, std), "00:00:02.30");
    EXPECT_EQ(FormatDuration(60.3, 4, std), "01:00.30");
    // In binary 4.35 * 100 comes out just below 435, so plain truncation would print ".34".
    EXPECT_EQ(FormatDuration(4.35, 5, std), "0:04.35");
    EXPECT_EQ(FormatDuration(3725.5, 0, DurationSeparators{'.', ','}), "01.02.05,50");
    // Minutes past the hour count on where asked; the hour styles keep their hours.
    EXPECT_EQ(FormatDuration(3725.5, 7 | kDurationWholeMinutes, std), "62:05");
    // The 60 minutes of the dropped hour are added to the 2 that are left, giving 62.
    EXPECT_EQ(FormatDuration(3725.5, 4 | kDurationWholeMinutes, std), "62:05.50");
    EXPECT_EQ(FormatDuration(3725.5, 3 | kDurationWholeMinutes, std), "1:02:05");
    EXPECT_EQ(FormatDuration(5, 8 | kDurationWholeMinutes, std), "");
}

TEST(Durations, ParseStylesAndMalformedText) {
    const DurationSeparators std;
    struct Case {
        const char* text;
        unsigned style;
        double seconds;
    };
    // The first field takes its unit from the style: "12" in style 6, which has no hours, is 12
    // minutes or 720 seconds, while the 1 of "1:xx" in style 0 is an hour. A wrong separator ends
    // the reading in the same way as a bad field, and an unknown style gives 0.
    const Case cases[] = {
        {"01:02:05.50", 0, 3725.5},
        {"1:2:3.5", 0, 3723.5},  // the fraction is a fraction, not hundredths
        {"1:2:3.05", 1, 3723.05},
        {"1:2:3", 2, 3723},
        {"1:2:3.9", 3, 3723},  // no fraction field in this style
        {"02:05.50", 4, 125.5},
        {"2:05", 6, 125},
        {"", 0, 0},
        {"abc", 0, 0},
        {"1:xx", 0, 3600},  // fields up to the first bad one count
        {"12", 6, 720},
        {"1;2;3", 0, 3600},
        {"1:2:3.5", 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ParseDuration(c.text, c.style, std), c.seconds)
            << '"' << c.text << "\" style " << c.style;
    EXPECT_EQ(ParseDuration(nullptr, 0, std), 0);
    // The hour field has 23 digits, more than a 64-bit integer can hold. The exact result is left
    // open; it only has to be finite.
    double huge = ParseDuration("99999999999999999999999:0:0", 0, std);
    EXPECT_TRUE(std::isfinite(huge));
    EXPECT_DOUBLE_EQ(ParseDuration("01.02.05,5", 0, DurationSeparators{'.', ','}), 3725.5);
}

TEST(SortedStringArr, SortsBytewiseBothWays) {
    CSortedStringArr a{"b", "\xc3\xa4", "B", "a", "ab"};
    a.Sort(TRUE);
    // Bytes compare as unsigned: 'B' is 0x42, 'a' is 0x61, and the 0xc3 that starts "ä" comes
    // last. Signed characters would put "ä" first.
    EXPECT_EQ(a, (CSortedStringArr{"B", "a", "ab", "b", "\xc3\xa4"}));
    a.Sort(FALSE);
    EXPECT_EQ(a, (CSortedStringArr{"\xc3\xa4", "b", "ab", "a", "B"}));
}
