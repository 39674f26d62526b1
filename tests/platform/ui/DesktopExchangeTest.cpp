// The clipboard and drag and drop on a real X display (Xvfb), with a second
// program (ui_peer) on the other side and xdotool moving the mouse.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/ui/DragDrop.h"
#include "tests/platform/ui/Exchange.h"

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
    return QTest::qWaitFor(done, ms);
}

// The peer program, its output read as it comes.
struct Peer {
    QProcess process;
    explicit Peer(const QStringList& args) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(PIXVANE_UI_PEER, args);
    }
    ~Peer() {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
    }
    std::string output;
    bool Said(const std::string& line) {
        output += process.readAllStandardOutput().toStdString();
        return output.find(line + "\n") != std::string::npos;
    }
    // Waits with the event loop running: the peer may be asking us for the
    // clipboard meanwhile.
    bool Finished() {
        if (!WaitFor([&] { return process.state() == QProcess::NotRunning; }))
            return false;
        output += process.readAllStandardOutput().toStdString();
        return process.exitStatus() == QProcess::NormalExit;
    }
};

bool PutOnClipboard(const exchange::Kind& kind) {
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    const bool put = SetClipboardData(kind.format, kind.make()) != nullptr;
    CloseClipboard();
    // The X server knows us as the owner before the peer asks it.
    QGuiApplication::sync();
    return put;
}

std::string Expected(const exchange::Kind& kind) {
    HGLOBAL block = kind.make();
    const std::string text = exchange::Describe(kind.format, block);
    GlobalFree(block);
    return text;
}

class DesktopExchange : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X display (tests/platform/ui/RunOnXvfb.cmake)";
    }

    // Presses at from, moves to to in steps, releases there, with keys held
    // from before the last steps; false when xdotool is missing.
    bool Drag(POINT from, POINT to, const char* keys = nullptr) {
        const QString tool = QStandardPaths::findExecutable("xdotool");
        if (tool.isEmpty())
            return false;
        const auto at = [](POINT p) {
            return QStringList{QString::number(p.x), QString::number(p.y)};
        };
        QStringList args =
            QStringList{"mousemove"} + at(from) + QStringList{"mousedown", "1", "sleep", "0.3"};
        for (int step = 1; step <= 6; ++step) {
            const POINT p{from.x + (to.x - from.x) * step / 6, from.y + (to.y - from.y) * step / 6};
            if (keys && step == 5)
                args += QStringList{"keydown", keys};
            args += QStringList{"mousemove"} + at(p) + QStringList{"sleep", "0.15"};
        }
        args += QStringList{"mousemove"} + at(POINT{to.x + 1, to.y}) +
                QStringList{"sleep", "0.3", "mouseup", "1"};
        if (keys)
            args += QStringList{"keyup", keys};
        m_xdotool = std::make_unique<QProcess>();
        m_xdotool->start(tool, args);
        return m_xdotool->waitForStarted();
    }

    bool DragEnded() {
        return WaitFor([&] { return m_xdotool->state() == QProcess::NotRunning; }) &&
               m_xdotool->exitCode() == 0;
    }

    static POINT Centre(CWnd& wnd) {
        const QPoint c = wnd.GetWidget()->mapToGlobal(wnd.GetWidget()->rect().center());
        return POINT{c.x(), c.y()};
    }

    static bool NeedsXdotool() {
        if (std::getenv("CI") && *std::getenv("CI"))
            ADD_FAILURE() << "xdotool not found; CI needs it (scripts/setup installs it)";
        return true;
    }

private:
    std::unique_ptr<QProcess> m_xdotool;
};

}  // namespace

TEST_F(DesktopExchange, TheClipboardCarriesEachKindBothWaysBetweenPrograms) {
    for (const exchange::Kind& kind : exchange::Kinds()) {
        SCOPED_TRACE(kind.name);
        const std::string expected = Expected(kind);

        // Ours to the peer: we serve the clipboard while the peer reads it.
        ASSERT_TRUE(PutOnClipboard(kind));
        {
            Peer get({"get", kind.name});
            ASSERT_TRUE(get.Finished());
            EXPECT_EQ(get.process.exitCode(), 0);
            EXPECT_EQ(get.output, expected);
        }

        // The peer's to us, with none of the other kinds on offer (but for
        // text: the desktop offers files as text too).
        QSignalSpy changes(QGuiApplication::clipboard(), &QClipboard::dataChanged);
        Peer put({"put", kind.name});
        ASSERT_TRUE(WaitFor([&] { return put.Said("ready"); }));
        // Our side learns of the new owner from the X server's event.
        ASSERT_TRUE(WaitFor([] { return !QGuiApplication::clipboard()->ownsClipboard(); }));
        // The clipboard went to the peer in one change of owner: had it gone
        // to no one first, a loaded program could miss that it lost it.
        QGuiApplication::sync();
        QCoreApplication::processEvents();
        EXPECT_EQ(changes.count(), 1);
        ASSERT_TRUE(OpenClipboard(nullptr));
        HANDLE block = GetClipboardData(kind.format);
        EXPECT_EQ(block ? exchange::Describe(kind.format, block) : "(none)", expected);
        for (const exchange::Kind& other : exchange::Kinds())
            if (other.format != kind.format && other.format != CF_UNICODETEXT) {
                EXPECT_FALSE(IsClipboardFormatAvailable(other.format)) << other.name;
            }
        CloseClipboard();
    }
}

namespace {

// Drags the album items (and their text) on a press.
class ItemSource : public CWnd {
public:
    DROPEFFECT result = DWORD(-1);

protected:
    void OnLButtonDown(UINT, POINT) override {
        COleDataSource source;
        source.CacheGlobalData(CLIPFORMAT(exchange::AlbumItems()), exchange::MakeAlbumItems());
        source.CacheGlobalData(CF_UNICODETEXT, exchange::MakeText());
        result = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
    }
};

// Moves the items unless Ctrl is held, as the album does.
class ItemTarget : public COleDropTarget {
public:
    std::string dropped;
    DWORD keys = 0;
    int drops = 0;

    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD key, POINT p) override {
        return OnDragOver(wnd, data, key, p);
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD key, POINT) override {
        keys = key;
        if (!data->IsDataAvailable(CLIPFORMAT(exchange::AlbumItems())))
            return DROPEFFECT_NONE;
        return key & MK_CONTROL ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, POINT) override {
        ++drops;
        HGLOBAL block = data->GetGlobalData(CLIPFORMAT(exchange::AlbumItems()));
        if (!block)
            return FALSE;
        dropped = exchange::Describe(exchange::AlbumItems(), block);
        GlobalFree(block);
        return TRUE;
    }
};

}  // namespace

TEST_F(DesktopExchange, ItemsDragBetweenTwoWindowsOfOursAsMoveOrWithCtrlAsCopy) {
    struct Case {
        const char* keys;
        DROPEFFECT effect;
    };
    for (const Case& c : {Case{nullptr, DROPEFFECT_MOVE}, Case{"ctrl", DROPEFFECT_COPY}}) {
        SCOPED_TRACE(c.keys ? c.keys : "no keys");
        ItemSource from;
        CWnd to;
        ASSERT_TRUE(from.CreateEx(0, "from", WS_VISIBLE, RECT{40, 40, 240, 190}, nullptr, 0));
        ASSERT_TRUE(to.CreateEx(0, "to", WS_VISIBLE, RECT{400, 40, 600, 190}, nullptr, 0));
        ItemTarget target;
        ASSERT_TRUE(target.Register(&to));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(from.GetWidget()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(to.GetWidget()));

        if (!Drag(Centre(from), Centre(to), c.keys) && NeedsXdotool())
            GTEST_SKIP() << "xdotool not found";
        ASSERT_TRUE(DragEnded());
        ASSERT_TRUE(WaitFor([&] { return from.result != DWORD(-1); }));
        EXPECT_EQ(target.drops, 1);
        EXPECT_EQ(target.dropped, Expected(*exchange::FindKind("album")));
        EXPECT_EQ(bool(target.keys & MK_CONTROL), c.keys != nullptr);
        EXPECT_EQ(from.result, c.effect);
    }
}

namespace {

class FileSink : public CWnd {
public:
    std::vector<std::string> files;
    POINT point{-1, -1};

protected:
    void OnDropFiles(HDROP drop) override {
        char path[1024];
        for (UINT i = 0, n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0); i < n; ++i) {
            DragQueryFile(drop, i, path, sizeof path);
            files.push_back(path);
        }
        DragQueryPoint(drop, &point);
        DragFinish(drop);
    }
};

}  // namespace

TEST_F(DesktopExchange, FilesDraggedFromAnotherProgramArriveAsDropFiles) {
    FileSink sink;
    ASSERT_TRUE(sink.CreateEx(0, "sink", WS_VISIBLE, RECT{400, 300, 600, 450}, nullptr, 0));
    sink.DragAcceptFiles();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sink.GetWidget()));
    Peer peer({"drag-files", "40", "300"});
    ASSERT_TRUE(WaitFor([&] { return peer.Said("ready"); }));

    if (!Drag(POINT{140, 375}, Centre(sink)) && NeedsXdotool())
        GTEST_SKIP() << "xdotool not found";
    ASSERT_TRUE(DragEnded());
    ASSERT_TRUE(WaitFor([&] { return !sink.files.empty(); }));
    EXPECT_EQ(sink.files, exchange::Files());
    // Where it was let go, in the sink's client coordinates.
    EXPECT_NEAR(sink.point.x, 100, 1);
    EXPECT_NEAR(sink.point.y, 74, 1);
    EXPECT_TRUE(WaitFor([&] { return peer.Said("effect 1"); }));  // a copy
}

namespace {

// Paints its left half red.
class HalfRed : public CWnd {
protected:
    void OnPaint() override {
        CPaintDC paint(this);
        RECT client;
        GetClientRect(&client);
        client.right /= 2;
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(paint, &client, red);
        DeleteObject(red);
    }
};

}  // namespace

// Also run with QT_SCALE_FACTOR=2 (the DesktopExchangeScaled test): grabbed
// before its first paint, when X has not sized its backing store yet.
TEST_F(DesktopExchange, AWindowNotPaintedYetIsGrabbedAtTheScreensRatio) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, "Owner", WS_POPUP, RECT{0, 0, 60, 60}, nullptr, 0));
    struct Case {
        const char* name;
        DWORD style;
        CWnd* owner;
    };
    for (const Case& c :
         {Case{"shown", WS_POPUP | WS_VISIBLE, nullptr}, Case{"owned, hidden", WS_POPUP, &owner}}) {
        SCOPED_TRACE(c.name);
        HalfRed wnd;
        ASSERT_TRUE(wnd.CreateEx(0, "Half", c.style, RECT{0, 0, 40, 20}, c.owner, 0));
        const QImage picture = wnd.GetWidget()->grab().toImage();
        const double s = wnd.GetWidget()->devicePixelRatioF();
        ASSERT_EQ(picture.size(), QSize(int(40 * s), int(20 * s)));
        EXPECT_EQ(picture.pixelColor(int(5 * s), int(10 * s)), QColor(255, 0, 0));
        EXPECT_NE(picture.pixelColor(int(35 * s), int(10 * s)), QColor(255, 0, 0));
    }
}
