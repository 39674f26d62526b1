// The frame window on Qt's offscreen platform: what it shows is read back
// from the widget's grab, what it reports from the messages its owner gets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstring>
#include <memory>
#include <vector>

#include "core/display/WndBmpBuffer.h"
#include "util/FrameSet.h"

namespace {

constexpr UINT kNotify = WM_USER + 77;

// 32-bit pixels in a row-padded block, bottom-up like the engine's frames
// or top-down; the picture is split into four coloured quarters.
struct Frame {
    Frame(int w, int h, bool bottomUp, DWORD colours[4]) : width(w), height(h) {
        stride = (w + 3) * 4;  // padding the display must step over
        pixels.assign(std::size_t(stride) * h, 0);
        view.Attach(pixels.data(), w, h, bottomUp ? -stride : stride);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const DWORD c = colours[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)];
                std::memcpy(view.GetRow(y) + 4 * x, &c, 4);
            }
    }
    int width, height, stride;
    std::vector<BYTE> pixels;
    ImageView view;
};

DWORD kQuarters[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};

// The colour of the widget's grab at (x, y), 0xRRGGBB.
DWORD Shown(QWidget* w, int x, int y) {
    return w->grab().toImage().pixel(x, y) & 0xFFFFFF;
}

// The colour on screen at the widget's (x, y), 0xRRGGBB. A grab paints the
// whole widget anew into a fresh picture, so what an earlier frame left where
// the last one does not reach can only be read from the screen.
DWORD OnScreen(QWidget* w, int x, int y) {
    QCoreApplication::processEvents();
    const QPoint at = w->mapToGlobal(QPoint(x, y));
    return w->screen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0) & 0xFFFFFF;
}

class Owner : public CWnd {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == kNotify) {
            codes.push_back(UINT(wParam));
            points.push_back(lParam);
            return 0;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    std::vector<UINT> codes;
    std::vector<LPARAM> points;
};

class DisplayTest : public ::testing::Test {
protected:
    DisplayTest() {
        owner.Create("owner", WS_VISIBLE, RECT{0, 0, 120, 100}, nullptr, 0);
        window.Create("frames", &owner, RECT{10, 10, 90, 70}, WS_CHILD | WS_VISIBLE, kNotify, 5);
    }
    QWidget* W() { return window.GetWidget(); }

    Owner owner;
    CWndBmpBuffer window;
};

TEST_F(DisplayTest, ShowsFramesTheRightWayUpAndBlackBeforeAny) {
    EXPECT_EQ(Shown(W(), 5, 5), 0x000000u);
    EXPECT_EQ(Shown(W(), 79, 59), 0x000000u);

    for (bool bottomUp : {true, false}) {
        SCOPED_TRACE(bottomUp);
        Frame frame(40, 30, bottomUp, kQuarters);
        window.ResetDisplay();
        window.DrawImage(&frame.view);
        EXPECT_EQ(window.GetDisplay().GetHeader().biWidth, 43);
        EXPECT_EQ(Shown(W(), 0, 0), 0xFF0000u);
        EXPECT_EQ(Shown(W(), 39, 0), 0x00FF00u);
        EXPECT_EQ(Shown(W(), 0, 29), 0x0000FFu);
        EXPECT_EQ(Shown(W(), 39, 29), 0xFFFF00u);
        EXPECT_EQ(Shown(W(), 19, 14), 0xFF0000u);
        EXPECT_EQ(Shown(W(), 20, 15), 0xFFFF00u);
    }
}

TEST_F(DisplayTest, PaintsTheFrontOfAFrameSetAndRepaintsItsLastFrame) {
    // Three engine images, one committed by a writer and swapped to the front.
    DWORD grey[4] = {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080};
    Frame a(40, 30, true, grey), b(40, 30, true, grey), c(40, 30, true, grey);
    CFrameSwap swap;
    FrameSet set;
    ImageView* views[3] = {&a.view, &b.view, &c.view};
    set.Create(&swap, views);
    set.ClearBack(0xFF20C040);
    set.Commit();
    set.SwapFront();
    window.DrawImage(set.GetFront());
    EXPECT_EQ(Shown(W(), 10, 10), 0x20C040u);

    // WM_PAINT draws the last frame's pixels again without a new one.
    set.GetFront()->Fill(0xFF102030);
    window.Invalidate();
    EXPECT_EQ(Shown(W(), 10, 10), 0x102030u);
    EXPECT_EQ(Shown(W(), 60, 50), 0x000000u);  // outside the frame stays black
}

TEST_F(DisplayTest, AFrameOfAnotherSizeBeginsItsOwnFormat) {
    Frame big(60, 40, true, kQuarters);
    window.DrawImage(&big.view);
    EXPECT_EQ(Shown(W(), 59, 39), 0xFFFF00u);
    EXPECT_EQ(OnScreen(W(), 59, 39), 0xFFFF00u);
    // Without ResetDisplay: the smaller frame is not read in the old format.
    DWORD cyan[4] = {0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF};
    Frame small(20, 10, true, cyan);
    window.DrawImage(&small.view);
    EXPECT_EQ(window.GetDisplay().GetHeader().biHeight, 10);
    EXPECT_EQ(Shown(W(), 0, 0), 0x00FFFFu);
    EXPECT_EQ(Shown(W(), 19, 9), 0x00FFFFu);
    EXPECT_EQ(OnScreen(W(), 59, 39), 0xFFFF00u);  // the old frame's pixels stay on screen
}

void Send(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
          Qt::KeyboardModifiers keys, QPoint at) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, keys);
    QApplication::sendEvent(w, &e);
}

TEST_F(DisplayTest, ReportsTheMouseCodesToItsOwner) {
    struct Case {
        QEvent::Type type;
        Qt::KeyboardModifiers keys;
        UINT code;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier,
                                shift = Qt::ShiftModifier, both = ctrl | shift;
    const Case cases[] = {
        {QEvent::MouseButtonPress, none, 0x101},
        {QEvent::MouseButtonPress, ctrl, 0x901},
        {QEvent::MouseButtonPress, shift, 0x1101},
        {QEvent::MouseButtonPress, both, 0x1901},
        {QEvent::MouseButtonRelease, none, 0x102},
        {QEvent::MouseButtonRelease, ctrl, 0x902},
        {QEvent::MouseButtonRelease, shift, 0x1102},
        {QEvent::MouseButtonRelease, both, 0x1902},
        {QEvent::MouseMove, none, 0x004},
        {QEvent::MouseMove, ctrl, 0x804},
        {QEvent::MouseMove, shift, 0x1004},
        {QEvent::MouseMove, both, 0x1804},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QPoint at(3 + n, 40 - n);
        const Qt::MouseButton button = c.type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held =
            c.type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        Send(W(), c.type, button, held, c.keys, at);
        if (c.type == QEvent::MouseButtonPress) {
            EXPECT_EQ(CWnd::GetCapture(), &window);
        }
        if (c.type == QEvent::MouseButtonRelease) {
            EXPECT_EQ(CWnd::GetCapture(), nullptr);
        }
        ++n;
        ASSERT_TRUE(PumpMessagesUntil([&] { return int(owner.codes.size()) == n; }, 2000));
        EXPECT_EQ(owner.codes.back(), c.code);
        EXPECT_EQ(LOWORD(owner.points.back()), at.x());
        EXPECT_EQ(HIWORD(owner.points.back()), at.y());
    }
}

TEST_F(DisplayTest, ReportsToTheOwnerWhenOneIsSetAndNotWithoutAMessageId) {
    Owner other;
    other.Create("other", 0, RECT{0, 0, 10, 10}, nullptr, 0);
    window.SetOwner(&other);
    Send(W(), QEvent::MouseMove, Qt::NoButton, Qt::NoButton, Qt::NoModifier, QPoint(1, 2));
    ASSERT_TRUE(PumpMessagesUntil([&] { return !other.codes.empty(); }, 2000));
    EXPECT_EQ(other.codes[0], 0x004u);

    CWndBmpBuffer silent;
    silent.Create("silent", &owner, RECT{0, 0, 20, 20}, WS_CHILD | WS_VISIBLE, 0, 6);
    Send(silent.GetWidget(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton,
         Qt::NoModifier, QPoint(4, 4));
    EXPECT_EQ(CWnd::GetCapture(), &silent);
    Send(silent.GetWidget(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton,
         Qt::NoModifier, QPoint(4, 4));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    PumpMessages(50);
    EXPECT_TRUE(owner.codes.empty());
}

TEST(FrameWindow, OutlivesItsParentsWidget) {
    auto parent = std::make_unique<CWnd>();
    parent->Create("parent", 0, RECT{0, 0, 40, 40}, nullptr, 0);
    CWndBmpBuffer child;
    child.Create("child", parent.get(), RECT{0, 0, 20, 20}, WS_CHILD, 0, 1);
    parent.reset();  // takes the child's widget with it
    EXPECT_EQ(child.GetWidget(), nullptr);
    EXPECT_EQ(child.GetDC(), nullptr);
    child.DrawImage(nullptr);
}

}  // namespace
