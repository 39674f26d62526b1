/*
 * Exercises a picture view, its cropping variant and the dialog that hosts the view, through real
 * windows and through bare objects that never get one. The window tests load generated red and
 * blue pictures, flush painting, then compare geometry and sampled pixels with values worked out
 * by hand. The arithmetic tests skip loading and give the crop view a fixed scaled size, so
 * rectangles can be checked to the pixel. Crop rectangles are measured from the picture's top-left
 * corner while mouse points are in client coordinates, so the picture's origin has to be added
 * when going from one to the other. Rebuilding for a new window size arrives through messages, and
 * tests that need it must pump them.
 */
#include "editors/CtrlPicView.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "editors/DlgPicView.h"
#include "platform/win/Window.h"
#include "tests/controls/ControlsTest.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/support/TempDir.h"

using pixvane::test::TempDir;

// The EXPECT_EQ checks on rectangles need this comparison, and the stream operator below makes a
// failure print the four edges. Both stand outside the anonymous namespace so that gtest's
// templates find them through the argument's type.
static bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
static std::ostream& operator<<(std::ostream& out, const RECT& r) {
    return out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

// Pictures: red on the left half, blue on the right; one that is no picture
// at all, and a PNG whose pixels are cut off after its header.
struct Pictures {
    // Has to stay the first member: the initialisers below run in declaration order and already
    // write into this directory.
    TempDir dir{"pxvn-picview"};
    std::string wide = Write("wide.png", 1000, 500);
    std::string tall = Write("tall.png", 500, 1000);
    std::string garbage = (dir / "notes.jpg").string();
    std::string cut = (dir / "cut.png").string();

    Pictures() {
        std::ofstream(garbage) << "no picture in here";
        // Random pixels hardly compress, so the PNG holds roughly 300 * 300 * 3 = 270,000 bytes of
        // pixel data. A third of that still contains the whole header, and the cut falls among the
        // pixels. The fixed seed gives the same noise in each run.
        QImage noise(300, 300, QImage::Format_RGB32);
        std::mt19937 random(7);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, random());
        const std::string whole = (dir / "noise.png").string();
        noise.save(QString::fromStdString(whole));
        const auto size = std::filesystem::file_size(whole);
        std::filesystem::copy_file(whole, cut);
        std::filesystem::resize_file(cut, size / 3);
    }
    std::string Write(const char* name, int w, int h) {
        QImage picture(w, h, QImage::Format_RGB32);
        QPainter p(&picture);
        p.fillRect(0, 0, w / 2, h, Qt::red);
        // The blue part takes the remainder, so an odd width would leave no unpainted column.
        p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
        // Painting has to be finished before the image is saved.
        p.end();
        const std::string path = (dir / name).string();
        picture.save(QString::fromStdString(path));
        return path;
    }
};

// The window's own drawing, read at logical coordinates whatever the ratio.
QColor At(CWnd& wnd, int x, int y) {
    // Carries out any pending paint first; otherwise the surface could still show the state before
    // the last change.
    wnd.UpdateWindow();
    const QImage face = wnd.Surface();
    RECT client{};
    wnd.GetClientRect(&client);
    const double ratio = double(face.width()) / client.right;
    // Adding half the ratio aims at the middle of the logical pixel. At ratio 2, x = 50 reads
    // device column 101; at ratio 1 it truncates 50.5 back to 50.
    return face.pixelColor(int(x * ratio + ratio / 2), int(y * ratio + ratio / 2));
}

// A 400 x 400 view inside a larger parent, shared by the tests of both view classes. The parent is
// declared first so that it is destroyed after its child.
template <class View>
struct ViewScene {
    TestParent parent{RECT{0, 0, 500, 500}};
    View view;
    explicit ViewScene(BOOL keepAspect = TRUE) {
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(view.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 400, 400}, &parent, 1,
                                "No picture", keepAspect));
    }
    QWidget* W() { return view.GetWidget(); }
};

}  // namespace

TEST(CtrlPicView, FitsThePictureIntoTheWindowCentred) {
    Pictures pics;
    struct Case {
        const std::string* path;
        BOOL keepAspect;
        SIZE size;
        POINT at;
    };
    // The aspect-keeping scale is the smaller of the two fits. For 1000 x 500 it is 400 / 1000 =
    // 0.4, giving 400 x 200, and the spare height is halved into an origin of (400 - 200) / 2 =
    // 100. Stretching fills the window and leaves the origin at zero.
    const Case cases[] = {
        {&pics.wide, TRUE, {400, 200}, {0, 100}},
        {&pics.wide, FALSE, {400, 400}, {0, 0}},
        {&pics.tall, TRUE, {200, 400}, {100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.path + (c.keepAspect ? " keeping the aspect" : " stretched"));
        ViewScene<CCtrlPicView> s(c.keepAspect);
        ASSERT_TRUE(s.view.SetPicture(c.path->c_str()));
        EXPECT_EQ(s.view.GetPath(), *c.path);
        EXPECT_EQ(s.view.GetScaledSize().cx, c.size.cx);
        EXPECT_EQ(s.view.GetScaledSize().cy, c.size.cy);
        EXPECT_EQ(s.view.GetPictureOrigin().x, c.at.x);
        EXPECT_EQ(s.view.GetPictureOrigin().y, c.at.y);
        const int midY = c.at.y + c.size.cy / 2;
        // A quarter and three quarters of the width lie well away from the seam, where scaling may
        // blend the colours. For the tall picture these are x = 150 and x = 250.
        EXPECT_EQ(At(s.view, c.at.x + c.size.cx / 4, midY), QColor(Qt::red));
        EXPECT_EQ(At(s.view, c.at.x + 3 * c.size.cx / 4, midY), QColor(Qt::blue));
        // A bar exists only where the origin is not zero; its middle is sampled, here y = 50 for
        // the wide picture.
        if (c.at.y > 0) {
            EXPECT_EQ(At(s.view, 200, c.at.y / 2), QColor(Qt::black));
        }
        if (c.at.x > 0) {
            EXPECT_EQ(At(s.view, c.at.x / 2, 200), QColor(Qt::black));
        }
    }
}

TEST(CtrlPicView, AFileThatCannotBeReadClearsThePath) {
    Pictures pics;
    struct Case {
        const char* name;
        const char* path;
        BOOL result;
    };
    // Kept in a named string because the table below stores only its character pointer.
    const std::string missing = (pics.dir / "gone.png").string();
    // An empty or null path counts as a request to clear and succeeds, while a file that does not
    // decode fails. The path ends up empty either way, so the return value alone tells the two
    // apart.
    const Case cases[] = {
        {"not a picture", pics.garbage.c_str(), FALSE},
        {"missing", missing.c_str(), FALSE},
        {"pixels cut off after the header", pics.cut.c_str(), FALSE},
        {"empty", "", TRUE},
        {"null", nullptr, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewScene<CCtrlPicView> s;
        // A good picture goes in first, so that the empty path afterwards proves a clearing and
        // not merely the initial state.
        ASSERT_TRUE(s.view.SetPicture(pics.wide.c_str()));
        EXPECT_EQ(s.view.SetPicture(c.path), c.result);
        EXPECT_EQ(s.view.GetPath(), "");
        // The text shows in place of the picture, white on black.
        s.view.UpdateWindow();
        const QImage face = s.view.Surface();
        bool text = false;
        // Walks the middle row, in device pixels, until one is brighter than half; exact letter
        // shapes depend on the font and are not compared.
        for (int x = 0; x < face.width() && !text; ++x)
            text = face.pixelColor(x, face.height() / 2).lightness() > 128;
        EXPECT_TRUE(text);
        EXPECT_EQ(At(s.view, 20, 20), QColor(Qt::black));
    }
}

TEST(CtrlPicView, RebuildsForANewSizeAfterItsFirstPaint) {
    Pictures pics;
    ViewScene<CCtrlPicView> s;
    ASSERT_TRUE(s.view.SetPicture(pics.wide.c_str()));
    EXPECT_EQ(s.view.GetBuiltSize().cx, 400);
    s.view.MoveWindow(0, 0, 200, 300);
    s.view.UpdateWindow();
    // The rebuild does not happen inside MoveWindow, so messages are pumped until the built width
    // changes or the wait runs out.
    ASSERT_TRUE(PumpMessagesUntil([&] { return s.view.GetBuiltSize().cx == 200; }, 3000));
    EXPECT_EQ(s.view.GetBuiltSize().cy, 300);
    // 1000 x 500 in a 200 x 300 window scales by 0.2 to 200 x 100, leaving (300 - 100) / 2 = 100
    // above it.
    EXPECT_EQ(s.view.GetScaledSize().cx, 200);
    EXPECT_EQ(s.view.GetScaledSize().cy, 100);
    EXPECT_EQ(s.view.GetPictureOrigin().y, 100);

    // Without a window the picture opens and waits for one.
    CCtrlPicView loose;
    EXPECT_TRUE(loose.SetPicture(pics.tall.c_str()));
    EXPECT_EQ(loose.GetBuiltSize().cx, 0);
}

// ---- the crop rectangle's arithmetic, on a 400 x 200 scaled picture

namespace {

// A crop view without a window, given a scaled size directly so that no file or paint is involved.
struct Crop {
    CCtrlPicViewCrop view;
    Crop() { view.SetScaledSizeForTest(400, 200); }
    // Turns edges into the form SetCropRect takes: the centre's offset from the picture's centre,
    // then the size, each as a fraction of the picture. (37, 11, 161, 97) has its centre at (99,
    // 54), hence -101 / 400 and -46 / 200, with sizes 124 / 400 and 86 / 200. The centre is an
    // integer division, so left + right and top + bottom should be even. A failed ASSERT leaves
    // this function but not the calling test.
    void Set(RECT r) {
        view.SetCropRect(((r.left + r.right) / 2 - 200) / 400.0,
                         ((r.top + r.bottom) / 2 - 100) / 200.0, (r.right - r.left) / 400.0,
                         (r.bottom - r.top) / 200.0);
        ASSERT_EQ(view.GetCropRect(), r);
    }
};

}  // namespace

TEST(CropArithmetic, FractionsGiveTheRectangleAndBack) {
    struct Case {
        double cx, cy, w, h;
        RECT rect;
    };
    // For the third row the centre is 200 - 40 = 160 by 100 + 20 = 120 and the size 132 x 66, so
    // the edges are 160 -/+ 66 and 120 -/+ 33.
    const Case cases[] = {
        {0, 0, 1, 1, {0, 0, 400, 200}},
        {0.25, -0.25, 0.5, 0.5, {200, 0, 400, 100}},
        {-0.1, 0.1, 0.33, 0.33, {94, 87, 226, 153}},
        {-0.375, -0.25, 0.25, 0.5, {0, 0, 100, 100}},
    };
    for (const Case& c : cases) {
        Crop crop;
        crop.view.SetCropRect(c.cx, c.cy, c.w, c.h);
        EXPECT_EQ(crop.view.GetCropRect(), c.rect);
        double f[4];
        crop.view.GetCropFractions(&f[0], &f[1], &f[2], &f[3]);
        EXPECT_NEAR(f[0], c.cx, 1e-9);
        EXPECT_NEAR(f[1], c.cy, 1e-9);
        EXPECT_NEAR(f[2], c.w, 1e-9);
        EXPECT_NEAR(f[3], c.h, 1e-9);
    }
    // Read and set again, as every rebuild of the picture does: a crop left
    // or above the centre stays where it is.
    Crop crop;
    crop.Set(RECT{37, 11, 161, 97});
    // Repeated because an error of one pixel per round trip would add up.
    for (int i = 0; i < 5; ++i) {
        double f[4];
        crop.view.GetCropFractions(&f[0], &f[1], &f[2], &f[3]);
        crop.view.SetCropRect(f[0], f[1], f[2], f[3]);
    }
    EXPECT_EQ(crop.view.GetCropRect(), (RECT{37, 11, 161, 97}));

    // Fractions given before any picture is shown are kept, not lost.
    CCtrlPicViewCrop early;
    early.SetCropRect(0.1, -0.2, 0.5, 0.4);
    double f[4];
    early.GetCropFractions(&f[0], &f[1], &f[2], &f[3]);
    // Compared exactly: with no scaled size there is no pixel rounding to allow for.
    EXPECT_EQ(f[0], 0.1);
    EXPECT_EQ(f[1], -0.2);
    EXPECT_EQ(f[2], 0.5);
    EXPECT_EQ(f[3], 0.4);
}

TEST(CropArithmetic, AnAspectRatioFitsTheRectangleAboutItsCentre) {
    struct Case {
        RECT before;
        double ratio;
        RECT after;
    };
    // The ratio is width over height, and the rectangle shrinks in one direction to meet it. For
    // 100 x 50 at ratio 3 the height becomes 33, and the top (50 - 33) / 2 is cut to 8, so the
    // bottom is 41. A ratio of 0 leaves the rectangle free.
    const Case cases[] = {
        {{0, 0, 100, 100}, 2, {0, 25, 100, 75}},   {{0, 0, 100, 100}, 0.5, {25, 0, 75, 100}},
        {{0, 0, 100, 50}, 3, {0, 8, 100, 41}},     {{10, 10, 110, 60}, 2, {10, 10, 110, 60}},
        {{10, 10, 110, 60}, 0, {10, 10, 110, 60}},
    };
    for (const Case& c : cases) {
        Crop crop;
        crop.Set(c.before);
        crop.view.SetAspectRatio(c.ratio);
        EXPECT_EQ(crop.view.GetCropRect(), c.after) << c.ratio;
    }
}

// Handles 1 to 4 run clockwise from the top-left corner, and the opposite corner stays fixed.
// Width and height stop at 10: moving the right edge from 200 by -95 would leave 5, so it stops at
// 110 and the applied movement is -90.
TEST(CropArithmetic, ResizingKeepsTheMinimumTheRatioAndThePicture) {
    struct Case {
        const char* name;
        int handle;
        double ratio;
        POINT delta;
        RECT after;
        POINT moved;
    };
    // From (100, 50, 200, 100) on the 400 x 200 picture.
    const Case cases[] = {
        {"bottom-right narrower than the minimum", 3, 0, {-95, 0}, {100, 50, 110, 100}, {-90, 0}},
        {"bottom-right past the right edge", 3, 0, {300, 0}, {100, 50, 400, 100}, {200, 0}},
        {"top-left past both edges", 1, 0, {-150, -80}, {0, 0, 200, 100}, {-100, -50}},
        {"top-left onto the opposite corner", 1, 0, {95, 45}, {190, 90, 200, 100}, {90, 40}},
        {"top-right narrower than the minimum", 2, 0, {-95, 0}, {100, 50, 110, 100}, {-90, 0}},
        {"bottom-left onto the opposite corner", 4, 0, {95, 10}, {190, 50, 200, 110}, {90, 10}},
        {"bottom-right with a ratio, the height follows",
         3,
         2,
         {20, 0},
         {100, 50, 220, 110},
         {20, 10}},
        {"bottom-right with a ratio past the edge",
         3,
         2,
         {300, 150},
         {100, 50, 400, 200},
         {200, 100}},
        {"top-left with a ratio past the edges", 1, 2, {-150, 0}, {0, 0, 200, 100}, {-100, -50}},
        {"no handle", 0, 0, {10, 10}, {100, 50, 200, 100}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Crop crop;
        crop.Set(RECT{100, 50, 200, 100});
        // The starting rectangle is already 2:1, so setting that ratio does not alter it before
        // the resize.
        crop.view.SetAspectRatio(c.ratio);
        // ResizeBy overwrites its argument with the movement really applied, so it gets a copy of
        // the constant table entry.
        POINT delta = c.delta;
        crop.view.ResizeBy(c.handle, delta);
        EXPECT_EQ(crop.view.GetCropRect(), c.after);
        EXPECT_EQ(delta.x, c.moved.x);
        EXPECT_EQ(delta.y, c.moved.y);
    }
}

TEST(CropArithmetic, MovingKeepsTheRectangleInsideThePicture) {
    struct Case {
        int dx, dy;
        RECT after;
    };
    // The size stays 100 x 50 and the position is clamped: moving right by 300 would put the left
    // edge at 400, but 400 - 100 = 300 is the limit.
    const Case cases[] = {
        {10, 10, {110, 60, 210, 110}},  {-150, 0, {0, 50, 100, 100}}, {300, 0, {300, 50, 400, 100}},
        {0, 200, {100, 150, 200, 200}}, {0, -60, {100, 0, 200, 50}},  {-500, -500, {0, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        Crop crop;
        crop.Set(RECT{100, 50, 200, 100});
        crop.view.MoveBy(c.dx, c.dy);
        EXPECT_EQ(crop.view.GetCropRect(), c.after) << c.dx << "," << c.dy;
    }
}

// ---- the crop view in a window

TEST(CtrlPicViewCrop, TheMouseMovesAndResizesTheRectangleUntilTheButtonOrTheCaptureGoes) {
    Pictures pics;
    ViewScene<CCtrlPicViewCrop> s;
    // Set before the picture: applied once it is shown.
    s.view.SetCropRect(0, 0, 0.5, 0.5);
    ASSERT_TRUE(s.view.SetPicture(pics.wide.c_str()));
    ASSERT_EQ(s.view.GetCropRect(), (RECT{100, 50, 300, 150}));  // client (100, 150, 300, 250)

    // 0 is inside, 1 to 4 are the corner handles and -1 is outside. The left edge belongs to the
    // rectangle and the right one does not: x = 100 hits, x = 300 misses.
    const std::pair<QPoint, int> hits[] = {
        {{200, 200}, 0}, {{101, 151}, 1}, {{298, 152}, 2},  {{299, 249}, 3},
        {{100, 249}, 4}, {{99, 200}, -1}, {{300, 200}, -1}, {{200, 50}, -1},
    };
    for (auto [p, hit] : hits)
        EXPECT_EQ(s.view.HitTest(POINT{p.x(), p.y()}), hit) << p.x() << "," << p.y();

    // Dragged inside: moved, pushed back at the left edge, and the release
    // far outside the window still ends it.
    QTest::mousePress(s.W(), Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(s.view.GetMouseState(), CCtrlPicViewCrop::kMoving);
    EXPECT_EQ(CWnd::GetCapture(), &s.view);
    QTest::mouseMove(s.W(), QPoint(150, 200));
    EXPECT_EQ(s.view.GetCropRect(), (RECT{50, 50, 250, 150}));
    QTest::mouseMove(s.W(), QPoint(-100, 200));
    EXPECT_EQ(s.view.GetCropRect(), (RECT{0, 50, 200, 150}));
    // The release applies its own last movement before ending the drag: down by 400 is clamped to
    // 100, the lowest top for a height of 100.
    QTest::mouseRelease(s.W(), Qt::LeftButton, {}, QPoint(-150, 600));
    EXPECT_EQ(s.view.GetCropRect(), (RECT{0, 100, 200, 200}));
    EXPECT_EQ(s.view.GetMouseState(), CCtrlPicViewCrop::kIdle);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    QTest::mouseMove(s.W(), QPoint(50, 250));
    EXPECT_EQ(s.view.GetCropRect(), (RECT{0, 100, 200, 200}));

    // The bottom-right handle: stopped at the minimum width, then another
    // window takes the mouse and the gesture is over.
    QTest::mousePress(s.W(), Qt::LeftButton, {}, QPoint(197, 297));
    EXPECT_EQ(s.view.GetMouseState(), CCtrlPicViewCrop::kResizing);
    QTest::mouseMove(s.W(), QPoint(-100, 297));
    EXPECT_EQ(s.view.GetCropRect(), (RECT{0, 100, 10, 200}));
    s.parent.SetCapture();
    EXPECT_EQ(s.view.GetMouseState(), CCtrlPicViewCrop::kIdle);
    CWnd::ReleaseCapture();
    // Had the gesture survived the loss of capture, this move would widen the rectangle again.
    QTest::mouseMove(s.W(), QPoint(300, 297));
    QTest::mouseRelease(s.W(), Qt::LeftButton, {}, QPoint(300, 297));
    EXPECT_EQ(s.view.GetCropRect(), (RECT{0, 100, 10, 200}));

    // A press beside the rectangle starts nothing.
    QTest::mousePress(s.W(), Qt::LeftButton, {}, QPoint(390, 110));
    EXPECT_EQ(s.view.GetMouseState(), CCtrlPicViewCrop::kIdle);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    QTest::mouseRelease(s.W(), Qt::LeftButton, {}, QPoint(390, 110));

    // Resized and not yet rebuilt, only the background shows: nothing to grab.
    s.view.SetCropRect(0, 0, 1, 1);
    s.view.MoveWindow(0, 0, 300, 300);
    // No messages are pumped before this press, so the view is still built for 400 x 400. The
    // point would lie inside the crop in the old and the new layout alike, so a refusal can come
    // only from the pending rebuild.
    QTest::mousePress(s.W(), Qt::LeftButton, {}, QPoint(100, 150));
    EXPECT_EQ(s.view.GetMouseState(), CCtrlPicViewCrop::kIdle);
    QTest::mouseRelease(s.W(), Qt::LeftButton, {}, QPoint(100, 150));
    ASSERT_TRUE(PumpMessagesUntil([&] { return s.view.GetBuiltSize().cx == 300; }, 3000));
    // The crop is carried over as fractions: the whole picture stays whole at the new 300 x 150.
    EXPECT_EQ(s.view.GetCropRect(), (RECT{0, 0, 300, 150}));
}

TEST(CtrlPicViewCrop, ShowsTheCropBrightAndTheRestLightenedFramedByInvertedLines) {
    Pictures pics;
    ViewScene<CCtrlPicViewCrop> s;
    ASSERT_TRUE(s.view.SetPicture(pics.wide.c_str()));
    s.view.SetCropRect(0, 0, 0.5, 0.5);                   // client (100, 150, 300, 250)
    // Each channel goes about 15% of the way to white: 0 becomes 38 and 255 stays.
    EXPECT_EQ(At(s.view, 50, 200), QColor(255, 38, 38));  // outside: lightened red
    EXPECT_EQ(At(s.view, 150, 200), QColor(255, 0, 0));   // inside: the picture
    EXPECT_EQ(At(s.view, 250, 200), QColor(0, 0, 255));
    EXPECT_EQ(At(s.view, 150, 150), QColor(0, 255, 255));  // the top edge, inverted red
    EXPECT_EQ(At(s.view, 104, 154), QColor(0, 255, 255));  // a handle square
    EXPECT_EQ(At(s.view, 200, 50), QColor(Qt::black));     // the background above

    // The whole picture selected shows it plain.
    s.view.SetCropRect(0, 0, 1, 1);
    EXPECT_EQ(At(s.view, 50, 200), QColor(255, 0, 0));
}

TEST(DlgPicView, ShowsTheFileInAResizableWindowTitledWithItsPath) {
    UseResourceFrames();
    Pictures pics;
    CDlgPicView dialog(nullptr);
    // Given before the dialog has a window; the checks below confirm it reaches the view once
    // shown.
    dialog.SetPicture(pics.wide.c_str());
    bool ran = false;
    // Registered before DoModal, which blocks until the callback calls EndDialog. The flag proves
    // the callback ran, since its checks would otherwise be skipped silently.
    WhenShown<CDlgPicView>([&](CDlgPicView& d) {
        ran = true;
        EXPECT_EQ(d.GetWindowText(), pics.wide);
        EXPECT_TRUE(d.GetStyle() & WS_THICKFRAME);
        EXPECT_TRUE(d.GetStyle() & WS_MAXIMIZEBOX);
        CCtrlPicView& view = d.GetView();
        EXPECT_EQ(view.GetDlgCtrlID(), CDlgPicView::kViewId);
        EXPECT_EQ(view.GetPath(), pics.wide);
        RECT client{}, inView{};
        d.GetClientRect(&client);
        view.GetClientRect(&inView);
        EXPECT_EQ(inView, client);
        EXPECT_GT(view.GetScaledSize().cx, 0);
        // The view must follow the new client area at once, as no messages are pumped before the
        // comparison.
        d.SetWindowPos(nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER);
        d.GetClientRect(&client);
        view.GetClientRect(&inView);
        EXPECT_EQ(inView, client);
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(ran);
}
