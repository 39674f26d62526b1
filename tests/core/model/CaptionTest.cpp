/*
 * Checks text captions and the conversion of rich text to plain text that older captions rely on.
 * A new caption takes its style and effect share from the settings at construction, while the
 * three-argument constructor builds one from RTF and a position. The serialized body is compared
 * with hand-built bytes, then those bytes are read back.
 */
#include <gtest/gtest.h>

#include "core/model/RtfText.h"
#include "core/model/TextCaption.h"
#include "services/Settings.h"
#include "ModelTestUtil.h"

using namespace pixvane::test;
using pixvane::model::RtfToPlainText;

TEST(TextCaption, DefaultsComeFromTheSettings) {
    // Built before the writes below, so it sees the defaults.
    CTextCaption fromDefaults;
    EXPECT_EQ(fromDefaults.GetText().GetFontKey(), "Arial,20,288,16777215,0,16777215,");
    double share = 0;
    fromDefaults.GetEffect(&share);
    EXPECT_DOUBLE_EQ(share, 0.33);

    WriteSettingString("TextStlye", "");
    // The setting is in percent: 50 comes back as a share of 0.5.
    WriteSettingInt("TextEffDur", 50);
    CTextCaption plain;
    EXPECT_EQ(plain.GetText().GetFontKey(), CStyledString().GetFontKey());
    plain.GetEffect(&share);
    EXPECT_DOUBLE_EQ(share, 0.5);
}

TEST(TextCaption, BodyHasTheEffectNameAfterTheFiveDoubles) {
    CTextCaption c;
    c.GetText().SetText("Title");
    c.GetText().SetFace("Serif");
    c.GetText().SetSize(30);
    // The flags, colours and widths all differ, so two fields swapped in the body would show up in
    // the byte comparison.
    c.GetText().SetFlags(0x122);
    c.GetText().SetTextColor(0x0000FF);
    c.GetText().SetOutlineWidth(2);
    c.GetText().SetOutlineColor(0x00FF00);
    c.SetPosition(-0.25, 0.125);
    c.SetTiming(1.5, 4.0);
    double share = 0.4;
    c.SetEffect("Glyph Drop", &share);

    Bytes expected = Build([](CArchive& ar) {
        ar << std::string("Title") << std::string("Serif") << 30 << 0x122 << 0x0000FF << 2
           << 0x00FF00;
        ar << -0.25 << 0.125 << 1.5 << 4.0 << 0.4 << std::string("Glyph Drop");
    });
    EXPECT_EQ(Store(c), expected);

    // Reading the hand-built bytes rather than the output of Store keeps a writer error from being
    // hidden by a matching reader error. Doubles are stored in binary, so exact equality holds.
    CTextCaption back;
    ReadBody(expected, 19, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_TRUE(back.GetText() == c.GetText());
    double x, y, start, duration, backShare;
    back.GetPosition(&x, &y);
    back.GetTiming(&start, &duration);
    EXPECT_EQ(back.GetEffect(&backShare), "Glyph Drop");
    EXPECT_EQ((std::vector<double>{x, y, start, duration, backShare}),
              (std::vector<double>{-0.25, 0.125, 1.5, 4.0, 0.4}));
}

TEST(TextCaption, LegacyCaptionKeepsPlainTextTopLeft) {
    CTextCaption c("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Hello\\par}", 0.1, -0.2);
    EXPECT_EQ(c.GetText().GetText(), "Hello");
    EXPECT_EQ(c.GetText().GetFlags(), 0x90);
    EXPECT_EQ(c.GetText().GetFace(), "Arial");
    // RTF counts \fs in half points, so \fs20 means 10 points. The expected 12 shows that the size
    // is not taken from the rich text.
    EXPECT_EQ(c.GetText().GetSize(), 12);
    double x, y, start, duration;
    c.GetPosition(&x, &y);
    c.GetTiming(&start, &duration);
    EXPECT_EQ((std::vector<double>{x, y, start, duration}), (std::vector<double>{0.1, -0.2, 0, 0}));
}

TEST(RtfText, PlainTextOfRichText) {
    struct Case {
        const char* rtf;
        const char* text;
    } cases[] = {
        {"plain, not rich", "plain, not rich"},
        {"{\\rtf1 Hello}", "Hello"},
        {"{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}{\\*\\generator X;}\\cf1 Red}", "Red"},
        {"{\\rtf1 one\\par two\\par}", "one\rtwo"},
        {"{\\rtf1 a\\tab b}", "a\tb"},
        {"{\\rtf1 caf\\'e9}", "caf\xC3\xA9"},
        {"{\\rtf1 \\u8364?uro}",
         "\xE2\x82\xAC"
         "uro"},
        {"{\\rtf1 \\{braces\\} and \\\\}", "{braces} and \\"},
        {"{\\rtf1 line\r\nbreak}", "linebreak"},
        // Malformed input ends where the text ends.
        {"{\\rtf1 open {{{ groups \\", "open  groups "},
        {"{\\rtf1 \\'", ""},
        {"{\\rtf1 }}}}} x", " x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RtfToPlainText(c.rtf), c.text) << c.rtf;

    // The table's row with three nested groups keeps its text, but here the "x" sits 100,000
    // groups down and is dropped. The call must still return normally, so parsing must not use
    // stack for each level without a limit.
    std::string deep = "{\\rtf1 ";
    for (int i = 0; i < 100000; ++i)
        deep += '{';
    deep += "x";
    EXPECT_EQ(RtfToPlainText(deep), "");  // nesting this deep is not text we keep
}
