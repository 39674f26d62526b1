#pragma once

// What the dialog suites share: frames from the resource library, and a
// step run once a modal dialog of a kind stands on screen.

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Dialog.h"
#include "resources/RawResource.h"

inline void UseResourceFrames() {
    SetDialogFrameSource([](UINT id, std::string& text) {
        return pixvane::res::LoadRawResource("DIALOG", id, text);
    });
}

// Runs step on the first visible top-level window whose object is a D, as
// soon as there is one; gives up after a few seconds, or once the returned
// flag is cleared.
template <class D>
std::shared_ptr<bool> WhenShown(std::function<void(D&)> step,
                                std::shared_ptr<bool> live = std::make_shared<bool>(true),
                                int triesLeft = 500) {
    QTimer::singleShot(10, [step, live, triesLeft] {
        if (!*live)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                if (D* dialog = dynamic_cast<D*>(CWnd::FromWidget(w))) {
                    *live = false;
                    step(*dialog);
                    return;
                }
        if (triesLeft > 0)
            WhenShown<D>(step, live, triesLeft - 1);
    });
    return live;
}

inline void Click(CWnd& button) {
    QTest::mouseClick(button.GetWidget(), Qt::LeftButton, {}, QPoint(6, 6));
}

// A picture for a person to look at, when the run keeps them.
inline void KeepPicture(CWnd& window, const std::string& test, const std::string& name) {
    const char* keep = std::getenv("PIXVANE_TEST_KEEP");
    if (!keep || !*keep)
        return;
    const QString folder = QString::fromLocal8Bit(keep) + "/" + QString::fromStdString(test);
    QDir().mkpath(folder);
    window.GetWidget()->grab().save(folder + "/" + QString::fromStdString(name) + ".png");
}
