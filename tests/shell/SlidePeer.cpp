// The other program of the slide clipboard test, on the same X display:
//   slide_peer copy    copies the shared slides, prints "ready" and serves
//                      the clipboard until its input ends
//   slide_peer paste   pastes into an empty album and prints its slides
//                      (exit 2 when nothing was pasted)
#include <cstdio>
#include <string>

#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include "core/model/ModelClasses.h"
#include "shell/SlideClipboard.h"
#include "tests/shell/SlidePeer.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    RegisterModelClasses();
    const std::string mode = argc == 2 ? argv[1] : "";
    CAlbum album;
    if (mode == "copy") {
        slidepeer::Fill(album);
        if (!pixvane::shell::CopyAlbumSlides(album, {0, 1}))
            return 3;
        QGuiApplication::sync();
        std::puts("ready");
        std::fflush(stdout);
        QSocketNotifier input(0, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        return QApplication::exec();
    }
    if (mode == "paste") {
        std::string error;
        const int added = pixvane::shell::PasteIntoAlbum(album, -1, &error);
        std::fputs(slidepeer::Describe(album).c_str(), stdout);
        if (!error.empty())
            std::fprintf(stderr, "%s\n", error.c_str());
        return added > 0 ? 0 : 2;
    }
    std::fputs("usage: slide_peer copy|paste\n", stderr);
    return 1;
}
