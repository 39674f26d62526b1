// The disc-capacity gauge: its scale per disc type and DVD size, the
// painted ticks and labels of each scale, the hints that refresh it, a
// project larger than the disc, and the media copies the estimate counts.
#include "shell/BarSize.h"

#include <QTest>
#include <QWidget>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/model/Video.h"
#include "platform/ui/SysColor.h"
#include "services/AppContext.h"
#include "services/Settings.h"
#include "tests/support/TempDir.h"

namespace {

// Repacks Qt's ARGB pixel as a COLORREF, so tests can compare it directly with RGB() values,
// GetSysColor and the gauge's shades.
COLORREF PixelOf(const QImage& image, int x, int y) {
    const QRgb c = image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// Shared setup of every test here: a top window, the bar inside it and an empty project. The
// project is declared last and so destroyed first, which is why the destructor body must take down
// the windows and the context's pointer to it beforehand.
struct Gauge {
    CWnd top;
    CBarSize bar;
    CProject project;

    Gauge() {
        RegisterModelClasses();
        // Both settings are written before the bar exists, so that values left by an earlier test
        // cannot leak in. With SaveOrigPic at 0, estimates start without media copies.
        WriteSettingInt("DiscType", 2);
        WriteSettingInt("SaveOrigPic", 0);
        GetAppContext()->SetProject(&project);
        EXPECT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 1000, 60}, nullptr, 0));
        EXPECT_TRUE(bar.Create(RECT{0, 0, 1000, 40}, &top));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(top.GetWidget()));
    }
    // The child goes before its parent, and the context lets go of the project while that object
    // is still alive.
    ~Gauge() {
        bar.DestroyWindow();
        top.DestroyWindow();
        GetAppContext()->SetProject(nullptr);
    }
    int Maximum() {
        // Both ends start at -1, so a GetRange that filled in nothing fails the check for 0 below.
        int lower = -1, upper = -1;
        bar.GetGauge().GetRange(lower, upper);
        EXPECT_EQ(lower, 0);
        return upper;
    }
    // Acts as a user's pick. In Win32, SetCurSel sends no CBN_SELCHANGE, so the notification is
    // sent by hand after the selection is in place, with the control's ID in the low word and the
    // code in the high word.
    void Choose(CCtrlComboBox& list, int index) {
        list.SetCurSel(index);
        bar.SendMessage(WM_COMMAND, MAKEWPARAM(list.GetDlgCtrlID(), CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(list.GetSafeHwnd()));
    }
    // The gauge's rectangle in the bar.
    RECT GaugeRect() {
        RECT r{};
        // GetWindowRect answers in screen coordinates. They are turned into the bar's client
        // coordinates to match the pixels of Picture(), which grabs the bar's widget.
        bar.GetGauge().GetWindowRect(&r);
        bar.ScreenToClient(&r);
        return r;
    }
    QImage Picture() {
        // Pending painting is flushed first, so the grab shows the state after the last update.
        bar.UpdateWindow();
        return bar.GetWidget()->grab().toImage();
    }
    // One album of one slide that plays that long.
    CAlbum* AddAlbum(double seconds, const std::string& picture = "/pics/a.jpg") {
        // Each call makes a new group and uses its first album, so repeated calls keep adding
        // playing time to the project.
        CAlbum* album = project.NewGroup(nullptr)->GetAlbum(0);
        CSlide* slide = album->InsertPictureFile(picture, -1);
        slide->SetPictureTime(seconds);
        slide->SetTransitionTime(0);
        // SetTransition takes the duration by pointer, so zero needs a variable. With both
        // transitions at zero, the slide's own time is all that is asked for.
        const double none = 0;
        album->SetTransition(nullptr, &none);
        return album;
    }
};

// Whether the painted band holds ink other than white and the grey ticks
// in the label box centred at x.
bool LabelAt(const QImage& image, int x, int b) {
    // Searches 25 columns by 20 rows, from b + 5 to b + 24, and the first pixel that is not white
    // settles it. Starting at b + 5 keeps the search clear of the marks just under the gauge, so a
    // tick without a label does not count.
    for (int y = b + 5; y < b + 25; ++y)
        for (int dx = -12; dx <= 12; ++dx) {
            const COLORREF c = PixelOf(image, x + dx, y);
            if (c != RGB(255, 255, 255))
                return true;
        }
    return false;
}

}  // namespace

TEST(BarSize, ScaleFollowsTheDiscTypeAndTheDvdSize) {
    Gauge g;
    EXPECT_EQ(GetAppContext()->GetPanel(PANEL_BAR_SIZE), &g.bar);
    EXPECT_FALSE(GetAppContext()->IsPanelRouted(PANEL_BAR_SIZE));
    EXPECT_EQ(g.bar.GetDlgCtrlID(), 4183u);
    // DiscType is already 2 here, yet the range is the CD one: the bar takes its scale from the
    // setting at the first OnUpdate, not at creation.
    EXPECT_EQ(g.Maximum(), 405000);  // as created
    EXPECT_EQ(g.bar.GetDiscSizeList().GetCurSel(), 0);
    EXPECT_EQ(g.bar.GetDiscSizeList().GetCount(), 2);
    EXPECT_EQ(g.bar.GetMediaCopyList().GetCount(), 3);

    struct Case {
        const char* what;
        int discType;
        int dvdSize;  // the list's index, -1 untouched
        int maximum;
        bool dvd;
    };
    // The order matters, as all rows run on one bar. The fifth row leaves the list alone and
    // expects 4393050, because index 1 from the second row must survive the SVCD and VCD rows,
    // during which the list is disabled.
    const Case cases[] = {
        {"DVD", 2, -1, 2441600, true},
        {"dual-layer DVD", 2, 1, 4393050, true},
        {"SVCD", 1, -1, 405000, false},
        {"VCD", 0, -1, 405000, false},
        {"DVD keeps the dual-layer choice", 2, -1, 4393050, true},
        {"single-layer DVD", 2, 0, 2441600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettingInt("DiscType", c.discType);
        g.bar.OnUpdate(0x2107, nullptr);
        if (c.dvdSize >= 0)
            g.Choose(g.bar.GetDiscSizeList(), c.dvdSize);
        EXPECT_EQ(g.Maximum(), c.maximum);
        EXPECT_EQ(g.bar.IsDvdScale(), c.dvd);
        EXPECT_EQ(g.bar.GetDiscSizeList().IsWindowEnabled(), c.dvd);
    }
}

TEST(BarSize, PaintsTheTicksAndLabelsOfItsScale) {
    Gauge g;
    const RECT r = g.GaugeRect();
    const int l = r.left, w = r.right - r.left, b = r.bottom;
    EXPECT_EQ(l, 16);
    EXPECT_EQ(w, 1000 - 352);
    EXPECT_EQ(r.top, 4);
    EXPECT_EQ(b, 12);
    const COLORREF grey = RGB(0xAA, 0xAA, 0xAA), black = 0;
    // Multiplying before dividing keeps the integer positions exact to a pixel. With l = 16 and w
    // = 648, cd650 is 16 + 526 = 542 and dvd47 is 16 + 609 - 2 = 623, the left pixel of a mark two
    // pixels wide.
    const int cd650 = l + w * 650 / 800, dvd47 = l + w * 47 / 50 - 2;

    WriteSettingInt("DiscType", 2);
    g.bar.OnUpdate(0, nullptr);
    const QImage dvd = g.Picture();
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(PixelOf(dvd, l + w * i / 5 - 1, b + 2), grey) << i;
    EXPECT_EQ(PixelOf(dvd, dvd47, b + 3), black);
    EXPECT_EQ(PixelOf(dvd, dvd47 + 1, b + 3), black);
    EXPECT_EQ(PixelOf(dvd, dvd47 + 2, b + 3), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(dvd, dvd47, b + 4), RGB(255, 255, 255));    // 4 high
    EXPECT_EQ(PixelOf(dvd, l - 15, b + 10), RGB(255, 255, 255));  // the band
    EXPECT_TRUE(LabelAt(dvd, l, b));
    EXPECT_TRUE(LabelAt(dvd, dvd47 + 1, b));
    // The CD label must be absent on the DVD scale, and the reverse is checked after the switch,
    // so labels left over from the previous scale would show up.
    EXPECT_FALSE(LabelAt(dvd, cd650, b));
    EXPECT_FALSE(LabelAt(dvd, r.right, b));

    // From DVD to SVCD: the CD scale and its labels.
    WriteSettingInt("DiscType", 1);
    g.bar.OnUpdate(0x2107, nullptr);
    const QImage cd = g.Picture();
    // Grey ticks are checked only up to six eighths, since the 700 and 800 marks fall on the last
    // two: 648 * 700 / 800 and 648 * 7 / 8 are both 567. Those positions are black.
    for (int i = 0; i <= 6; ++i)
        EXPECT_EQ(PixelOf(cd, l + w * i / 8 - 1, b + 1), grey) << i;
    for (int k : {650, 700, 800})
        EXPECT_EQ(PixelOf(cd, l + w * k / 800 - 1, b + 1), black) << k;
    EXPECT_TRUE(LabelAt(cd, l, b));
    EXPECT_TRUE(LabelAt(cd, cd650, b));
    EXPECT_TRUE(LabelAt(cd, r.right, b));
    EXPECT_FALSE(LabelAt(cd, dvd47 + 1, b));

    // The dual-layer scale: nine ticks and the mark at 8.5.
    WriteSettingInt("DiscType", 2);
    // The DVD type has to be back before the choice, as the size list is disabled on the CD scale.
    g.bar.OnUpdate(0x2107, nullptr);
    g.Choose(g.bar.GetDiscSizeList(), 1);
    const QImage dual = g.Picture();
    for (int i = 0; i <= 9; ++i)
        EXPECT_EQ(PixelOf(dual, l + w * i / 9 - 1, b + 1), grey) << i;
    // 648 * 85 / 90 is 612, so the mark starts at x = 626 and its label is centred one pixel
    // further on.
    EXPECT_EQ(PixelOf(dual, l + w * 85 / 90 - 2, b + 1), black);
    EXPECT_TRUE(LabelAt(dual, l + w * 85 / 90 - 1, b));
}

TEST(BarSize, RefreshesOnTheProjectsHintsOnly) {
    Gauge g;
    WriteSettingInt("DiscType", 2);
    g.bar.OnUpdate(0, nullptr);
    EXPECT_EQ(g.bar.GetEstimate(), g.project.EstimateDiscSectors(0));
    struct Case {
        LPARAM hint;
        bool refreshes;
    };
    // Hint 0 is the plain update and must refresh as well. 0x2101, 0x2108, 0x2109 and 0x2000 must
    // leave the old estimate standing.
    const Case cases[] = {{0x2100, true},  {0x2101, false}, {0x2102, true},  {0x2103, true},
                          {0x2104, true},  {0x2105, true},  {0x2106, true},  {0x2107, true},
                          {0x2108, false}, {0x2109, false}, {0x2000, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        // The project grows behind the gauge's back; the hint shows it or not.
        const unsigned int before = g.bar.GetEstimate();
        g.AddAlbum(60);
        const unsigned int now = g.project.EstimateDiscSectors(0);
        // Without real growth, a refreshed bar and an untouched one would show the same number and
        // the case would prove nothing.
        ASSERT_GT(now, before);
        g.bar.OnUpdate(c.hint, nullptr);
        EXPECT_EQ(g.bar.GetEstimate(), c.refreshes ? now : before);
        EXPECT_EQ(g.bar.GetGauge().GetPos(), int(g.bar.GetEstimate()));
        if (!c.refreshes)
            g.bar.OnUpdate(0, nullptr);
    }
    // Without a project nothing is estimated.
    GetAppContext()->SetProject(nullptr);
    g.bar.OnUpdate(0, nullptr);
    EXPECT_EQ(g.bar.GetEstimate(), 0u);
}

TEST(BarSize, AProjectLargerThanTheDiscFillsTheBar) {
    Gauge g;
    WriteSettingInt("DiscType", 0);
    // 6000 seconds, enough to pass the 405000 of the CD scale but still below the 2441600 of a
    // single-layer DVD, which the second half of the test needs.
    g.AddAlbum(100 * 60);
    g.bar.OnUpdate(0x2102, nullptr);
    EXPECT_GT(g.bar.GetEstimate(), 405000u);
    // The position stops at the range's maximum while GetEstimate keeps the full figure, so the
    // overflow is not lost.
    EXPECT_EQ(g.bar.GetGauge().GetPos(), 405000);
    CCtrlProgMac& gauge = g.bar.GetGauge();
    gauge.UpdateWindow();
    // Grabs the gauge's own widget, so the coordinates below count from the gauge's corner and not
    // from the bar's.
    const QImage bar = gauge.GetWidget()->grab().toImage();
    // The bar's own right edge, inside the frame.
    EXPECT_EQ(PixelOf(bar, bar.width() - 2, 3), gauge.GetShade(CCtrlProgMac::kDark2));
    EXPECT_NE(PixelOf(bar, bar.width() - 8, 3), GetSysColor(COLOR_BTNFACE));

    // A DVD holds it: the bar shows the same estimate on the larger scale.
    WriteSettingInt("DiscType", 2);
    g.bar.OnUpdate(0x2107, nullptr);
    EXPECT_LT(g.bar.GetGauge().GetPos(), 2441600);
    EXPECT_EQ(unsigned(g.bar.GetGauge().GetPos()), g.bar.GetEstimate());
}

TEST(BarSize, MediaCopiesRaiseTheEstimateAndAreRemembered) {
    Gauge g;
    pixvane::test::TempDir dir;
    const std::string picture = (dir / "pic.jpg").string();
    const std::string clip = (dir / "clip.mpg").string();
    // A started sector counts as a whole one: 5000 bytes are more than 2 * 2048 = 4096, so they
    // take three. The clip below fills its two exactly and adds no third.
    pixvane::test::WriteFileBytes(picture, std::string(5000, 'x'));   // 3 sectors
    pixvane::test::WriteFileBytes(clip, std::string(2 * 2048, 'y'));  // 2 sectors
    CAlbum* album = g.AddAlbum(30, picture);
    CVideo video(clip.c_str());
    album->GetSlide(0)->InsertItem(&video, -1);

    WriteSettingInt("SaveOrigPic", 1);
    g.bar.OnUpdate(0, nullptr);
    EXPECT_EQ(g.bar.GetMediaCopyList().GetCurSel(), 1);  // the setting's choice
    // Passing 0 leaves the copies out, which gives the base that the bar's figures are measured
    // against.
    const unsigned int none = g.project.EstimateDiscSectors(0);
    EXPECT_EQ(g.bar.GetEstimate(), none + 3);

    // Choice 2 counts the clip on top of the picture, so the estimate rises by 3 + 2 = 5 sectors.
    // No OnUpdate follows: the list's notification alone must refresh the bar and store the
    // setting.
    g.Choose(g.bar.GetMediaCopyList(), 2);
    EXPECT_EQ(g.bar.GetEstimate(), none + 3 + 2);
    EXPECT_EQ(g.bar.GetGauge().GetPos(), int(none + 3 + 2));
    EXPECT_EQ(GetSettingInt("SaveOrigPic", -1), 2);

    g.Choose(g.bar.GetMediaCopyList(), 0);
    EXPECT_EQ(g.bar.GetEstimate(), none);
    EXPECT_EQ(GetSettingInt("SaveOrigPic", -1), 0);
}
