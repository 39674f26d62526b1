/*
 * Checks how system colours and stock fonts follow the desktop's palette and font, and how they go
 * back to fixed classic values. The fixture switches the classic scheme off; each test then
 * changes the application's palette or font through Qt and reads the result through the
 * Win32-style calls. Palette, font and scheme are shared by the whole process, so the fixture
 * saves and restores them around each test.
 */
#include "platform/ui/SysColor.h"

#include <cstring>
#include <vector>

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <gtest/gtest.h>

#include "platform/gdi/DeviceContext.h"
#include "platform/ui/Wnd.h"

namespace {

// Counts the broadcasts that reach this window and still passes them on to the base class.
class Counter : public CWnd {
public:
    int colourChanges = 0;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_SYSCOLORCHANGE)
            ++colourChanges;
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};

// Red goes in the lowest byte: (30, 31, 34) becomes 0x221F1E. Alpha is dropped.
COLORREF Ref(QColor c) {
    return RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
}

// Reads a font handle back as its description, so tests compare face, height and weight instead of
// handles.
LOGFONT Described(HGDIOBJ font) {
    LOGFONT f{};
    GetObject(font, sizeof f, &f);
    return f;
}

// The desktop's scheme for the test, the classic one again afterwards.
class DesktopScheme : public ::testing::Test {
protected:
    void SetUp() override {
        m_palette = QApplication::palette();
        m_font = QApplication::font();
        UseClassicSysColors(FALSE);
    }
    // Runs even when an assertion ended the test early, so a changed palette or font does not leak
    // into the next one.
    void TearDown() override {
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
        UseClassicSysColors(TRUE);
    }

private:
    QPalette m_palette;
    QFont m_font;
};

}  // namespace

TEST_F(DesktopScheme, ADarkPaletteBecomesTheSystemColours) {
    Counter top;
    ASSERT_TRUE(top.Create("top", WS_VISIBLE, RECT{0, 0, 60, 40}, nullptr, 0));
    Counter child;
    ASSERT_TRUE(child.Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, &top, 1));
    HBRUSH window = GetSysColorBrush(COLOR_WINDOW);

    QPalette dark;
    const QColor base(30, 31, 34), text(230, 230, 230), face(58, 61, 65), light(85, 89, 94),
        shadow(32, 33, 36), highlight(47, 101, 202), grey(122, 122, 122), tip(60, 63, 65);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::Button, face);
    dark.setColor(QPalette::Light, light);
    dark.setColor(QPalette::Dark, shadow);
    dark.setColor(QPalette::Highlight, highlight);
    // This must follow the plain Text line: setting a role without a group fills all groups, and
    // would overwrite the grey of the disabled one.
    dark.setColor(QPalette::Disabled, QPalette::Text, grey);
    dark.setColor(QPalette::ToolTipBase, tip);
    // No events are run after this, so the new colours and the messages to the windows must be in
    // place once the call returns.
    QApplication::setPalette(dark);

    const struct {
        int index;
        QColor colour;
    } expected[] = {
        {COLOR_WINDOW, base},
        {COLOR_WINDOWTEXT, text},
        {COLOR_BTNFACE, face},
        {COLOR_BTNTEXT, text},
        {COLOR_BTNHIGHLIGHT, light},
        {COLOR_BTNSHADOW, shadow},
        {COLOR_HIGHLIGHT, highlight},
        {COLOR_GRAYTEXT, grey},
        {COLOR_INFOBK, tip},
        // Frames and the dark shadow are ink, so marks drawn in them show.
        {COLOR_WINDOWFRAME, text},
        {COLOR_3DDKSHADOW, text},
    };
    for (const auto& e : expected) {
        // Names the colour index in a failure, since the same check runs for the whole table.
        SCOPED_TRACE(e.index);
        EXPECT_EQ(GetSysColor(e.index), Ref(e.colour));
    }
    // Every window hears of it once, though Qt tells every widget.
    EXPECT_EQ(top.colourChanges, 1);
    EXPECT_EQ(child.colourChanges, 1);
    // A brush taken before follows its colour, and stays.
    EXPECT_EQ(GetSysColorBrush(COLOR_WINDOW), window);
    EXPECT_EQ(window->colour(), Ref(base));
    // Deleting a system brush reports success but leaves it in place: the next request gives the
    // same handle.
    EXPECT_TRUE(DeleteObject(window));
    EXPECT_EQ(GetSysColorBrush(COLOR_WINDOW), window);

    // SetSysColors on top of the desktop's, until reset.
    const int faceIndex = COLOR_BTNFACE;
    const COLORREF mine = 0x102030;
    // Takes a count and two parallel arrays, here of one entry each. The value 0x102030 is red
    // 0x30, green 0x20, blue 0x10.
    SetSysColors(1, &faceIndex, &mine);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), mine);
    ResetSysColors();
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), Ref(face));

    // The classic scheme is a switch, and tells the windows too.
    const int before = top.colourChanges;
    UseClassicSysColors(TRUE);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), 0xC0C0C0u);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0xFFFFFFu);
    EXPECT_EQ(top.colourChanges, before + 1);
    // Leaving the classic scheme brings back the dark palette, which is still the application's.
    UseClassicSysColors(FALSE);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), Ref(base));
}

TEST_F(DesktopScheme, TheGuiFontsAreTheDesktopsFonts) {
    CWnd top;
    ASSERT_TRUE(top.Create("top", WS_VISIBLE, RECT{0, 0, 60, 40}, nullptr, 0));
    QFont serif("DejaVu Serif");
    serif.setPixelSize(18);
    serif.setBold(true);
    QApplication::setFont(serif);

    const LOGFONT gui = Described(GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_STREQ(gui.lfFaceName, "DejaVu Serif");
    // A negative height gives the character height without internal leading, so 18 pixels in Qt
    // become -18.
    EXPECT_EQ(gui.lfHeight, -18);
    EXPECT_EQ(gui.lfWeight, FW_BOLD);
    // Compares handles, not descriptions: a window with no font of its own must return the stock
    // object itself.
    EXPECT_EQ(top.GetFont(), GetStockObject(DEFAULT_GUI_FONT));  // a window's own default

    NONCLIENTMETRICS metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    EXPECT_STREQ(metrics.lfMessageFont.lfFaceName, "DejaVu Serif");
    EXPECT_EQ(metrics.lfMessageFont.lfHeight, -18);
    EXPECT_EQ(metrics.lfCaptionFont.lfWeight, FW_BOLD);
    // A structure size that is too small must be refused.
    metrics.cbSize = 12;
    EXPECT_FALSE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 12, &metrics, 0));

    UseClassicSysColors(TRUE);
    const LOGFONT classic = Described(GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_STREQ(classic.lfFaceName, "MS Shell Dlg");
    EXPECT_EQ(classic.lfHeight, -11);
    // The same structure is used again, so its size has to be put right after the refused call.
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    EXPECT_EQ(metrics.lfMenuFont.lfHeight, -11);
}
