// The colour chooser: the conversions of its six modes, the field and bar
// kept in step, and the dialog's number and hexadecimal fields.
#include "controls/DlgColorPicker.h"

#include <cstdlib>
#include <string>

#include "tests/controls/ControlsTest.h"
#include "tests/dialogs/DialogsTest.h"

namespace {

int ChannelDistance(COLORREF a, COLORREF b) {
    return std::max({std::abs(int(GetRValue(a)) - int(GetRValue(b))),
                     std::abs(int(GetGValue(a)) - int(GetGValue(b))),
                     std::abs(int(GetBValue(a)) - int(GetBValue(b)))});
}

struct Linked {
    TestParent parent{RECT{0, 0, 400, 300}};
    CDlgColorPicker_ColorSelector selector;
    CDlgColorPicker_ColorSlider slider;
    Linked() {
        selector.Create(RECT{0, 0, 262, 262}, &parent, 732);
        slider.Create(RECT{270, 0, 304, 262}, &parent, 733);
        selector.Link(&slider, nullptr);
        slider.Link(&selector);
    }
    void SetMode(int mode) {
        selector.SetMode(0x80 | mode);
        slider.SetMode(0x80 | mode);
    }
};

}  // namespace

TEST(ColorPickerConversion, HsvAndRgbAgreeOnKnownColours) {
    struct Case {
        double h, s, v;
        COLORREF colour;
    } cases[] = {
        // ceil(c * 255 - 0.5): a half goes down.
        {0, 0, 0, RGB(0, 0, 0)},         {0, 0, 1, RGB(255, 255, 255)},
        {0, 1, 1, RGB(255, 0, 0)},       {120, 1, 1, RGB(0, 255, 0)},
        {240, 1, 1, RGB(0, 0, 255)},     {60, 1, 1, RGB(255, 255, 0)},
        {180, 1, 0.5, RGB(0, 127, 127)}, {300, 0.5, 1, RGB(255, 127, 255)},
        {360, 1, 1, RGB(255, 0, 0)},     {30, 1, 1, RGB(255, 127, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        EXPECT_EQ(ColorPickerHsvToColorRef(c.h, c.s, c.v), c.colour);
        double h = -1, s = -1, v = -1;
        ASSERT_TRUE(ColorPickerRgbToHsv(GetRValue(c.colour) / 255.0, GetGValue(c.colour) / 255.0,
                                        GetBValue(c.colour) / 255.0, &h, &s, &v));
        EXPECT_EQ(ColorPickerHsvToColorRef(h, s, v), c.colour);
    }
    // Outside the ranges the conversions fail; a failed one gives black.
    double r, g, b;
    EXPECT_FALSE(ColorPickerHsvToRgb(361, 0.5, 0.5, &r, &g, &b));
    EXPECT_FALSE(ColorPickerHsvToRgb(10, 1.5, 0.5, &r, &g, &b));
    EXPECT_FALSE(ColorPickerHsvToRgb(10, 0.5, -0.1, &r, &g, &b));
    EXPECT_FALSE(ColorPickerRgbToHsv(1.2, 0, 0, &r, &g, &b));
    EXPECT_EQ(ColorPickerHsvToColorRef(-1, 1, 1), COLORREF(0));
}

// Every mode takes a colour into its units and gives it back: the RGB
// modes exactly, the HSV modes within the rounding of their units.
TEST(ColorPickerConversion, EveryModeRoundTripsColours) {
    Linked w;
    const COLORREF colours[] = {RGB(0, 0, 0),     RGB(255, 255, 255), RGB(255, 0, 0),
                                RGB(0, 255, 0),   RGB(0, 0, 255),     RGB(18, 52, 86),
                                RGB(200, 10, 90), RGB(128, 128, 128), RGB(1, 254, 3),
                                RGB(255, 0, 1),   RGB(77, 200, 199),  RGB(250, 249, 5)};
    for (int mode = 0; mode < 6; ++mode) {
        w.SetMode(mode);
        for (COLORREF c : colours) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " colour " << std::hex << c);
            w.selector.SetColor(c);
            const COLORREF back = w.selector.GetCurrentColor();
            EXPECT_EQ(back, w.selector.GetColor());
            if (mode < 3)
                EXPECT_EQ(back, c);
            else
                EXPECT_LE(ChannelDistance(back, c), 1);
            EXPECT_GE(w.selector.GetBarValue(), 0);
            EXPECT_LE(w.selector.GetBarValue(), w.selector.GetBarMax());
            // The bar follows the field, inverted: its top is the maximum.
            EXPECT_EQ(w.slider.GetRaw(), w.slider.GetMax() - w.selector.GetBarValue());
        }
    }
}

// The units round up, but a division's last bit is no unit: S of 7 / 250
// is 28 tenths of a percent, V of 250 / 255 is 981.
TEST(ColorPickerConversion, UnitsAreExactWhereTheQuotientIs) {
    Linked w;
    w.SetMode(4);  // S on the bar, H and V on the field
    w.selector.SetColor(RGB(250, 243, 243));
    EXPECT_EQ(w.selector.GetBarValue(), 28);
    EXPECT_EQ(w.selector.GetY(), 981);
    EXPECT_EQ(w.selector.GetX(), 0);
}

TEST(ColorPickerField, KeysMoveTheMarkerWithinItsRange) {
    Linked w;
    w.SetMode(3);
    w.selector.SetColor(RGB(255, 0, 0));
    struct Case {
        UINT key;
        int x, y;
    } cases[] = {{VK_PRIOR, 1000, 1000}, {VK_RIGHT, 1000, 1000}, {VK_NEXT, 1000, 0},
                 {VK_DOWN, 1000, 0},     {VK_END, 0, 0},         {VK_HOME, 0, 1000},
                 {VK_LEFT, 0, 1000},     {VK_DOWN, 0, 999}};
    for (const Case& c : cases) {
        w.selector.SendMessage(WM_KEYDOWN, c.key, 0);
        EXPECT_EQ(w.selector.GetX(), c.x) << c.key;
        EXPECT_EQ(w.selector.GetY(), c.y) << c.key;
    }
    EXPECT_EQ(w.selector.GetCurrentColor(), RGB(255, 255, 255));  // S 0, V 99.9 %
}

TEST(ColorPickerField, DraggingPicksTheColourUnderThePointer) {
    Linked w;
    w.SetMode(3);  // hue red on the bar
    w.selector.SetColor(RGB(255, 0, 0));
    QWidget* field = w.selector.GetWidget();
    QTest::mousePress(field, Qt::LeftButton, {}, QPoint(3, 3));  // top left: S 0, V 1
    EXPECT_EQ(w.selector.GetCurrentColor(), RGB(255, 255, 255));
    QTest::mouseMove(field, QPoint(500, 500));  // held to the bottom right
    QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(500, 500));
    EXPECT_EQ(w.selector.GetX(), 1000);
    EXPECT_EQ(w.selector.GetY(), 0);
    EXPECT_EQ(w.selector.GetCurrentColor(), RGB(0, 0, 0));
}

TEST(ColorPickerBar, UpRaisesTheComponentAndTheFieldFollows) {
    Linked w;
    w.SetMode(0);  // R on the bar
    w.selector.SetColor(RGB(10, 20, 30));
    w.slider.SendMessage(WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(w.selector.GetCurrentColor(), RGB(11, 20, 30));
    w.slider.SendMessage(WM_KEYDOWN, VK_PRIOR, 0);
    EXPECT_EQ(w.selector.GetCurrentColor(), RGB(21, 20, 30));
    w.slider.SendMessage(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(w.selector.GetCurrentColor(), RGB(255, 20, 30));
    w.slider.SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(w.selector.GetCurrentColor(), RGB(0, 20, 30));
    // The gradient runs the bar channel at the field's other two.
    const auto& g = w.slider.GetGradient();
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(g.front(), RGB(0, 20, 30));
    EXPECT_EQ(g.back(), RGB(255, 20, 30));
}

// In mode H the field's top right is the bar's hue at full saturation and
// value, and the bar's top is the hue 359.9.
TEST(ColorPickerField, HueModeDrawsItsCornersAndBar) {
    Linked w;
    w.SetMode(3);
    w.selector.SetColor(RGB(0, 0, 255));
    const QImage field = Grab(w.selector);
    const QImage bar = Grab(w.slider);
    EXPECT_EQ(field.pixelColor(258, 3), QColor(0, 0, 255));
    EXPECT_EQ(field.pixelColor(3, 258), QColor(0, 0, 0));      // V 0
    EXPECT_EQ(field.pixelColor(3, 3), QColor(255, 255, 255));  // S 0, V 1
    const RECT g = w.slider.GetGradientRect();
    const QColor top = bar.pixelColor((g.left + g.right) / 2, g.top);
    EXPECT_GE(top.red(), 250);
    EXPECT_LE(top.green(), 8);
    EXPECT_LE(top.blue(), 8);
    EXPECT_EQ(w.slider.GetMarkerY(), g.top + (3599 - 2400) * (g.bottom - g.top) / 3599);
}

namespace {

INT_PTR RunPicker(COLORREF initial, std::function<void(CDlgColorPicker&)> step,
                  COLORREF* chosen = nullptr) {
    UseResourceFrames();
    auto waiting = WhenShown<CDlgColorPicker>([step](CDlgColorPicker& d) { step(d); });
    CDlgColorPicker dialog(initial);
    const INT_PTR result = dialog.DoModal();
    *waiting = false;
    if (chosen)
        *chosen = dialog.GetColor();
    return result;
}

std::string Field(CDlgColorPicker& d, UINT id) {
    return d.GetField(id).GetText();
}

}  // namespace

TEST(ColorPickerDialog, OpensOnBlackWithEveryFieldZero) {
    bool ran = false;
    RunPicker(RGB(0, 0, 0), [&](CDlgColorPicker& d) {
        ran = true;
        for (UINT id : {CDlgColorPicker::kSId, CDlgColorPicker::kVId, CDlgColorPicker::kRId,
                        CDlgColorPicker::kGId, CDlgColorPicker::kBId})
            EXPECT_EQ(Field(d, id), "0") << id;
        EXPECT_EQ(d.GetField(CDlgColorPicker::kHId).GetQText(),
                  QString("0") + QLocale().decimalPoint() + "00");
        EXPECT_EQ(Field(d, CDlgColorPicker::kHexId), "000000");
        EXPECT_EQ(d.GetModeButton(3).GetCheck(), BST_CHECKED);
        EXPECT_FALSE(d.GetWidget()->windowIcon().isNull());
        d.EndDialog(IDCANCEL);
    });
    EXPECT_TRUE(ran);
}

// Each group of fields sets the colour, and the other groups show it.
TEST(ColorPickerDialog, FieldsSetTheColourAndShowIt) {
    COLORREF chosen = 0;
    const INT_PTR result = RunPicker(
        RGB(0, 0, 0),
        [](CDlgColorPicker& d) {
            // Two digits typed over all of it are the blue pair, padded on the left.
            d.GetWidget()->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(d.GetWidget()));
            d.GetHexField().SetFocus();
            d.GetHexField().SetSel(0, -1);
            QTest::keyClicks(d.GetHexField().GetLineEdit(), "ff");
            EXPECT_EQ(Field(d, CDlgColorPicker::kHexId), "FF");
            EXPECT_EQ(d.GetWell().GetColor(), RGB(0, 0, 255));
            EXPECT_EQ(Field(d, CDlgColorPicker::kBId), "255");
            EXPECT_EQ(Field(d, CDlgColorPicker::kVId), "100");

            d.GetField(CDlgColorPicker::kRId).SetWindowText("300");  // limited to 255
            EXPECT_EQ(d.GetWell().GetColor(), RGB(255, 0, 255));
            EXPECT_EQ(Field(d, CDlgColorPicker::kHexId), "FF00FF");

            // An H above 359 counts as 359.
            d.GetField(CDlgColorPicker::kSId).SetWindowText("100");
            d.GetField(CDlgColorPicker::kVId).SetWindowText("100");
            d.GetField(CDlgColorPicker::kHId).SetWindowText("400");
            EXPECT_EQ(d.GetWell().GetColor(), ColorPickerHsvToColorRef(359, 1, 1));
            EXPECT_EQ(Field(d, CDlgColorPicker::kHexId), "FF0004");
            EXPECT_EQ(Field(d, CDlgColorPicker::kHId), "400");  // the typed text stays
            d.EndDialog(IDOK);
        },
        &chosen);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(chosen, ColorPickerHsvToColorRef(359, 1, 1));
}

TEST(ColorPickerDialog, SwitchingModesKeepsTheColour) {
    const COLORREF start = RGB(18, 52, 86);
    RunPicker(start, [start](CDlgColorPicker& d) {
        for (int mode : {0, 1, 2, 4, 5, 3, 0}) {
            Click(d.GetModeButton(mode));
            EXPECT_EQ(d.GetSelector().GetMode(), 0x80 | mode);
            EXPECT_EQ(d.GetSlider().GetMode(), 0x80 | mode);
            EXPECT_LE(ChannelDistance(d.GetWell().GetColor(), start), 1) << mode;
        }
        d.EndDialog(IDCANCEL);
    });
}
