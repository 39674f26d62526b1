// Writes a PNG of the silenceable question (question and notice form) and of
// the missing-media search, for a person to look at: run it under a display
// (Xvfb in the tests) with the folder to write into; --dark stands in a
// dark desktop theme. Exit code 1 when a picture cannot be written. With
// --journey they wait for real keys instead and print what they answered
// (tools/dialog_journey_doc.sh presses them).

#include <cstdio>
#include <functional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>

#include "dialogs/DlgMissSearch.h"
#include "dialogs/DlgYesNo.h"
#include "platform/ui/Dialog.h"
#include "resources/RawResource.h"
#include "services/Settings.h"
#include "tools/DarkPalette.h"

namespace {

bool Save(CWnd& wnd, const QString& folder, const char* name) {
    wnd.UpdateWindow();
    QApplication::processEvents();
    QWidget* widget = wnd.GetWidget();
    QWindow* window = widget->window()->windowHandle();
    const QImage shot = window && window->isExposed()
                            ? widget->screen()->grabWindow(widget->winId()).toImage()
                            : widget->grab().toImage();
    const QString path = folder + "/" + name + ".png";
    const bool ok = shot.save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toStdString().c_str());
    return ok;
}

// Runs step once a visible top-level window of kind D stands and has been
// painted.
template <class D>
void WhenShown(std::function<void(D&)> step) {
    QTimer::singleShot(150, [step] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                if (D* dialog = dynamic_cast<D*>(CWnd::FromWidget(w))) {
                    step(*dialog);
                    return;
                }
        WhenShown<D>(step);
    });
}

MissingMediaMap SampleMissing() {
    MissingMediaMap missing;
    for (const char* path :
         {"/home/anna/Pictures/Rome/colosseum.jpg", "/home/anna/Pictures/Rome/forum.jpg",
          "/home/anna/Pictures/Rome/Evening/trevi.jpg", "/home/anna/Music/arrival.mp3",
          "/media/usb/clips/boat.mp4"}) {
        std::string key = path;
        for (char& c : key)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        missing[key] = MissingMedia{path, std::string()};
    }
    return missing;
}

// The question twice under one key, then the search, each answered by keys.
int Journey() {
    WriteSettingInt("JourneyQuestion", 1);
    for (int round = 1; round <= 2; ++round) {
        CDlgYesNo dialog(nullptr);
        const int answer =
            dialog.Ask("JourneyQuestion", "Open the old project anyway?", nullptr, nullptr, TRUE);
        std::printf("question %d: answer %d, setting %d\n", round, answer,
                    GetSettingInt("JourneyQuestion", 1));
        std::fflush(stdout);
    }
    MissingMediaMap missing = SampleMissing();
    CDlgMissSearch search(missing, nullptr);
    const INT_PTR result = search.DoModal();
    std::printf("search: result %d\n", static_cast<int>(result));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool dark = argc == 3 && std::string(argv[1]) == "--dark";
    const bool journey = argc == 2 && std::string(argv[1]) == "--journey";
    if (argc < 2 || (argc == 3 && !dark) || argc > 3) {
        std::fprintf(stderr, "usage: dialog_shots [--dark] <folder> | --journey\n");
        return 2;
    }
    if (dark)
        QApplication::setPalette(DarkPalette());
    SetDialogFrameSource([](UINT id, std::string& text) {
        return pixvane::res::LoadRawResource("DIALOG", id, text);
    });
    if (journey)
        return Journey();
    const QString folder = QString::fromLocal8Bit(argv[argc - 1]);
    QDir().mkpath(folder);
    bool ok = true;

    for (BOOL yesNo : {TRUE, FALSE}) {
        WhenShown<CDlgYesNo>([&ok, &folder, yesNo](CDlgYesNo& d) {
            ok &= Save(d, folder, yesNo ? "yes_no_question" : "yes_no_notice");
            d.EndDialog(IDCANCEL);
        });
        CDlgYesNo dialog(nullptr);
        dialog.Ask(nullptr,
                   yesNo ? "This project was saved by an older version of the program. Open it "
                           "anyway?"
                         : "The disc menu was changed to fit the new disc format.",
                   nullptr, nullptr, yesNo);
    }

    MissingMediaMap missing = SampleMissing();
    WhenShown<CDlgMissSearch>([&ok, &folder](CDlgMissSearch& d) {
        CTreeCtrl& tree = d.GetTree();
        // The Rome folder selected, as a user about to relink it.
        for (QTreeWidgetItemIterator it(tree.GetTree()); *it; ++it)
            if ((*it)->text(0) == "Rome")
                tree.SelectItem(reinterpret_cast<HTREEITEM>(*it));
        QApplication::processEvents();
        ok &= Save(d, folder, "missing_search");
        d.EndDialog(IDCANCEL);
    });
    CDlgMissSearch search(missing, nullptr);
    search.DoModal();
    return ok ? 0 : 1;
}
