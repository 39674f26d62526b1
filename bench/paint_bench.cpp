// Window painting: a 1920 x 1080 board of 300 thumbnail cells (a picture,
// a caption and a frame each) painted as the program's views paint, through
// CMemDC over the paint DC and BitBlt, against a plain QWidget painting the
// same picture with QPainter; and one owner-drawn push button repainted
// alone, against a QWidget child painting the same face.
//
// A repaint is an invalidation and a synchronous repaint of the window,
// Qt's flush to the screen included, for ours and for the reference alike.
// Rounds alternate between the two; every figure is the median of the
// rounds. Runs on the display it is given (offscreen without one).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include "bench/BenchUtil.h"
#include "controls/CtrlBtnMac.h"
#include "controls/MemDC.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/Wnd.h"

using bench::Median;
using bench::Ms;

namespace {

// 1920 / 20 = 96 and 1080 / 15 = 72 divide without remainder, so the cells tile the window
// exactly. Counts that leave a remainder would leave a strip at the right or bottom showing
// background only.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kColumns = 20, kRows = 15;  // 300 cells
constexpr int kCellW = kWidth / kColumns, kCellH = kHeight / kRows;
// The 300 cells share 12 pictures through cell % kThumbs, so each picture is drawn 25 times in a
// full repaint.
constexpr int kThumbW = 80, kThumbH = 48, kThumbs = 12;
// A round times a whole batch, 10 board or 200 button repaints, and divides by its size, which
// evens out timer noise on very short paints.
constexpr int kRounds = 15, kBoardPaints = 10, kButtonPaints = 200;
// A COLORREF keeps red in its low byte, but these are greys, so byte order makes no difference.
// QtBoard repeats the values as QColor triples; change both together or the two sides stop drawing
// the same picture.
constexpr COLORREF kBack = 0xF0F0F0, kFrame = 0x808080, kText = 0x202020;
const QRect kButton(8, 8, 96, 24);

// The thumbnails, as a thumbnail cache holds them: small pictures of their
// own, drawn 1:1.
QImage Thumbnail(int i) {
    // RGB32 lies in memory as 32-bit pixels, the layout Board copies row by row into its DIB
    // sections. The masks below wrap each channel: for i = 1 and x = 79, red is 277 & 0xFF = 21.
    QImage image(kThumbW, kThumbH, QImage::Format_RGB32);
    for (int y = 0; y < kThumbH; ++y)
        for (int x = 0; x < kThumbW; ++x)
            image.setPixel(
                x, y,
                qRgb((x * 3 + i * 40) & 0xFF, (y * 5 + i * 17) & 0xFF, (x + y + i * 60) & 0xFF));
    return image;
}

std::string Caption(int cell) {
    return "IMG_" + std::to_string(4000 + cell) + ".jpg";
}

// The division must come before the multiplication: cell 47 is column 7, row 2, so its corner is
// (672, 144).
QRect CellRect(int cell) {
    return QRect(cell % kColumns * kCellW, cell / kColumns * kCellH, kCellW, kCellH);
}

// Leaves 8 pixels at each side and 4 above, room for the one-pixel frame both boards draw outside
// the picture.
QRect ThumbRect(const QRect& cell) {
    return QRect(cell.left() + (kCellW - kThumbW) / 2, cell.top() + 4, kThumbW, kThumbH);
}

// Starts 54 pixels down and is 16 high, so it ends at 70 of the cell's 72 and never reaches the
// row below.
QRect CaptionRect(const QRect& cell) {
    return QRect(cell.left() + 2, cell.top() + 4 + kThumbH + 2, kCellW - 4, 16);
}

// Ours: the cells drawn on a CMemDC from memory DCs holding the thumbnails.
class Board : public CWnd {
public:
    Board() {
        LOGFONT lf{};
        // A negative height asks for the character height rather than the line height, matching
        // setPixelSize(12) in the reference.
        lf.lfHeight = -12;
        std::snprintf(lf.lfFaceName, LF_FACESIZE, "Arial");
        m_font = CreateFontIndirect(&lf);
        for (int i = 0; i < kThumbs; ++i) {
            const QImage picture = Thumbnail(i);
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = kThumbW;
            // A negative height makes the DIB top-down, so row 0 is the top line, as in the QImage
            // it is copied from.
            info.bmiHeader.biHeight = -kThumbH;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            void* bits = nullptr;
            HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
            for (int y = 0; y < kThumbH; ++y)
                std::memcpy(bitmap->row(y), picture.constScanLine(y), kThumbW * 4);
            HDC dc = CreateCompatibleDC(nullptr);
            // Each bitmap stays selected in its own DC for the board's lifetime, so painting a
            // cell needs a blit and no selection.
            SelectObject(dc, bitmap);
            m_thumbs.push_back({dc, bitmap});
        }
    }
    ~Board() override {
        for (auto [dc, bitmap] : m_thumbs) {
            // The DC goes first, because GDI does not delete a bitmap that is still selected into
            // one.
            DeleteDC(dc);
            DeleteObject(bitmap);
        }
        DeleteObject(m_font);
    }

protected:
    // Reports the background as erased; OnPaint fills the whole clip box itself, so an erase would
    // be painted twice.
    BOOL OnEraseBkgnd(HDC) override { return TRUE; }
    void OnPaint() override {
        CPaintDC paint(this);
        // Declared after the paint DC, so it is destroyed before it, while the DC it was built on
        // still exists.
        CMemDC dc(paint);
        const RECT& clip = dc.GetClipBox();
        const QRect due(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
        FillSolidRect(dc, clip, kBack);
        HGDIOBJ oldFont = SelectObject(dc, m_font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, kText);
        HBRUSH frame = CreateSolidBrush(kFrame);
        for (int cell = 0; cell < kColumns * kRows; ++cell) {
            const QRect r = CellRect(cell);
            if (!r.intersects(due))
                continue;
            const QRect thumb = ThumbRect(r);
            BitBlt(dc, thumb.left(), thumb.top(), kThumbW, kThumbH, m_thumbs[cell % kThumbs].first,
                   0, 0, SRCCOPY);
            // QRect::right() is the last column inside, while a RECT's right edge is exclusive,
            // hence + 2 for a line one pixel out. In cell 0 the picture spans x 8 to 87 and the
            // frame falls on 7 and 88.
            const RECT around{thumb.left() - 1, thumb.top() - 1, thumb.right() + 2,
                              thumb.bottom() + 2};
            FrameRect(dc, &around, frame);
            const QRect c = CaptionRect(r);
            RECT text{c.left(), c.top(), c.right() + 1, c.bottom() + 1};
            const std::string caption = Caption(cell);
            DrawText(dc, caption.c_str(), int(caption.size()), &text,
                     DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        }
        // FrameRect takes the brush as an argument, so it was never selected and can be deleted
        // before the DC goes. The old font is put back so that m_font is not left selected.
        DeleteObject(frame);
        SelectObject(dc, oldFont);
    }

private:
    HFONT m_font = nullptr;
    std::vector<std::pair<HDC, HBITMAP>> m_thumbs;
};

// The reference: the same picture with QPainter.
class QtBoard : public QWidget {
public:
    QtBoard() : m_font("Liberation Sans") {
        m_font.setPixelSize(12);
        for (int i = 0; i < kThumbs; ++i)
            m_thumbs.push_back(Thumbnail(i));
        // Qt then skips clearing the background, which obliges paintEvent to cover every pixel of
        // the due area; its first fill does so.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        const QRect due = e->rect();
        p.fillRect(due, QColor(0xF0, 0xF0, 0xF0));
        p.setFont(m_font);
        for (int cell = 0; cell < kColumns * kRows; ++cell) {
            const QRect r = CellRect(cell);
            if (!r.intersects(due))
                continue;
            const QRect thumb = ThumbRect(r);
            p.drawImage(thumb.topLeft(), m_thumbs[std::size_t(cell % kThumbs)]);
            p.setPen(QColor(0x80, 0x80, 0x80));
            // With a one-pixel pen drawRect reaches one pixel past the width, so adjusting only
            // left and top gives the same frame as Board's: x 7 and 88 in cell 0.
            p.drawRect(thumb.adjusted(-1, -1, 0, 0));
            p.setPen(QColor(0x20, 0x20, 0x20));
            const QFontMetrics fm(m_font);
            p.drawText(CaptionRect(r), Qt::AlignCenter,
                       fm.elidedText(QString::fromStdString(Caption(cell)), Qt::ElideRight,
                                     CaptionRect(r).width()));
        }
    }

private:
    QFont m_font;
    std::vector<QImage> m_thumbs;
};

// The reference button: the face of a raised push button, stroke by
// stroke, and its caption.
class QtButton : public QWidget {
public:
    explicit QtButton(QWidget* parent) : QWidget(parent), m_font("Liberation Sans") {
        m_font.setPixelSize(12);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    // The strokes run from the outside in: a black border, white along the left and top, then two
    // greys along the bottom and right. The fill comes first because the widget is marked opaque.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int w = width(), h = height();
        p.fillRect(rect(), QColor(0xC0, 0xC0, 0xC0));
        p.setPen(Qt::black);
        p.drawRect(0, 0, w - 1, h - 1);
        p.setPen(Qt::white);
        p.drawLine(2, h - 4, 2, 2);
        p.drawLine(2, 2, w - 4, 2);
        p.setPen(QColor(0xA0, 0xA0, 0xA0));
        p.drawLine(3, h - 3, w - 3, h - 3);
        p.drawLine(w - 3, h - 3, w - 3, 3);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawLine(2, h - 2, w - 2, h - 2);
        p.drawLine(w - 2, h - 2, w - 2, 2);
        p.setPen(Qt::black);
        p.setFont(m_font);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Preview"));
    }

private:
    QFont m_font;
};

}  // namespace

int main(int argc, char** argv) {
    // The platform must be chosen before QApplication is constructed. A platform set by the caller
    // is kept.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string profile = bench::PrivateProfile("paint_bench");
    QApplication app(argc, argv);

    Board board;
    // The button is declared after its parent board, so it is destroyed first; the reference pair
    // below follows the same order, which also keeps QtBoard from deleting a child that lives on
    // the stack.
    board.Create("board", WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, kWidth, kHeight}, nullptr, 0);
    CCtrlBtnMac button;
    button.Create("Preview", WS_CHILD | WS_VISIBLE,
                  RECT{kButton.left(), kButton.top(), kButton.right() + 1, kButton.bottom() + 1},
                  &board, 1);
    QtBoard reference;
    QtButton referenceButton(&reference);
    // The child exists before its parent is shown, so show() makes it visible too; one added later
    // would need its own show().
    referenceButton.setGeometry(kButton);
    // Placed just right of the board so that neither window covers the other.
    reference.setGeometry(kWidth, 0, kWidth, kHeight);
    reference.show();
    // Qt does not paint a window that is not exposed, so timing one would measure almost nothing.
    if (!QTest::qWaitForWindowExposed(board.GetWidget()) ||
        !QTest::qWaitForWindowExposed(&reference)) {
        std::fprintf(stderr, "paint_bench: the windows are not shown\n");
        return 1;
    }
    QTest::qWait(50);

    auto oursBoard = [&] {
        for (int i = 0; i < kBoardPaints; ++i) {
            // UpdateWindow paints only what is marked invalid, so each pass must invalidate first.
            // QWidget::repaint() needs no such step.
            board.Invalidate(FALSE);
            board.UpdateWindow();
        }
    };
    auto qtBoard = [&] {
        for (int i = 0; i < kBoardPaints; ++i)
            reference.repaint();
    };
    auto oursButton = [&] {
        for (int i = 0; i < kButtonPaints; ++i) {
            button.Invalidate(FALSE);
            button.UpdateWindow();
        }
    };
    auto qtButton = [&] {
        for (int i = 0; i < kButtonPaints; ++i)
            referenceButton.repaint();
    };
    // Warm up the caches (glyphs, fonts) of both.
    oursBoard();
    qtBoard();
    oursButton();
    qtButton();

    std::vector<double> ours, qt, oursB, qtB;
    for (int r = 0; r < kRounds; ++r) {
        // Even rounds run ours, then Qt; odd rounds the reverse. The Qt batch stays in the middle
        // and ours moves around it, so each list gains one figure per round.
        const bool oursFirst = r % 2 == 0;
        if (oursFirst)
            ours.push_back(Ms(oursBoard) / kBoardPaints);
        qt.push_back(Ms(qtBoard) / kBoardPaints);
        if (!oursFirst)
            ours.push_back(Ms(oursBoard) / kBoardPaints);
        if (oursFirst)
            oursB.push_back(Ms(oursButton) / kButtonPaints);
        qtB.push_back(Ms(qtButton) / kButtonPaints);
        if (!oursFirst)
            oursB.push_back(Ms(oursButton) / kButtonPaints);
        // Handles queued events between rounds, outside the timed batches.
        QCoreApplication::processEvents();
    }
    const double boardMs = Median(ours), qtBoardMs = Median(qt);
    const double buttonMs = Median(oursB), qtButtonMs = Median(qtB);

    std::printf("platform %s, device pixel ratio %.2f, %dx%d board of %d cells\n",
                qPrintable(QGuiApplication::platformName()), board.GetWidget()->devicePixelRatioF(),
                kWidth, kHeight, kColumns * kRows);
    std::printf("%-28s %10s %10s %8s\n", "ms per repaint", "ours", "qwidget", "ratio");
    // The ratio is Qt's time over ours, so above 1 means ours is faster: 4 ms against Qt's 5 gives
    // 1.25. The 0.8 target below lets ours take up to 1.25 times as long.
    std::printf("%-28s %10.3f %10.3f %8.2f\n", "board, all of it", boardMs, qtBoardMs,
                qtBoardMs / boardMs);
    std::printf("%-28s %10.3f %10.3f %8.2f\n", "one push button", buttonMs, qtButtonMs,
                qtButtonMs / buttonMs);
    // Targets are printed, not enforced; a missed one still exits with 0.
    std::printf("goal board_repaint_ms: %.3f (target <= 8)\n", boardMs);
    std::printf("goal button_repaint_ms: %.3f (target <= 0.5)\n", buttonMs);
    std::printf("goal board_vs_qwidget: %.2f (target >= 0.8)\n", qtBoardMs / boardMs);
    // An empty path means no profile folder was made, which does not stop the run. Removal errors
    // go into ec instead of being thrown.
    if (!profile.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(profile, ec);
    }
    return 0;
}
