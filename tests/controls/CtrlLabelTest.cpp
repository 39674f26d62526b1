/*
 * Checks how a label paints and how it answers clicks. The paint tests grab the label into an
 * image and search it for an exact COLORREF, so the bounding box of one colour stands for the
 * place of the text or its shadow; the fixture's font is not antialiased, which leaves no blended
 * pixels to miss. The click test routes URL schemes to a catching object and compares what arrives
 * there, and it reads the result of notify mode from the parent.
 */
#include "controls/CtrlLabel.h"

#include <algorithm>
#include <vector>

#include <QDesktopServices>
#include <QObject>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "platform/gdi/Font.h"
#include "tests/controls/ControlsTest.h"

// Takes the addresses the desktop would open, so that no browser starts.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // QDesktopServices calls the handler by its slot name, so open has to be a slot of a Q_OBJECT
    // class. The scheme "c" is listed because QUrl reads the drive letter of "C:\setup.exe" as a
    // scheme.
    UrlCatcher() {
        for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "c"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // The handlers hold for the whole process, so the same list of schemes has to be taken back
    // before this object dies.
    ~UrlCatcher() override {
        for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "c"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

namespace {

struct Box {
    // The start values lie outside the images used here, so the first match replaces all four. A
    // right edge still at -1 means that no pixel matched.
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

// Where the image has exactly that colour.
Box Find(const QImage& image, COLORREF c) {
    Box b;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (PixelOf(image, x, y) == c) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

class Labels : public ::testing::Test {
protected:
    void SetUp() override {
        LOGFONT lf{};
        lf.lfHeight = -20;
        lf.lfWeight = FW_BOLD;
        lf.lfQuality = NONANTIALIASED_QUALITY;  // whole pixels in the text colour
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
        font = CreateFontIndirect(&lf);
    }
    // A label is a local of its test and is gone by now, so none still paints with the font
    // deleted here.
    void TearDown() override { DeleteObject(font); }
    HFONT font = nullptr;
    TestParent parent;
};

}  // namespace

TEST_F(Labels, GradientBandsStepFromTheFirstColourToTheSecond) {
    // Read as runs of one colour along a row: min(100, width) bands of equal
    // width (the last reaching the edge), each within two 1/256 steps of the
    // straight line from the first colour to the second.
    for (int width : {50, 200, 250}) {
        CCtrlLabel label;
        ASSERT_TRUE(label.Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, width, 10}, &parent, 1));
        label.SetBkColor(0x000000, 0xFF0000, TRUE);
        const QImage image = Grab(label);
        struct Run {
            int start, length;
            COLORREF colour;
        };
        // Neighbouring bands must differ in colour to count as separate runs: with 100 bands one
        // step is 2.55 of 255, with 50 it is 5.1.
        std::vector<Run> runs;
        for (int x = 0; x < width; ++x) {
            const COLORREF c = PixelOf(image, x, 5);
            if (runs.empty() || runs.back().colour != c)
                runs.push_back({x, 0, c});
            ++runs.back().length;
        }
        // Width 250 gives 100 bands of 2 pixels, the last starting at 198 and running 52 pixels to
        // the edge; width 50 gives 50 bands of 1.
        const int n = std::min(100, width), band = width / n;
        ASSERT_EQ(int(runs.size()), n) << width;
        for (int i = 0; i < n; ++i) {
            const Run& r = runs[i];
            EXPECT_EQ(r.start, i * band) << width << " band " << i;
            if (i < n - 1) {
                EXPECT_EQ(r.length, band) << width << " band " << i;
            }
            // A COLORREF keeps blue in its high byte, so 0xFF0000 is blue and the other two
            // channels stay 0.
            EXPECT_EQ(GetRValue(r.colour), 0);
            EXPECT_EQ(GetGValue(r.colour), 0);
            EXPECT_NEAR(GetBValue(r.colour), 255.0 * i / n, 2.0) << width << " band " << i;
        }
        EXPECT_EQ(runs.back().start + runs.back().length, width) << width;
    }
}

TEST_F(Labels, DisabledTextGoesHalfwayToWhiteAndTheShadowIsOffset) {
    CCtrlLabel label;
    ASSERT_TRUE(label.Create("Album", WS_CHILD | WS_VISIBLE, RECT{0, 0, 120, 30}, &parent, 1));
    label.SetTextFont(font);
    label.SetBkColor(0xFFFFFF).SetTextColor(0x000000);
    const Box text = Find(Grab(label), 0x000000);
    ASSERT_FALSE(text.empty());

    // The second argument picks the side: TRUE puts the shadow one pixel right and down, FALSE one
    // pixel to the left.
    label.SetTextShadow(TRUE, TRUE).SetShadowColor(0x0000FF);
    const QImage shadowed = Grab(label);
    const Box shadow = Find(shadowed, 0x0000FF);
    EXPECT_EQ(shadow.left, text.left + 1);
    EXPECT_EQ(shadow.top, text.top + 1);
    label.SetTextShadow(TRUE, FALSE);
    EXPECT_EQ(Find(Grab(label), 0x0000FF).left, text.left - 1);

    label.SetTextShadow(FALSE, FALSE);
    label.EnableWindow(FALSE);
    const QImage disabled = Grab(label);
    EXPECT_TRUE(Find(disabled, 0x000000).empty());
    EXPECT_EQ(Find(disabled, 0x7F7F7F).left, text.left);
}

TEST_F(Labels, FlashingTextDisappearsEveryOtherTick) {
    CCtrlLabel label;
    ASSERT_TRUE(label.Create("Now", WS_CHILD | WS_VISIBLE, RECT{0, 0, 80, 30}, &parent, 1));
    label.SetTextFont(font);
    label.SetBkColor(0xFFFFFF).SetTextColor(0x0000FF);
    // The first paint after flashing starts falls in the hidden phase; each WM_TIMER sent by hand
    // then flips it, so the test waits for no real timer.
    label.FlashText(TRUE);
    label.Invalidate();
    EXPECT_TRUE(Find(Grab(label), 0x0000FF).empty());
    label.SendMessage(WM_TIMER, 1, 0);
    EXPECT_FALSE(Find(Grab(label), 0x0000FF).empty());
    label.SendMessage(WM_TIMER, 1, 0);
    EXPECT_TRUE(Find(Grab(label), 0x0000FF).empty());
    // Flashing stops here in the hidden phase, and the text has to come back all the same.
    label.FlashText(FALSE);
    label.Invalidate();
    EXPECT_FALSE(Find(Grab(label), 0x0000FF).empty());
}

TEST_F(Labels, CentreImageCentresOneLineOnly) {
    CCtrlLabel one, two;
    // SS_CENTER is absent, yet both labels are expected to centre their text horizontally; the
    // second line changes the vertical placement.
    const DWORD style = WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE;
    ASSERT_TRUE(one.Create("Ab", style, RECT{0, 0, 100, 80}, &parent, 1));
    ASSERT_TRUE(two.Create("Ab\r\nAb", style, RECT{100, 0, 200, 80}, &parent, 2));
    for (CCtrlLabel* l : {&one, &two}) {
        l->SetTextFont(font);
        l->SetBkColor(0xFFFFFF).SetTextColor(0x000000);
    }
    const Box a = Find(Grab(one), 0x000000), b = Find(Grab(two), 0x000000);
    EXPECT_GT(a.top, 20);  // in the middle
    EXPECT_LT(b.top, 10);  // at the top
    EXPECT_NEAR((a.left + a.right) / 2, 50, 3);
    EXPECT_NEAR((b.left + b.right) / 2, 50, 3);
}

TEST_F(Labels, ClicksOpenOnlyExplicitWebAddresses) {
    UrlCatcher catcher;
    CCtrlLabel label;
    ASSERT_TRUE(
        label.Create("/usr/bin/xterm", WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 20}, &parent, 9));
    // A label is no launcher: not its text, not without link mode.
    QTest::mouseClick(label.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    label.SetLink(TRUE, FALSE);
    QTest::mouseClick(label.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    label.SetLinkUrl("");
    QTest::mouseClick(label.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    for (const char* refused : {"file:///bin/sh", "javascript:alert(1)", "C:\\setup.exe",
                                "mailto:", "https://", "album.pxv"}) {
        label.SetLinkUrl(refused);
        QTest::mouseClick(label.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    }
    EXPECT_TRUE(catcher.opened.isEmpty()) << catcher.opened.join(" ").toStdString();

    for (const char* link :
         {"https://example.org/help", "http://example.org/", "mailto:me@example.org"}) {
        label.SetLinkUrl(link);
        QTest::mouseClick(label.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    }
    EXPECT_EQ(catcher.opened, QStringList({"https://example.org/help", "http://example.org/",
                                           "mailto:me@example.org"}));
    EXPECT_EQ(label.GetWidget()->cursor().shape(), Qt::PointingHandCursor);

    // Notify mode tells the parent instead.
    label.SetLink(TRUE, TRUE);
    QTest::mouseClick(label.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    // The link address is still set, so the unchanged count of 3 shows that notifying replaces
    // opening.
    EXPECT_EQ(parent.notifyCodes, std::vector<UINT>{LABEL_CLICKED});
    EXPECT_EQ(catcher.opened.size(), 3);
}

#include "CtrlLabelTest.moc"
