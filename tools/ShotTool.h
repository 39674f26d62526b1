#pragma once

// The start the screenshot tools share: a profile of their own, so the
// pictures show a first start and the user's settings and caches are
// neither read nor changed; the arguments "[--dark] <folder>"; the dark
// palette; the program's dialog frames.

#include <stdlib.h>

#include <cstdio>
#include <string>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "platform/ui/Dialog.h"
#include "resources/RawResource.h"
#include "tools/DarkPalette.h"

// Made before the QApplication; removed with everything in it at the end.
class ShotProfile {
public:
    explicit ShotProfile(const char* tool) {
        std::string pattern = std::string("/tmp/") + tool + "-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "%s: no private profile folder\n", tool);
            return;
        }
        m_path = pattern;
        setenv("XDG_CONFIG_HOME", m_path.c_str(), 1);
        setenv("XDG_CACHE_HOME", m_path.c_str(), 1);
    }
    ~ShotProfile() {
        if (!m_path.empty())
            QDir(QString::fromStdString(m_path)).removeRecursively();
    }
    ShotProfile(const ShotProfile&) = delete;
    ShotProfile& operator=(const ShotProfile&) = delete;
    bool Made() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// After the QApplication: "[--dark] <folder>" takes the palette and makes the
// folder; false, with the usage said, for other arguments.
inline bool TakeShotArguments(const char* tool, int argc, char** argv, QString& folder) {
    const bool dark = argc == 3 && std::string(argv[1]) == "--dark";
    if (argc < 2 || (argc == 3 && !dark) || argc > 3) {
        std::fprintf(stderr, "usage: %s [--dark] <folder>\n", tool);
        return false;
    }
    if (dark)
        QApplication::setPalette(DarkPalette());
    SetDialogFrameSource([](UINT id, std::string& text) {
        return pixvane::res::LoadRawResource("DIALOG", id, text);
    });
    folder = QString::fromLocal8Bit(argv[argc - 1]);
    QDir().mkpath(folder);
    return true;
}

// A top-level window as the screen shows it, or its own painting while it
// is not on the screen.
inline QImage WindowPicture(QWidget* w) {
    if (w->windowHandle() && w->windowHandle()->isExposed())
        return w->screen()->grabWindow(w->winId()).toImage();
    return w->grab().toImage();
}

// The screen where the widget is, pop-ups over it included (a drop-down
// list or a tip is a window of its own), or its own painting while it is
// not on the screen.
inline QImage ScreenPicture(QWidget* w) {
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    if (w->windowHandle() && w->windowHandle()->isExposed())
        return w->screen()->grabWindow(0, at.x(), at.y(), w->width(), w->height()).toImage();
    return w->grab().toImage();
}
