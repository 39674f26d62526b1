// The owner-drawn faces repaint in the desktop's colours when they change.
#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlLabel.h"
#include "tests/controls/ControlsTest.h"

namespace {

COLORREF Ref(QColor c) {
    return RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
}

}  // namespace

TEST(DesktopTheme, FacesRepaintInADarkThemesColours) {
    const QPalette before = QApplication::palette();
    UseClassicSysColors(FALSE);
    TestParent parent;
    LOGFONT lf{};
    lf.lfHeight = -14;
    lf.lfWeight = FW_BOLD;
    lf.lfQuality = NONANTIALIASED_QUALITY;  // whole pixels in the text colour
    HFONT font = CreateFontIndirect(&lf);
    CCtrlBtnMac push;
    push.Create("Push", WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 40}, &parent, 1);
    push.SetFont(font);
    CCtrlCheckBoxMac box;  // no caption: only the mark is ink
    box.Create("", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, RECT{10, 50, 40, 70}, &parent, 2);
    box.SetCheck(1);
    CCtrlLabel label;
    label.Create("Label", WS_CHILD | WS_VISIBLE, RECT{10, 80, 110, 100}, &parent, 3);
    label.SetTextFont(font);

    QPalette dark = before;
    const QColor face(58, 61, 65), text(230, 230, 230), base(30, 31, 34);
    dark.setColor(QPalette::Button, face);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    QApplication::setPalette(dark);

    const QImage shot = Grab(parent);
    const RECT pushBox{10, 10, 110, 40}, glyphBox{10, 50, 40, 70}, labelBox{10, 80, 110, 100};
    EXPECT_EQ(PixelOf(shot, 18, 32), Ref(face));  // inside the bevel
    // Captions without a colour of their own read on the dark face.
    EXPECT_GT(CountPixels(shot, pushBox, Ref(text)), 20);
    // The check mark is drawn in the dark shadow, ink on a dark desktop.
    EXPECT_GT(CountPixels(shot, glyphBox, Ref(text)), 10);
    // Around it the parent's DC colour: a new DC's white is the window
    // colour, dark here, so the box shows no light rectangle.
    EXPECT_EQ(PixelOf(shot, 38, 60), Ref(base));
    // The label's face and its default text colour follow.
    EXPECT_EQ(PixelOf(shot, 108, 98), Ref(face));
    EXPECT_GT(CountPixels(shot, labelBox, Ref(text)), 20);

    QApplication::setPalette(before);
    UseClassicSysColors(TRUE);
    const QImage classic = Grab(parent);
    EXPECT_EQ(PixelOf(classic, 18, 32), 0xC0C0C0u);
    EXPECT_EQ(PixelOf(classic, 38, 60), 0xFFFFFFu);
    EXPECT_GT(CountPixels(classic, pushBox, 0x000000), 20);
    EXPECT_EQ(CountPixels(classic, labelBox, Ref(text)), 0);
    DeleteObject(font);
}
