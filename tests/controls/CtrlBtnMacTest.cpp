/*
 * Pins down how the push button, check box and radio button look and behave. The look tests put a
 * control into a state by style, check, focus, mouse or key, take its picture with Grab and
 * compare single pixels through CheckPixels. The behaviour tests send Qt events and read the check
 * state, the focus, the capture and the commands that the shared TestParent recorded. System
 * colours are global state that the fixture changes before a test and resets after it, so expected
 * colours hold only inside the fixture. Held states must be grabbed between press and release.
 */
#include "controls/CtrlBtnMac.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/gdi/Icon.h"
#include "controls/CtrlLabel.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/Dialog.h"
#include "tests/controls/ControlsTest.h"

namespace {

// The classic scheme with a window frame that differs from the dark shadow,
// so that every stroke's colour can be told apart.
constexpr COLORREF kHighlight = 0xFFFFFF, kLight = 0xDFDFDF, kFace = 0xC0C0C0, kShadow = 0x808080,
                   kDark = 0x000000, kFrame = 0x200000, kWindow = 0xFFFFFF;
// Channel by channel means of two scheme colours: face and shadow give (0xC0 + 0x80) / 2 = 0xA0,
// shadow and dark give (0x80 + 0x00) / 2 = 0x40. They must follow if kFace, kShadow or kDark is
// changed.
constexpr COLORREF kFaceShadow = 0xA0A0A0, kShadowDark = 0x404040;

// Gives each test a fresh parent with an empty command list. A control declared inside a test body
// is destroyed before this parent is.
class Buttons : public ::testing::Test {
protected:
    // Runs before the test body creates its controls, so they start out with the changed frame
    // colour. With a black frame an outline pixel could not be told from a kDark one.
    void SetUp() override {
        const int index = COLOR_WINDOWFRAME;
        SetSysColors(1, &index, &kFrame);
    }
    // The system colours outlive the fixture, so they are reset here even when an ASSERT ended the
    // test early. This also undoes the face colour that one test sets for itself.
    void TearDown() override { ResetSysColors(); }
    TestParent parent;
};

// One row of a pixel table: a position in the picture, the colour expected there and the words
// that name the stroke when the comparison fails.
struct Expect {
    int x, y;
    COLORREF colour;
    const char* what;
};

// Uses EXPECT and not ASSERT, so one run reports every wrong pixel of a look. The message joins
// the look and the stroke, as in "raised: step 2 notch at (56, 20)", since the loop would
// otherwise give the same source position for all rows.
void CheckPixels(const QImage& image, std::initializer_list<Expect> table, const char* look) {
    for (const Expect& e : table)
        EXPECT_EQ(PixelOf(image, e.x, e.y), e.colour)
            << look << ": " << e.what << " at (" << e.x << ", " << e.y << ")";
}

// Whole pixels in the text colour, so that a caption's colour can be read.
struct WholePixelFont {
    HFONT font;
    // A negative height asks for the character height instead of the cell height. Without
    // antialiasing no blended edge pixels arise, so counting an exact colour finds the caption;
    // bold strokes give more pixels to count.
    WholePixelFont() {
        LOGFONT lf{};
        lf.lfHeight = -14;
        lf.lfWeight = FW_BOLD;
        lf.lfQuality = NONANTIALIASED_QUALITY;
        font = CreateFontIndirect(&lf);
    }
    // The struct owns the font, and a control given it through SetFont merely uses it. The object
    // therefore has to stay in scope for as long as pictures are taken.
    ~WholePixelFont() { DeleteObject(font); }
};

// Owner-drawn buttons reach the bevel's state through these.
class Push : public CCtrlBtnMac {
public:
    using CCtrlBtnMac::DrawItem;
};

}  // namespace

// Checks the raised, sunken and disabled faces of a 60 x 24 push button. The raised and disabled
// ones come from the live window, the sunken one from a direct call of DrawItem.
TEST_F(Buttons, PushFacesFollowTheStrokeTables) {
    Push b;
    ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE, RECT{10, 10, 70, 34}, &parent, 7));
    b.SetOwnBkgnd(TRUE);
    // Create was given no button type, yet the type bits read back as owner-drawn. That is why the
    // face can also be requested through a DRAWITEMSTRUCT below.
    EXPECT_EQ(b.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    // l = 0, t = 0, r = 60, b = 24.
    CheckPixels(Grab(b),
                {{10, 0, kFrame, "outline"},
                 {2, 20, kHighlight, "step 1 from (l+2, b-4)"},
                 {2, 2, kHighlight, "step 1 corner"},
                 {56, 2, kHighlight, "step 1 up to r-4"},
                 {3, 3, kHighlight, "step 1 pixel"},
                 {3, 21, kFaceShadow, "step 2 bottom"},
                 {56, 20, kFaceShadow, "step 2 notch"},
                 {57, 3, kFaceShadow, "step 2 right"},
                 {56, 22, kShadow, "step 3 bottom"},
                 {57, 21, kShadow, "step 3 notch"},
                 {58, 3, kShadow, "step 3 right"},
                 {0, 2, kShadowDark, "corner"},
                 {57, 23, kShadowDark, "corner"},
                 {2, 1, kFaceShadow, "step 5"},
                 {1, 21, kFaceShadow, "step 5"},
                 {30, 12, kFace, "face"},
                 // The 6 x 6 corners stand in 2, 1, 0 pixels.
                 {1, 1, kFrame, "rounded corner"},
                 {58, 1, kFrame, "rounded corner"},
                 {1, 22, kFrame, "rounded corner"},
                 {58, 22, kFrame, "rounded corner"},
                 {0, 0, kFace, "outside the corner"},
                 {59, 0, kFace, "outside the corner"},
                 {0, 23, kFace, "outside the corner"},
                 {59, 23, kFace, "outside the corner"}},
                "raised");

    // Held down: the sunken bevel of a pushed face, drawn on a bitmap.
    DRAWITEMSTRUCT item{
        ODT_BUTTON,         7, 0, ODA_DRAWENTIRE, ODS_SELECTED, b.GetSafeHwnd(), nullptr,
        RECT{0, 0, 60, 24}, 0};
    // The item's rectangle starts at (0, 0) and is as large as the bitmap, so the table can use
    // the same coordinates as the raised face.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 60, 24);
    SelectObject(dc, bitmap);
    item.hDC = dc;
    // ODS_SELECTED in the item alone selects the sunken look; no mouse button is down and the
    // button itself does not change state.
    b.DrawItem(&item);
    // The DC goes first, because a bitmap should not be deleted while it is still selected into
    // one.
    DeleteDC(dc);
    // The deep copy keeps the pixels after DeleteObject has freed the bitmap they came from.
    const QImage sunken = bitmap->memoryImage().copy();
    DeleteObject(bitmap);
    // The light now falls the other way: the dark strokes are at the left and top, the light ones
    // at the bottom and right, and the face itself sinks from kFace to kFaceShadow.
    CheckPixels(sunken,
                {{1, 20, kShadowDark, "step 1 left"},
                 {30, 1, kShadowDark, "step 1 top"},
                 {2, 10, kShadow, "step 2 left"},
                 {30, 2, kShadow, "step 2 top"},
                 {30, 22, kLight, "step 3 bottom"},
                 {57, 21, kLight, "step 3 slant"},
                 {30, 21, kFace, "step 4"},
                 {2, 22, kFace, "step 5"},
                 {57, 1, kShadow, "step 6"},
                 {30, 12, kFaceShadow, "face"}},
                "sunken");

    // Pixel (2, 2) was the highlight corner of the raised face. Disabled, it has the plain face
    // colour, and the outline fades from the frame colour to the shadow.
    b.EnableWindow(FALSE);
    CheckPixels(Grab(b), {{10, 0, kShadow, "outline"}, {2, 2, kFace, "no bevel"}}, "disabled");
}

// Takes one button through three looks in turn. The order matters: the flat style is removed
// before the focus is checked, and the swatch is drawn while the button still has the focus.
TEST_F(Buttons, FlatFocusedAndSwatchFaces) {
    Push b;
    ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE | BS_FLAT, RECT{0, 0, 60, 24}, &parent, 1));
    QImage flat = Grab(b);
    EXPECT_EQ(PixelOf(flat, 30, 12), kWindow);
    EXPECT_EQ(PixelOf(flat, 10, 0), 0x000000u);  // the inverse of the window colour
    // Back to the raised face, since the dots expected below are the inverse of kFace and not of
    // the window colour.
    b.ModifyStyle(BS_FLAT, 0);
    parent.GetWidget()->activateWindow();
    // Qt gives keyboard focus only inside the active window, so the test waits for the activation
    // before SetFocus. Otherwise the dotted rectangle might be missing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent.GetWidget()));
    b.SetFocus();
    b.Invalidate();
    QImage focused = Grab(b);
    // The inverse of 0xC0C0C0 is 0x3F3F3F once the mask has cut off the top byte, which a COLORREF
    // leaves zero. The next pixel to the right keeps the face colour because the line is dotted.
    EXPECT_EQ(PixelOf(focused, 4, 4), ~kFace & 0xFFFFFF);  // dotted, 4 pixels in
    EXPECT_EQ(PixelOf(focused, 5, 4), kFace);
    // A COLORREF has red in its low byte, so this is pure red. The two pixels below show that the
    // swatch begins 5 pixels in and leaves column 4 alone.
    b.SetSwatchColor(0x0000FF);
    QImage swatch = Grab(b);
    EXPECT_EQ(PixelOf(swatch, 5, 5), 0x0000FFu);
    EXPECT_EQ(PixelOf(swatch, 4, 5), kFace);
}

// Walks one check box through unchecked, tick, cross, bar, disabled and flat. Each step builds on
// the state the previous one left, so steps cannot be reordered without setting the check and the
// mark style again.
TEST_F(Buttons, CheckGlyphsFollowTheStrokeTables) {
    CCtrlCheckBoxMac c;
    ASSERT_TRUE(
        c.Create("", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, RECT{0, 0, 80, 16}, &parent, 2));
    c.SetOwnBkgnd(TRUE);
    // The box is (0, 1) to (12, 13); the mark's corner x = 1, y = 2.
    CheckPixels(Grab(c),
                {{0, 1, kFrame, "frame"},
                 {5, 2, kHighlight, "bevel top"},
                 {10, 8, kShadow, "bevel right"},
                 {2, 6, kFace, "inside"},
                 {10, 2, kFace, "corner pixel"}},
                "unchecked");
    // Table offsets count from the mark's corner (1, 2): the tick starts at (1 + 1, 2 + 4) = (2,
    // 6). Its far end at columns 12 and 13 lies outside the box, whose last column is 11.
    c.SetCheck(1);
    CheckPixels(Grab(c),
                {{2, 6, kDark, "tick from (x+1, y+4)"},
                 {12, 2, kDark, "tick past the box"},
                 {3, 8, kFaceShadow, "tick shade"},
                 {5, 10, kShadow, "tick shadow"},
                 {12, 3, kShadow, "overhang pixel"},
                 {13, 3, kFaceShadow, "overhang pixel"}},
                "tick");
    // Style 1 draws a cross where style 0 draws a tick. The field is assigned directly, with no
    // setter that could ask for a repaint, hence the Invalidate.
    c.m_checkStyle = 1;
    c.Invalidate();
    CheckPixels(Grab(c),
                {{3, 3, kDark, "cross"},
                 {9, 9, kShadow, "cross pixel"},
                 {9, 10, kFaceShadow, "cross pixel"}},
                "cross");
    // The third state shows a bar although the mark style is still the cross, so the style matters
    // only for a checked box.
    c.SetCheck(2);
    CheckPixels(Grab(c),
                {{3, 6, kDark, "bar"},
                 {8, 7, kDark, "bar"},
                 {9, 7, kFaceShadow, "bar pixel"},
                 {4, 8, kFaceShadow, "bar shade"}},
                "indeterminate");
    c.SetCheck(1);
    c.m_checkStyle = 0;
    c.EnableWindow(FALSE);
    // Disabled strokes move one shade towards the face: the tick goes from kDark to kShadow, and
    // its shadow at (5, 10) from kShadow to kFaceShadow.
    CheckPixels(Grab(c),
                {{0, 1, kShadow, "frame"},
                 {5, 2, kFace, "no bevel"},
                 {3, 7, kShadow, "tick"},
                 {5, 10, kFaceShadow, "tick shadow"}},
                "disabled");
    // Enabled again before the flat look is tested, because the table expects the full frame and
    // tick colours. The check is still 1 from before.
    c.EnableWindow(TRUE);
    c.ModifyStyle(0, BS_FLAT);
    c.Invalidate();
    CheckPixels(Grab(c),
                {{0, 1, kFrame, "frame"},
                 {5, 5, kWindow, "inside"},
                 {2, 6, kDark, "tick"},
                 {3, 6, kDark, "tick"}},
                "flat");
}

// Covers the unchecked, checked and disabled glyph. The names in the tables count from the glyph
// box, so pixel (2, 2) stands at (3, 3) in the picture.
TEST_F(Buttons, RadioGlyphsTurnOverWhenChecked) {
    CCtrlBtnMacRadio r;
    ASSERT_TRUE(
        r.Create("", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, RECT{0, 0, 80, 16}, &parent, 3));
    r.SetOwnBkgnd(TRUE);
    // The glyph box is (1, 1) to (13, 13).
    CheckPixels(Grab(r),
                {{3, 3, kFace, "pixel (2, 2)"},
                 {2, 6, kLight, "light stroke"},
                 {3, 7, kHighlight, "highlight stroke"},
                 {4, 6, kHighlight, "pixel (3, 5)"},
                 {4, 4, kLight, "pixel (3, 3)"},
                 {7, 11, kShadow, "shadow stroke"},
                 {1, 4, kShadow, "rim pixel"},
                 {12, 9, kShadow, "rim pixel"}},
                "unchecked");
    // Checking turns the bevel by half a turn within the box, which maps x to 13 - x and likewise
    // y: (3, 3) goes to (10, 10) and the shadow stroke at (7, 11) to (6, 2). The rim pixel at (1,
    // 4) stays put.
    r.SetCheck(1);
    CheckPixels(Grab(r),
                {{10, 10, kFace, "pixel (2, 2) turned over"},
                 {9, 9, kDark, "the dot"},
                 {7, 7, kDark, "the dot"},
                 {6, 2, kShadow, "shadow stroke turned over"},
                 {1, 4, kShadow, "rim pixel"}},
                "checked");
    // The dot and the rim fade by one shade each, from kDark to kShadow and from kShadow to
    // kFaceShadow.
    r.EnableWindow(FALSE);
    CheckPixels(Grab(r), {{1, 4, kFaceShadow, "rim pixel"}, {7, 7, kShadow, "the dot"}},
                "disabled");
}

// A check box with BS_PUSHLIKE shows its check as a sunken button. Checked but not held, its bevel
// is a shade lighter than the pressed one: (1, 10) is kShadow where a pressed face has kShadowDark
// on that edge.
TEST_F(Buttons, PushLikeCheckedBoxShowsTheDitheredSunkenFace) {
    CCtrlCheckBoxMac c;
    ASSERT_TRUE(c.Create("", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | BS_PUSHLIKE,
                         RECT{0, 0, 60, 24}, &parent, 4));
    c.SetCheck(1);
    // Columns 30 and 31 of the same row must differ, which tells the dithered face from a solid
    // one.
    CheckPixels(Grab(c),
                {{30, 12, kHighlight, "dither"},
                 {31, 12, kFace, "dither"},
                 {1, 10, kShadow, "not pushed: shadow"},
                 {2, 10, kFaceShadow, "not pushed: mix"},
                 {30, 22, kHighlight, "lit"},
                 {30, 21, kLight, "lit"},
                 {58, 2, kLight, "step 5"}},
                "checked");
}

TEST_F(Buttons, RadioGlyphsPressedFlatAndFlatPressed) {
    CCtrlBtnMacRadio r;
    ASSERT_TRUE(
        r.Create("", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, RECT{0, 0, 80, 16}, &parent, 3));
    r.SetOwnBkgnd(TRUE);
    // Held: the bevel turns over and face, shadow, highlight, mix and light
    // darken by 40 for this drawing only; the glyph box is (1, 1) to (13, 13).
    QTest::mousePress(r.GetWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(r.IsPressed());
    // Uses the same half turn as a checked radio button. (9, 9) shows the turned light pixel here,
    // whereas the dot covers it once the button is checked. The outline keeps the undarkened frame
    // colour.
    CheckPixels(Grab(r),
                {{10, 10, DarkenColor(kFace, 40), "pixel (2, 2) turned over"},
                 {9, 9, DarkenColor(kLight, 40), "pixel (3, 3) turned over"},
                 {9, 7, DarkenColor(kHighlight, 40), "pixel (3, 5) turned over"},
                 {1, 4, DarkenColor(kShadow, 40), "rim pixel"},
                 {6, 1, kFrame, "outline"},
                 {7, 7, DarkenColor(kLight, 40), "no dot"}},
                "pressed");
    // Released inside, so the button becomes checked: the dot appears, and the rim pixel back in
    // plain kShadow shows that the darkening did not stick.
    QTest::mouseRelease(r.GetWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    CheckPixels(Grab(r), {{1, 4, kShadow, "rim pixel"}, {7, 7, kDark, "the dot"}},
                "released: colours back");

    // The release above left the button checked. Without this the dot would hide the window colour
    // expected at (7, 7).
    r.SetCheck(0);
    r.ModifyStyle(0, BS_FLAT);
    r.Invalidate();
    CheckPixels(Grab(r),
                {{6, 1, kFrame, "outline"},
                 {6, 2, kWindow, "no second ring"},
                 {7, 7, kWindow, "window inside"},
                 {1, 4, kFrame, "no rim pixels"}},
                "flat");
    // A flat glyph has no bevel to turn, so a press shows as a second ring just inside the
    // outline, at row 2 under row 1.
    QTest::mousePress(r.GetWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    CheckPixels(Grab(r), {{6, 2, kFrame, "second ring"}, {7, 7, kWindow, "inside"}},
                "flat pressed");
    QTest::mouseRelease(r.GetWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    // After the release the inner ring is gone and the dot is there, so both changes of the click
    // are visible in one picture.
    CheckPixels(Grab(r), {{6, 2, kWindow, "one ring"}, {7, 7, kDark, "the dot"}}, "flat checked");
}

// Runs the same checks on a check box and a radio button through their common base, so the two
// must place the caption and its focus rectangle alike.
TEST_F(Buttons, FocusRectanglesHugTheCaptionOfGlyphedButtons) {
    parent.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent.GetWidget()));
    CCtrlCheckBoxMac check;
    CCtrlBtnMacRadio radio;
    CCtrlBtnMac* buttons[] = {&check, &radio};
    int id = 30;
    for (CCtrlBtnMac* b : buttons) {
        ASSERT_TRUE(b->Create("Loop", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{0, 0, 80, 24},
                              &parent, ++id));
        b->SetOwnBkgnd(TRUE);
        b->SetFocus();
        ASSERT_EQ(CWnd::GetFocus(), b);
        // The caption box: left 17, top (24 - h) / 2 - 1; the focus grows
        // it by 1, and by 2 at the bottom.
        SIZE s{};
        // The extent depends on the font in use, so it is measured here and the expected rectangle
        // is derived from it instead of being written as constants.
        HDC dc = b->GetDC();
        GetTextExtentPoint32(dc, "Loop", 4, &s);
        b->ReleaseDC(dc);
        // For a text 16 pixels high, top is (24 - 16) / 2 - 1 = 3 and the rectangle runs from row
        // 2 up to, but not including, row 21.
        const int top = ((24 - s.cy) >> 1) - 1;
        const RECT f{16, top - 1, 17 + s.cx + 1, top + s.cy + 2};
        const QImage image = Grab(*b);
        const COLORREF dot = ~kFace & 0xFFFFFF;
        const char* look = b == &check ? "check box" : "radio button";
        CheckPixels(image,
                    {{f.left, f.top, dot, "top-left corner"},
                     {f.left + 1, f.top, kFace, "dotted"},
                     {f.left - 1, f.top, kFace, "left of it"},
                     {f.left, f.top - 1, kFace, "above it"}},
                    look);
        // The bottom row lies s.cy + 2 rows under the top one, so with alternating dots its left
        // corner may be on or off: 18 rows for a height of 16, 19 for a height of 17. Either of
        // the first two pixels will do.
        const bool bottomDotted = PixelOf(image, f.left, f.bottom - 1) == dot ||
                                  PixelOf(image, f.left + 1, f.bottom - 1) == dot;
        EXPECT_TRUE(bottomDotted) << look << ": bottom edge at " << f.bottom - 1;
        // The row at f.bottom is outside the rectangle. Every pixel across its width must be plain
        // face, which catches a rectangle that is one pixel too tall.
        EXPECT_EQ(CountPixels(image, RECT{f.left, f.bottom, f.right, f.bottom + 1}, kFace),
                  f.right - f.left)
            << look << ": the row below";
    }
}

// Follows one push-like check box through its remaining faces. Presses that must not change the
// check are released outside the button, so the check values set by hand stay in force between the
// steps.
TEST_F(Buttons, PushLikeFacesUncheckedPressedFlatAndIndeterminate) {
    CCtrlCheckBoxMac c;
    ASSERT_TRUE(c.Create("", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | BS_PUSHLIKE,
                         RECT{0, 0, 60, 24}, &parent, 4));
    CheckPixels(Grab(c),
                {{2, 20, kHighlight, "raised step 1"},
                 {56, 22, kShadow, "raised step 3"},
                 {0, 2, kShadowDark, "corner"},
                 {30, 12, kFace, "face"}},
                "unchecked");
    // The picture is taken while the button is down. The values at (30, 22), (30, 21) and (58, 2)
    // are each a shade darker than on a checked face that is not held.
    QTest::mousePress(c.GetWidget(), Qt::LeftButton, {}, QPoint(30, 12));
    CheckPixels(Grab(c),
                {{1, 20, kShadowDark, "pushed step 1"},
                 {2, 10, kShadow, "pushed step 2"},
                 {30, 22, kLight, "not lit step 3"},
                 {30, 21, kFace, "not lit step 4"},
                 {58, 2, kFace, "pushed step 5"},
                 {30, 12, kFaceShadow, "face"}},
                "pressed");
    QTest::mouseRelease(c.GetWidget(), Qt::LeftButton, {}, QPoint(100, 12));  // outside
    // The release at x = 100 lies beyond the 60 pixel width, so the press is dropped and the box
    // stays unchecked for the flat checks that follow.
    EXPECT_EQ(c.GetCheck(), 0);

    // Flat: the window colour w and its inverse w'.
    c.ModifyStyle(0, BS_FLAT);
    c.Invalidate();
    CheckPixels(Grab(c), {{30, 12, kWindow, "w"}, {10, 0, 0x000000, "w' outline"}}, "flat");
    // Checking swaps the two flat colours: the inside turns from white to black and the outline
    // from black to white.
    c.SetCheck(1);
    CheckPixels(Grab(c), {{30, 12, 0x000000, "w'"}, {10, 0, kWindow, "w outline"}}, "flat checked");
    // Held while checked, the inside mixes both colours in a dither, while the outline stays as it
    // was for the checked face.
    QTest::mousePress(c.GetWidget(), Qt::LeftButton, {}, QPoint(30, 12));
    CheckPixels(Grab(c),
                {{30, 12, kWindow, "dither"}, {31, 12, 0x000000, "dither"}, {10, 0, kWindow, "w"}},
                "flat pressed");
    QTest::mouseRelease(c.GetWidget(), Qt::LeftButton, {}, QPoint(100, 12));

    // Indeterminate: the lit, dithered sunken face with the caption in the
    // shadow colour where a checked one has the text colour.
    c.ModifyStyle(BS_FLAT, 0);
    WholePixelFont font;
    c.SetFont(font.font);
    // The letters have broad upright strokes, which leave plenty of pixels in the exact text
    // colour.
    c.SetWindowText("HHHH");
    // Inside the focus rectangle the presses left (its dots invert the face).
    auto inkInCaption = [&](COLORREF colour) { return CountPixels(Grab(c), RECT{5, 5, 55, 19}, colour); };
    c.SetCheck(1);
    EXPECT_GT(inkInCaption(0x000000), 0);
    // The dithered face consists of highlight and face pixels, so shadow-coloured pixels inside
    // the caption area can come only from the text. No black may be left, or the caption would
    // still be drawn as for a checked box.
    c.SetCheck(2);
    EXPECT_EQ(inkInCaption(0x000000), 0);
    EXPECT_GT(inkInCaption(kShadow), 0);
    CheckPixels(Grab(c),
                {{1, 10, kShadow, "not pushed step 1"},
                 {30, 22, kHighlight, "lit"},
                 {58, 2, kLight, "step 5"}},
                "indeterminate");
}

// Checks the held look of a flat push button, which differs from a flat push-like check box: the
// inside and the outline take the same colour.
TEST_F(Buttons, FlatPushButtonHeldDown) {
    CCtrlBtnMac b;
    ASSERT_TRUE(b.Create("Go", WS_CHILD | WS_VISIBLE | BS_FLAT, RECT{0, 0, 60, 24}, &parent, 1));
    WholePixelFont font;
    b.SetFont(font.font);
    QTest::mousePress(b.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(b.IsHeld());
    const QImage held = Grab(b);
    // The inverse of the window colour inside and as the outline (a push
    // button has no pressed flag); the caption turns to the highlight.
    CheckPixels(held, {{5, 12, 0x000000, "inside"}, {10, 0, 0x000000, "outline"}}, "held");
    // White caption pixels can be counted because the held face behind them is black; on the
    // released face, which is white too, the count would prove nothing.
    EXPECT_GT(CountPixels(held, RECT{15, 4, 45, 20}, kHighlight), 0);
    QTest::mouseRelease(b.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(PixelOf(Grab(b), 5, 12), kWindow);
}

// Uses one button for the order of precedence between icon and bitmap, for transparency and for
// the embossed disabled look. The icon's transparent column is what tells a masked drawing from a
// plain copy.
TEST_F(Buttons, IconWinsOverTheBitmapAndADisabledImageIsEmbossed) {
    Push b;
    ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 60, 24}, &parent, 9));
    b.SetOwnBkgnd(TRUE);
    // An 8 x 8 red icon with its last column transparent, and a blue bitmap.
    auto filled = [](COLORREF colour) {
        // The bitmap is taken out of the DC before it is returned, so the caller can select it
        // into another DC or delete it. The caller owns it.
        HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 8, 8);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        FillSolidRect(dc, RECT{0, 0, 8, 8}, colour);
        SelectObject(dc, old);
        DeleteDC(dc);
        return bitmap;
    };
    HBITMAP colour = filled(0x0000FF), mask = filled(0x000000), blue = filled(0xFF0000);
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, mask);
        // In an icon mask black means opaque and white means transparent. Column 7 becomes white
        // here and black in the colour bitmap, the pair that leaves the background unchanged.
        FillSolidRect(dc, RECT{7, 0, 8, 8}, 0xFFFFFF);
        SelectObject(dc, old);
        SelectObject(dc, colour);
        FillSolidRect(dc, RECT{7, 0, 8, 8}, 0x000000);
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    // TRUE asks for an icon and not a cursor. The two zeros are the hot spot, which an icon does
    // not use.
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    ASSERT_NE(icon, nullptr);
    b.SetIcon(icon);
    // Set after the icon, so the red pixels below show that the icon wins even over a later
    // bitmap. The box is at ((60 - 8) / 2, (24 - 8) / 2) = (26, 8).
    b.SetBitmap(blue);
    // The image box is centred: (26, 8) to (34, 16).
    CheckPixels(Grab(b),
                {{26, 8, 0x0000FF, "icon"},
                 {32, 15, 0x0000FF, "icon"},
                 {33, 12, kFace, "transparent column"},
                 {25, 12, kFace, "beside it"}},
                "icon");
    // Pixel (33, 12) is the icon's transparent column 7 in the shadow copy, but column 33 - 26 - 1
    // = 6 in the shifted highlight copy, so the highlight shows. At (34, 12) the shifted copy has
    // its own transparent column and the face remains.
    b.EnableWindow(FALSE);
    // The ink in the highlight one pixel down and right, then in the shadow.
    CheckPixels(Grab(b),
                {{26, 8, kShadow, "shadow copy"},
                 {32, 15, kShadow, "shadow copy"},
                 {33, 16, kHighlight, "highlight copy"},
                 {27, 16, kHighlight, "highlight copy"},
                 {33, 12, kHighlight, "highlight under the transparent column"},
                 {34, 12, kFace, "transparent in both"}},
                "disabled icon");
    b.SetIcon(nullptr);
    // SetIcon(nullptr) has dropped the bitmap as well, so it has to be set once more. It has no
    // mask, hence its last column leaves ink at (34, 16), where the icon would have none.
    b.SetBitmap(blue);
    CheckPixels(Grab(b), {{26, 8, kShadow, "bitmap shadow"}, {34, 16, kHighlight, "highlight"}},
                "disabled bitmap");
    b.EnableWindow(TRUE);
    CheckPixels(Grab(b), {{26, 8, 0xFF0000, "bitmap"}}, "bitmap");
    b.SetIcon(nullptr);  // clears the bitmap too: the (empty) caption again
    CheckPixels(Grab(b), {{26, 8, kFace, "no image"}}, "caption");
    // The icon and the three bitmaps are released separately, since the test created them all. By
    // now the button has been told to drop both kinds of image.
    DestroyIcon(icon);
    for (HBITMAP h : {colour, mask, blue})
        DeleteObject(h);
}

// A push button has no check state, so SetCheck must leave it at 0. The rest counts commands: one
// for a click, two more for a double click, none for a press released outside.
TEST_F(Buttons, ClicksAndDoubleClicksNotifyTheParent) {
    CCtrlBtnMac b;
    ASSERT_TRUE(b.Create("Go", WS_CHILD | WS_VISIBLE, RECT{0, 0, 60, 24}, &parent, 11));
    EXPECT_EQ(b.SetCheck(1), 0);
    EXPECT_EQ(b.GetCheck(), 0);
    QTest::mouseClick(b.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(parent.commands[0].id, 11u);
    EXPECT_EQ(parent.commands[0].code, BN_CLICKED);
    EXPECT_EQ(parent.commands[0].from, b.GetSafeHwnd());
    DoubleClick(b, QPoint(5, 5));
    EXPECT_EQ(parent.commands.size(), 3u);  // a second press
    // Released outside: no click.
    QTest::mousePress(b.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(b.GetWidget(), QPoint(80, 5));
    QTest::mouseRelease(b.GetWidget(), Qt::LeftButton, {}, QPoint(80, 5));
    EXPECT_EQ(parent.commands.size(), 3u);
}

// Follows the check through mouse and keyboard. The box toggles on release, not on press, so
// leaving it with the button down cancels the click.
TEST_F(Buttons, CheckBoxTogglesOnReleaseAndSpace) {
    CCtrlCheckBoxMac c;
    ASSERT_TRUE(
        c.Create("Loop", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{0, 0, 80, 16}, &parent, 5));
    QTest::mousePress(c.GetWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(c.IsPressed());
    // The capture lets the box see the mouse leave its 80 pixel width. It must be given up on
    // release even if nothing was toggled.
    EXPECT_EQ(CWnd::GetCapture(), &c);
    QTest::mouseMove(c.GetWidget(), QPoint(100, 3));
    EXPECT_FALSE(c.IsPressed());
    QTest::mouseRelease(c.GetWidget(), Qt::LeftButton, {}, QPoint(100, 3));
    EXPECT_EQ(c.GetCheck(), 0);
    EXPECT_TRUE(parent.commands.empty());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    QTest::mouseClick(c.GetWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(c.GetCheck(), 1);
    // Setting the check from code sends no command: the count below is 2, one for each mouse
    // click.
    c.SetCheck(2);
    QTest::mouseClick(c.GetWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(c.GetCheck(), 0);  // indeterminate becomes unchecked
    EXPECT_EQ(parent.commands.size(), 2u);

    // The space bar works like the mouse: the key press shows the pressed glyph, and the key
    // release toggles the box from 0 to 1 and notifies the parent.
    QTest::keyPress(c.GetWidget(), Qt::Key_Space);
    EXPECT_TRUE(c.IsPressed());
    EXPECT_EQ(PixelOf(Grab(c), 5, 5), kFaceShadow);  // the pressed glyph
    QTest::keyRelease(c.GetWidget(), Qt::Key_Space);
    EXPECT_FALSE(c.IsPressed());
    EXPECT_EQ(c.GetCheck(), 1);
    EXPECT_EQ(parent.commands.size(), 3u);
    // The ideal width is that of the caption plus 18 pixels, so a text of 28 pixels gives 46. The
    // text is measured at run time because it depends on the font.
    EXPECT_EQ(c.CalcIdealSize().cx, [&] {
        HDC dc = c.GetDC();
        SIZE s{};
        GetTextExtentPoint32(dc, "Loop", 4, &s);
        c.ReleaseDC(dc);
        return s.cx + 18;
    }());
}

// WS_GROUP on the first button opens a group, and the next WS_GROUP ends it: a, b and c belong
// together, and alone forms its own. Creation order is the order in which the arrows walk.
TEST_F(Buttons, RadioGroupsStayExclusive) {
    CCtrlBtnMacRadio a, b, c, alone;
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
    ASSERT_TRUE(a.Create("A", style | WS_GROUP, RECT{0, 0, 60, 16}, &parent, 21));
    ASSERT_TRUE(b.Create("B", style, RECT{0, 20, 60, 36}, &parent, 22));
    ASSERT_TRUE(c.Create("C", style, RECT{0, 40, 60, 56}, &parent, 23));
    ASSERT_TRUE(alone.Create("D", style | WS_GROUP, RECT{0, 60, 60, 76}, &parent, 24));
    // Checks stand on both sides of b, so its click has to clear earlier and later members of the
    // group. One command arrives, from b; the cleared buttons stay silent.
    a.SetCheck(1);
    c.SetCheck(1);
    QTest::mouseClick(b.GetWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(a.GetCheck(), 0);
    EXPECT_EQ(b.GetCheck(), 1);
    EXPECT_EQ(c.GetCheck(), 0);
    ASSERT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(parent.commands[0].id, 22u);

    parent.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent.GetWidget()));
    // Tabbing into the group lands on its checked button.
    a.SetFocus();
    EXPECT_EQ(CWnd::GetFocus(), &b);

    // Arrows check the neighbour, tell the parent and move the focus; the
    // walk wraps inside the group.
    parent.commands.clear();
    // Down goes from b to c, Right wraps from c to a, and Up wraps back from a to c. That gives
    // the ids 23, 21, 23 in the command list.
    QTest::keyClick(b.GetWidget(), Qt::Key_Down);
    EXPECT_EQ(c.GetCheck(), 1);
    EXPECT_EQ(b.GetCheck(), 0);
    EXPECT_EQ(CWnd::GetFocus(), &c);
    QTest::keyClick(c.GetWidget(), Qt::Key_Right);
    EXPECT_EQ(a.GetCheck(), 1);
    EXPECT_EQ(c.GetCheck(), 0);
    QTest::keyClick(a.GetWidget(), Qt::Key_Up);
    EXPECT_EQ(c.GetCheck(), 1);
    ASSERT_EQ(parent.commands.size(), 3u);
    EXPECT_EQ(parent.commands[0].id, 23u);
    EXPECT_EQ(parent.commands[1].id, 21u);
    EXPECT_EQ(parent.commands[2].id, 23u);

    // A group of one keeps its check.
    alone.SetCheck(1);
    // The walk from a lone button comes back to itself. It must neither lose its check nor notify
    // the parent again.
    alone.SetFocus();
    QTest::keyClick(alone.GetWidget(), Qt::Key_Down);
    EXPECT_EQ(alone.GetCheck(), 1);
    EXPECT_EQ(parent.commands.size(), 3u);

    // A neighbour that is no radio button leaves the check too.
    CCtrlBtnMacRadio lead;
    CCtrlCheckBoxMac box;
    ASSERT_TRUE(lead.Create("E", style | WS_GROUP, RECT{0, 80, 60, 96}, &parent, 25));
    ASSERT_TRUE(box.Create("F", style, RECT{0, 100, 60, 116}, &parent, 26));
    lead.SetCheck(1);
    lead.SetFocus();
    // The neighbour in this group is a check box. The arrow must not check it, nor clear the radio
    // button it started from.
    QTest::keyClick(lead.GetWidget(), Qt::Key_Down);
    EXPECT_EQ(lead.GetCheck(), 1);
    EXPECT_EQ(box.GetCheck(), 0);
    EXPECT_EQ(parent.commands.size(), 3u);
}

// Changes the face colour after the button exists, so a mix computed once at creation would fail
// here.
TEST_F(Buttons, SystemColourChangesReachTheMixes) {
    CCtrlBtnMac b;
    ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 60, 24}, &parent, 1));
    b.SetOwnBkgnd(TRUE);
    const int index = COLOR_BTNFACE;
    const COLORREF face = 0x60A0E0;
    SetSysColors(1, &index, &face);
    const QImage image = Grab(b);
    EXPECT_EQ(PixelOf(image, 30, 12), face);
    // The three channels differ, so a mix that swapped red and blue would be noticed. With a
    // shadow of 0x80 the means are 0xB0, 0x90 and 0x70.
    EXPECT_EQ(PixelOf(image, 3, 21), RGB((0xE0 + 0x80) / 2, (0xA0 + 0x80) / 2, (0x60 + 0x80) / 2));
}

// The controls are created in tab order. Only the first radio button has WS_TABSTOP while the
// second one is checked, so Tab has to go by the check and not by the style alone.
TEST_F(Buttons, ARadioGroupInADialogIsOneTabStop) {
    // A label and a check box, the radio group (its first button the tab
    // stop, the second checked), then OK.
    CDialog dialog;
    DLGFRAME frame;
    frame.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    frame.cx = 200;
    frame.cy = 100;
    ASSERT_TRUE(dialog.CreateIndirect(frame));
    CCtrlLabel label;
    CCtrlCheckBoxMac keep;
    CCtrlBtnMacRadio wide, standard;
    CCtrlBtnMac ok;
    const DWORD child = WS_CHILD | WS_VISIBLE;
    label.Create("&Size:", child | WS_GROUP, RECT{0, 0, 60, 16}, &dialog, 100);
    keep.Create("Keep", child | WS_TABSTOP | BS_AUTOCHECKBOX, RECT{0, 20, 60, 36}, &dialog, 101);
    wide.Create("Wide", child | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, RECT{0, 40, 60, 56},
                &dialog, 102);
    standard.Create("Standard", child | BS_AUTORADIOBUTTON, RECT{0, 60, 60, 76}, &dialog, 103);
    ok.Create("OK", child | WS_TABSTOP | WS_GROUP, RECT{0, 80, 60, 96}, &dialog, IDOK);
    standard.SetCheck(1);
    dialog.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.GetWidget()));

    // One key press: the control that has the focus before it, the key with its modifiers and the
    // control that must have the focus afterwards.
    struct Case {
        const char* what;
        CWnd* from;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        CWnd* to;
    };
    // The last row starts in the group opened by the label. The label cannot take the focus, so
    // the walk passes it and ends at the check box it began with.
    const Case cases[] = {
        {"Tab into the group lands on the checked button", &keep, Qt::Key_Tab, {}, &standard},
        {"Tab leaves it", &standard, Qt::Key_Tab, {}, &ok},
        {"Shift+Tab into it", &ok, Qt::Key_Tab, Qt::ShiftModifier, &standard},
        {"Shift+Tab leaves it past its own tab stop", &standard, Qt::Key_Tab, Qt::ShiftModifier,
         &keep},
        {"an arrow passes over a label in the group", &keep, Qt::Key_Up, {}, &keep},
    };
    for (const Case& c : cases) {
        // Each case sets its own starting focus, so one failure does not shift the following
        // cases. The ASSERT makes sure the key is not sent from the wrong control.
        c.from->SetFocus();
        ASSERT_EQ(CWnd::GetFocus(), c.from) << c.what;
        // The key goes to the widget that Qt says has the focus, as a real key press would, so the
        // dialog's own key handling takes part.
        QTest::keyClick(QApplication::focusWidget(), c.key, c.mods);
        EXPECT_EQ(CWnd::GetFocus(), c.to) << c.what;
    }
    // Moving through the dialog by keyboard must not have changed which radio button is checked.
    EXPECT_EQ(standard.GetCheck(), 1);
}
