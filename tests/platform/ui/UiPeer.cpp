// The other program of the desktop exchange test, on the same X display:
//   ui_peer get <kind>         prints what the clipboard holds of that kind
//                              (exit 2 when it holds none)
//   ui_peer put <kind>         puts that kind on the clipboard, prints
//                              "ready", and serves it until its input ends
//   ui_peer drag-files <x> <y> shows a window at x, y, prints "ready"; a
//                              press in it drags the exchange's files, copy
//                              only, and prints the effect the drop had;
//                              it serves the drop until its input ends, as
//                              a program that goes on running does
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include "platform/ui/DragDrop.h"
#include "platform/ui/Wnd.h"
#include "tests/platform/ui/Exchange.h"

namespace {

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int ServeUntilInputEnds() {
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
    return QApplication::exec();
}

int Get(const exchange::Kind& kind) {
    if (!OpenClipboard(nullptr))
        return 3;
    HANDLE block = GetClipboardData(kind.format);
    const std::string text = block ? exchange::Describe(kind.format, block) : std::string();
    CloseClipboard();
    if (!block)
        return 2;
    std::fputs(text.c_str(), stdout);
    return 0;
}

int Put(const exchange::Kind& kind) {
    if (!OpenClipboard(nullptr))
        return 3;
    EmptyClipboard();
    const bool put = SetClipboardData(kind.format, kind.make()) != nullptr;
    CloseClipboard();
    if (!put)
        return 3;
    // Ownership reaches the X server before the other side is told to read.
    QGuiApplication::sync();
    Say("ready");
    return ServeUntilInputEnds();
}

// Drags the files on a press, then ends.
class FileSource : public CWnd {
protected:
    void OnLButtonDown(UINT, POINT) override {
        COleDataSource source;
        source.CacheGlobalData(CF_HDROP, exchange::MakeFiles());
        Say("effect " + std::to_string(source.DoDragDrop(DROPEFFECT_COPY)));
    }
};

int DragFiles(int x, int y) {
    FileSource window;
    if (!window.CreateEx(0, "Files", WS_VISIBLE, RECT{x, y, x + 200, y + 150}, nullptr, 0))
        return 3;
    QTimer::singleShot(0, [] { Say("ready"); });
    return ServeUntilInputEnds();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "drag-files" && argc == 4)
        return DragFiles(std::atoi(argv[2]), std::atoi(argv[3]));
    const exchange::Kind* kind = argc == 3 ? exchange::FindKind(argv[2]) : nullptr;
    if (kind && mode == "get")
        return Get(*kind);
    if (kind && mode == "put")
        return Put(*kind);
    std::fputs("usage: ui_peer get|put text|files|album, or ui_peer drag-files x y\n", stderr);
    return 1;
}
