// Painting at the screen's device pixel ratio, run once per ratio (1, 1.5
// and 2, given as QT_SCALE_FACTOR): what WM_PAINT and window DCs leave on
// screen, read back in device pixels and mapped to the logical pixels the
// drawing code gave.

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QBackingStore>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/CtrlBtnMac.h"
#include "controls/MemDC.h"
#include "tests/controls/ControlsTest.h"

std::unique_ptr<QCoreApplication> MakeTestApplication(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    return std::make_unique<QApplication>(argc, argv);
}

namespace {

constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

double Ratio(CWnd& wnd) {
    return wnd.GetWidget()->devicePixelRatioF();
}

// GDI's rounding of a logical edge to device pixels, and back: the logical
// pixel whose device pixels include X.
int Device(int x, double s) {
    return int(std::floor(x * s + 0.5));
}
int Logical(int X, double s) {
    int x = int(X / s);
    while (Device(x, s) > X)
        --x;
    while (Device(x + 1, s) <= X)
        ++x;
    return x;
}

// The window's pixels as they are on screen (the backing store Qt shows),
// in device pixels, after the paints due.
QImage Shown(CWnd& wnd) {
    wnd.UpdateWindow();
    // Qt asks for its paints on a timer (at once, with no idle time).
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QWidget* widget = wnd.GetWidget();
    QWidget* top = widget->window();
    QBackingStore* store = top->backingStore();
    const double s = Ratio(wnd);
    const QPoint at = widget->mapTo(top, QPoint(0, 0));
    QImage image;
    store->beginPaint(QRegion());
    if (store->paintDevice()->devType() == QInternal::Image)
        image = static_cast<QImage*>(store->paintDevice())
                    ->copy(Device(at.x(), s), Device(at.y(), s), Device(widget->width(), s),
                           Device(widget->height(), s));
    store->endPaint();
    EXPECT_FALSE(image.isNull());
    return image;
}

// Fills its client area with one colour; records each paint's rectangle
// and clip box. Through CMemDC when buffered.
class Painted : public CWnd {
public:
    COLORREF colour = kRed;
    bool buffered = false;
    std::vector<RECT> paints, clips;
    std::function<void(HDC, const RECT&)> draw;

protected:
    BOOL OnEraseBkgnd(HDC) override { return TRUE; }
    void OnPaint() override {
        CPaintDC paint(this);
        paints.push_back(paint.m_ps.rcPaint);
        RECT box{};
        GetClipBox(paint, &box);
        clips.push_back(box);
        RECT client;
        GetClientRect(&client);
        auto fill = [&](HDC dc) {
            FillSolidRect(dc, client, colour);
            if (draw)
                draw(dc, client);
        };
        if (buffered) {
            CMemDC mem(paint);
            fill(mem);
        } else {
            fill(paint);
        }
    }
};

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Whole pixels in the text colour, so that blur would show as other colours.
struct WholePixelFont {
    HFONT font;
    WholePixelFont() {
        LOGFONT lf{};
        lf.lfHeight = -14;
        lf.lfWeight = FW_BOLD;
        lf.lfQuality = NONANTIALIASED_QUALITY;
        font = CreateFontIndirect(&lf);
    }
    ~WholePixelFont() { DeleteObject(font); }
};

// Keeps the state of its last face, so that the same face can be drawn
// elsewhere.
class Push : public CCtrlBtnMac {
public:
    UINT lastState = 0;
    void DrawItem(DRAWITEMSTRUCT* item) override {
        lastState = item->itemState;
        CCtrlBtnMac::DrawItem(item);
    }
};

}  // namespace

// An owner-drawn face drawn on screen, directly or through a memory DC,
// against the same face drawn on a 1x bitmap: at ratio 1 the same pixels;
// above it every logical pixel of the bevel is a solid block of device
// pixels, and the caption is drawn at device resolution in the text colour
// alone.
TEST(Paint, OwnerDrawnFacesAreSharpAtTheScreensRatio) {
    TestParent parent;
    WholePixelFont font;
    Push button;
    ASSERT_TRUE(button.Create("Wg", WS_CHILD | WS_VISIBLE, RECT{10, 10, 90, 34}, &parent, 7));
    button.SetFont(font.font);
    Painted buffered;
    buffered.buffered = true;
    buffered.draw = [&](HDC dc, const RECT& client) {
        DRAWITEMSTRUCT item{
            ODT_BUTTON, 7,      0, ODA_DRAWENTIRE, button.lastState, button.GetSafeHwnd(),
            dc,         client, 0};
        button.DrawItem(&item);
    };
    ASSERT_TRUE(buffered.Create("", WS_CHILD | WS_VISIBLE, RECT{10, 50, 90, 74}, &parent, 8));

    const double s = Ratio(parent);
    for (CWnd* wnd : {static_cast<CWnd*>(&button), static_cast<CWnd*>(&buffered)}) {
        const char* how = wnd == &button ? "direct" : "through CMemDC";
        const QImage shown = Shown(*wnd);
        // A grab draws the window anew, as it is on screen.
        EXPECT_EQ(wnd->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32),
                  shown.convertToFormat(QImage::Format_RGB32))
            << how << " at " << s;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 80, 24);
        SelectObject(dc, bitmap);
        DRAWITEMSTRUCT item{
            ODT_BUTTON,         7, 0, ODA_DRAWENTIRE, button.lastState, button.GetSafeHwnd(), dc,
            RECT{0, 0, 80, 24}, 0};
        button.DrawItem(&item);
        DeleteDC(dc);
        const QImage oneX = bitmap->memoryImage().copy();
        DeleteObject(bitmap);

        // The caption, descenders included, lies inside the bevel; what is
        // there besides the face is the text.
        const QRect inside(4, 4, 72, 16);
        const QRgb face = oneX.pixel(inside.topLeft()), text = 0xFF000000;
        int mismatches = 0;
        std::set<QRgb> insideColours;
        for (int Y = 0; Y < shown.height(); ++Y)
            for (int X = 0; X < shown.width(); ++X) {
                const QPoint p(Logical(X, s), Logical(Y, s));
                const QRgb got = shown.pixel(X, Y) | 0xFF000000;
                if (s == 1 || !inside.contains(p)) {
                    mismatches += got != (oneX.pixel(p) | 0xFF000000);
                } else
                    insideColours.insert(got);
            }
        EXPECT_EQ(mismatches, 0) << how << " at " << s;
        if (s == 1)
            continue;
        EXPECT_EQ(insideColours, (std::set<QRgb>{face | 0xFF000000, text})) << how << " at " << s;
        // The caption's edges fall inside the blocks of device pixels of
        // logical ones: it was not drawn at 1x and enlarged.
        int brokenBlocks = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QRgb first = shown.pixel(Device(x, s), Device(y, s));
                bool broken = false;
                for (int Y = Device(y, s); Y < Device(y + 1, s); ++Y)
                    for (int X = Device(x, s); X < Device(x + 1, s); ++X)
                        broken = broken || shown.pixel(X, Y) != first;
                brokenBlocks += broken;
            }
        EXPECT_GT(brokenBlocks, 0) << how << " at " << s;
    }
}

// Invalidated rectangles, less what was validated, are painted and nothing
// else: rcPaint is their bounds, the clip is them, and what lies beside
// them on screen keeps the previous paint, drawn directly or through
// CMemDC.
TEST(Paint, InvalidatedRectanglesRepaintOnlyThemselves) {
    struct Case {
        const char* what;
        std::vector<RECT> invalid, valid;
        bool whole;  // Invalidate() first
        RECT rcPaint;
    } cases[] = {
        {"one rectangle", {{10, 10, 31, 21}}, {}, false, {10, 10, 31, 21}},
        {"two apart", {{5, 5, 15, 15}, {41, 31, 60, 51}}, {}, false, {5, 5, 60, 51}},
        {"all but a validated band", {}, {{0, 0, 120, 41}}, true, {0, 41, 120, 80}},
        {"a hole validated", {{10, 10, 50, 50}}, {{20, 20, 30, 30}}, false, {10, 10, 50, 50}},
        {"everything validated", {{10, 10, 50, 50}}, {{0, 0, 120, 80}}, false, {0, 0, 0, 0}},
    };
    TestParent parent;
    for (const bool buffered : {false, true})
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (buffered ? " through CMemDC" : "");
            Painted wnd;
            wnd.buffered = buffered;
            ASSERT_TRUE(wnd.Create("", WS_CHILD | WS_VISIBLE, RECT{20, 20, 140, 100}, &parent, 1));
            Shown(wnd);
            ASSERT_FALSE(wnd.paints.empty()) << what;
            const double s = Ratio(wnd);
            wnd.paints.clear();
            wnd.clips.clear();
            wnd.colour = kBlue;
            QRegion due;
            if (c.whole) {
                wnd.Invalidate();
                due = QRect(0, 0, 120, 80);
            }
            for (const RECT& r : c.invalid) {
                wnd.InvalidateRect(&r);
                due += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
            }
            for (const RECT& r : c.valid) {
                wnd.ValidateRect(&r);
                due -= QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
            }
            RECT update{};
            EXPECT_EQ(wnd.GetUpdateRect(&update), !due.isEmpty()) << what;
            EXPECT_EQ(Text(update), Text(c.rcPaint)) << what;

            const QImage shown = Shown(wnd);
            if (due.isEmpty()) {
                EXPECT_TRUE(wnd.paints.empty()) << what;
            } else {
                ASSERT_EQ(wnd.paints.size(), 1u) << what;
                EXPECT_EQ(Text(wnd.paints[0]), Text(c.rcPaint)) << what;
                EXPECT_EQ(Text(wnd.clips[0]), Text(c.rcPaint)) << what;
            }
            int wrong = 0;
            for (int Y = 0; Y < shown.height(); ++Y)
                for (int X = 0; X < shown.width(); ++X) {
                    const bool painted = due.contains(QPoint(Logical(X, s), Logical(Y, s)));
                    wrong += PixelOf(shown, X, Y) != (painted ? kBlue : kRed);
                }
            EXPECT_EQ(wrong, 0) << what << " at " << s;
        }
}

// A window DC taken outside WM_PAINT (hover feedback, trackers) shows at
// once what it drew, inside its window only, and makes no window paint:
// inverted twice, the picture is as it was. Without WS_CLIPCHILDREN a
// parent's DC draws over its children.
TEST(Paint, WindowDcsShowOnlyWhatTheyDraw) {
    TestParent parent;
    Painted left, right;
    right.colour = kBlue;
    ASSERT_TRUE(left.Create("", WS_CHILD | WS_VISIBLE, RECT{20, 20, 100, 80}, &parent, 1));
    ASSERT_TRUE(right.Create("", WS_CHILD | WS_VISIBLE, RECT{110, 20, 190, 80}, &parent, 2));
    const QImage before = Shown(parent);
    left.paints.clear();
    right.paints.clear();
    const double s = Ratio(parent);

    HDC dc = left.GetDC();
    ASSERT_NE(dc, nullptr);
    FillSolidRect(dc, RECT{-10, 10, 200, 20}, kGreen);  // runs over both edges
    EXPECT_EQ(GetPixel(dc, 0, 15), kGreen);
    left.ReleaseDC(dc);
    QImage after = Shown(parent);
    int wrong = 0;
    for (int Y = 0; Y < after.height(); ++Y)
        for (int X = 0; X < after.width(); ++X) {
            const QPoint p(Logical(X, s), Logical(Y, s));
            const bool drawn = QRect(20, 30, 80, 10).contains(p);
            wrong +=
                drawn ? PixelOf(after, X, Y) != kGreen : after.pixel(X, Y) != before.pixel(X, Y);
        }
    EXPECT_EQ(wrong, 0) << "at " << s;
    EXPECT_TRUE(left.paints.empty());
    EXPECT_TRUE(right.paints.empty());

    // A tracker: drawn, then drawn again to take it away.
    const QImage drawnOnce = Shown(left);
    for (int pass = 0; pass < 2; ++pass) {
        dc = left.GetDC();
        PatBlt(dc, 30, 5, 20, 50, DSTINVERT);
        left.ReleaseDC(dc);
        const QImage now = Shown(left);
        EXPECT_EQ(PixelOf(now, Device(40, s), Device(40, s)), pass == 0 ? 0xFFFFFF ^ kRed : kRed)
            << pass;
        if (pass == 1) {
            EXPECT_EQ(now, drawnOnce);
        }
    }
    EXPECT_TRUE(left.paints.empty());

    // The parent's DC over the left child: clipped away with
    // WS_CLIPCHILDREN only.
    for (const bool clipChildren : {true, false}) {
        parent.ModifyStyle(clipChildren ? 0 : WS_CLIPCHILDREN, clipChildren ? WS_CLIPCHILDREN : 0);
        left.colour = kRed;
        left.Invalidate();
        const QImage red = Shown(left);
        dc = parent.GetDC();
        FillSolidRect(dc, RECT{0, 0, 60, 60}, kGreen);
        parent.ReleaseDC(dc);
        const QImage shown = Shown(left);
        const QPoint inside(Device(10, s), Device(10, s)), beyond(Device(50, s), Device(50, s));
        EXPECT_EQ(PixelOf(shown, inside.x(), inside.y()), clipChildren ? kRed : kGreen)
            << clipChildren;
        EXPECT_EQ(shown.pixel(beyond), red.pixel(beyond)) << clipChildren;
    }
}

// A window shown, for the first time or again, paints as it is then,
// whatever was asked of it while hidden (a label whose font changed before
// it showed): all of it is invalid once shown.
TEST(Paint, ExposurePaintsTheCurrentState) {
    TestParent parent;
    for (const bool child : {true, false}) {
        Painted wnd;
        ASSERT_TRUE(wnd.Create("", child ? WS_CHILD : 0, RECT{20, 20, 80, 60},
                               child ? &parent : nullptr, 1));
        for (const COLORREF now : {kBlue, kGreen}) {
            const std::string what = std::string(child ? "child" : "top-level") +
                                     (now == kBlue ? ", first shown" : ", shown again");
            wnd.ShowWindow(FALSE);
            wnd.paints.clear();
            wnd.Invalidate();
            wnd.UpdateWindow();  // not on screen: nothing to paint on
            wnd.ValidateRect(nullptr);
            wnd.colour = now;
            wnd.ShowWindow(TRUE);
            if (!child) {
                ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.GetWidget()));
            }
            const QImage shown = Shown(wnd);
            ASSERT_FALSE(wnd.paints.empty()) << what;
            EXPECT_EQ(PixelOf(shown, 1, 1), now) << what;
            EXPECT_EQ(PixelOf(shown, shown.width() - 1, shown.height() - 1), now) << what;
        }
    }
}

// Scrolling moves what is shown and paints only the part it uncovers:
// afterwards the screen is the content at its new position throughout.
TEST(Paint, ScrollingMovesThePixelsAndPaintsWhatItUncovers) {
    TestParent parent;
    Painted list;
    int offset = 0;
    auto stripe = [&](int row) { return RGB(row * 7 % 256, row * 13 % 256, 90); };
    list.draw = [&](HDC dc, const RECT& client) {
        for (int y = client.top; y < client.bottom; ++y)
            FillSolidRect(dc, RECT{client.left, y, client.right, y + 1}, stripe(y + offset));
    };
    ASSERT_TRUE(list.Create("", WS_CHILD | WS_VISIBLE, RECT{20, 20, 120, 100}, &parent, 1));
    Shown(list);
    const double s = Ratio(list);
    struct Step {
        int dy;
        RECT uncovered;
    } steps[] = {{-10, {0, 70, 100, 80}}, {25, {0, 0, 100, 25}}};
    for (const Step& step : steps) {
        list.paints.clear();
        offset -= step.dy;
        RECT updated{};
        EXPECT_EQ(
            list.ScrollWindowEx(0, step.dy, nullptr, nullptr, nullptr, &updated, SW_INVALIDATE),
            SIMPLEREGION);
        EXPECT_EQ(Text(updated), Text(step.uncovered));
        const QImage shown = Shown(list);
        ASSERT_EQ(list.paints.size(), 1u) << step.dy;
        // Pixels move by whole device pixels only; by a fraction of one, Qt
        // paints all of it anew.
        if (std::floor(step.dy * s) == step.dy * s) {
            EXPECT_EQ(Text(list.paints[0]), Text(step.uncovered));
        }
        int wrong = 0;
        for (int Y = 0; Y < shown.height(); ++Y)
            for (int X = 0; X < shown.width(); X += 7)
                wrong += PixelOf(shown, X, Y) != stripe(Logical(Y, s) + offset);
        EXPECT_EQ(wrong, 0) << step.dy << " at " << s;
    }
}
