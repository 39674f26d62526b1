#include <gtest/gtest.h>

#include "core/model/ModelClasses.h"
#include "core/model/StringSet.h"
#include "core/model/StyledString.h"
#include "ModelTestUtil.h"

using namespace pixvane::test;

TEST(StyledString, FontKeyRoundTripsAndParses) {
    CStyledString s;
    EXPECT_EQ(s.GetFontKey(), "Arial,12,544,0,0,16777215,");

    s.SetText("keep me");
    ASSERT_TRUE(s.SetFontKey("Arial,20,288,16777215,0,16777215,"));
    EXPECT_EQ(s.GetFace(), "Arial");
    EXPECT_EQ(s.GetSize(), 20);
    EXPECT_EQ(s.GetFlags(), SS_MIDDLE | SS_CENTER);
    EXPECT_EQ(s.GetTextColor(), 0xFFFFFFu);
    COLORREF outline = 0;
    int width = -1;
    EXPECT_FALSE(s.GetOutline(&outline, &width));
    EXPECT_EQ(outline, 0xFFFFFFu);
    EXPECT_EQ(s.GetText(), "keep me");

    // A negative width written with %d reads back as the same value.
    CStyledString t;
    t.SetOutlineWidth(-3);
    t.SetFace("");
    CStyledString u;
    ASSERT_TRUE(u.SetFontKey(t.GetFontKey().c_str()));
    EXPECT_EQ(u.GetFontKey(), t.GetFontKey());
    EXPECT_EQ(u.GetFace(), "");
}

TEST(StyledString, FontKeyFieldRules) {
    struct Case {
        const char* key;
        bool ok;
        int size;
    } cases[] = {
        {"Arial,20,288,16777215,0,16777215", false, 12},  // last comma missing
        {"Arial,0x10,288,0,0,0,", true, 16},              // hexadecimal
        {"Arial,010,288,0,0,0,", true, 8},                // octal
        {"Arial,abc,288,0,0,0,", true, 0},                // no digits
        {"Arial,14,288,0,0,0,tail ignored", true, 14},
        {"", false, 12},
    };
    for (const Case& c : cases) {
        CStyledString s;
        EXPECT_EQ(s.SetFontKey(c.key), c.ok ? TRUE : FALSE) << c.key;
        EXPECT_EQ(s.GetSize(), c.size) << c.key;
    }
}

TEST(StyledString, LineCountAndFirstLine) {
    struct LineCase {
        const char* text;
        unsigned lines;
    } lineCases[] = {{"", 1},       {"a\r\nb", 2}, {"a\n\rb", 2},
                     {"a\n\nb", 3}, {"a\n", 2},    {"a\r\rb", 3}};
    for (const LineCase& c : lineCases) {
        CStyledString s;
        s.SetText(c.text);
        EXPECT_EQ(s.GetLineCount(), c.lines) << "text #" << (&c - lineCases);
    }

    struct SplitCase {
        const char* text;
        const char* line;
        int rest;  // offset of the returned position, -1 = null
    } splitCases[] = {
        {"a\nb", "a", 2}, {"a\n", "a", -1}, {"a\r\n", "a", 3}, {"\nb", "", 1}, {"abc", "abc", -1}};
    for (const SplitCase& c : splitCases) {
        std::string line;
        const char* rest = SplitFirstLine(c.text, line);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(rest == nullptr ? -1 : static_cast<int>(rest - c.text), c.rest) << c.text;
    }
}

TEST(StyledString, CharCountCountsMultiByteCharactersOnce) {
    CStyledString s;
    s.SetText("caf\xC3\xA9!");
    EXPECT_EQ(s.GetCharCount(), 5);
}

TEST(StyledString, ExpandKeywords) {
    struct Case {
        const char* text;
        std::map<std::string, std::string> map;
        const char* expected;
    } cases[] = {
        {"xabcx", {}, "xabcx"},
        {"xabcx", {{"ab", "1"}, {"abc", "2"}}, "x1cx"},  // shortest wins
        {"%T and %T", {{"%T", "%T!"}}, "%T! and %T!"},   // replacements not searched
        {"abc", {{"abcd", "L"}, {"bc", "S"}}, "aS"},     // resumes after a failed match
        {"caf\xE9", {{"i", "I"}}, "cafI"},               // 0xE9 falls onto 'i'
        {"", {{"a", "b"}}, ""},
    };
    for (const Case& c : cases) {
        CStyledString s;
        s.SetText(c.text);
        EXPECT_EQ(s.ExpandKeywords(c.map), c.expected) << c.text;
        EXPECT_EQ(s.GetText(), c.text);
    }
}

TEST(StringSet, FindsLeftmostNonOverlappingOccurrences) {
    CStringSet set(64);
    ASSERT_TRUE(set.Add("abcd"));
    ASSERT_TRUE(set.Add("bc"));
    ASSERT_TRUE(set.Add(""));  // kept in the array, never found
    EXPECT_EQ(set.GetSize(), 3);
    int index = -1;
    EXPECT_EQ(set.FindFirst("abc", &index), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(set.FindNext(&index), -1);
    EXPECT_EQ(set.FindFirst("", &index), -1);

    EXPECT_EQ(set.FindFirst("abcd bc", &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(set.FindNext(&index), 5);
    EXPECT_EQ(index, 1);
}

TEST(StringSet, GrowsRowsAndRefusesWhenFull) {
    CStringSet set(1);
    std::string big(1000, 'a');
    for (int i = 0; i < 65; ++i) {
        big[static_cast<std::size_t>(i % 1000)] = static_cast<char>('b' + i % 20);
        ASSERT_TRUE(set.Add(big)) << i;
    }
    // 65 * 1000 characters fill the table; the next keyword is refused.
    EXPECT_FALSE(set.Add(big));
    EXPECT_EQ(set.GetSize(), 65);
    int index = -1;
    EXPECT_EQ(set.FindFirst("x" + big, &index), 1);
    EXPECT_EQ(index, 64);
}

TEST(StringSet, SetWithoutRowsSearchesSafely) {
    CStringSet empty(0);
    int index = -1;
    EXPECT_EQ(empty.FindFirst("abc", &index), -1);
    CStringSet grown(0);
    ASSERT_TRUE(grown.Add("bc"));
    EXPECT_EQ(grown.FindFirst("abc", &index), 1);
    EXPECT_EQ(index, 0);
}

TEST(StyledString, BodyLayoutAndRoundTrip) {
    CStyledString s;
    s.SetText("Hello\r\nWorld");
    s.SetFace("DejaVu Sans");
    s.SetSize(33);
    s.SetFlags(SS_BOLD | SS_ITALIC | SS_UNDERLINE | SS_RIGHT | SS_TOP);
    s.SetTextColor(0x123456);
    s.SetOutlineWidth(4);
    s.SetOutlineColor(0xABCDEF);
    Bytes expected = Build([](CArchive& ar) {
        ar << std::string("Hello\r\nWorld") << std::string("DejaVu Sans") << 33
           << (SS_BOLD | SS_ITALIC | SS_UNDERLINE | SS_RIGHT | SS_TOP) << 0x123456 << 4 << 0xABCDEF;
    });
    EXPECT_EQ(Store(s), expected);

    CStyledString back;
    ReadBody(expected, 19, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_TRUE(back == s);
}
