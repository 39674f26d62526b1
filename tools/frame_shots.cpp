// Writes PNGs of the program's main frame as it starts, and with its File
// and Help menus open, for a person to look at: run it under a display
// (Xvfb in the tests) with the folder to write into; --dark stands in a
// dark desktop theme. Exit code 1 when a picture cannot be written.

#include <stdlib.h>

#include <cstdio>
#include <functional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "core/model/ModelClasses.h"
#include "dialogs/DocumentDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/win/Window.h"
#include "services/Settings.h"
#include "services/Startup.h"
#include "shell/LumicastApp.h"
#include "shell/MainFrm.h"
#include "shell/MainFrmResources.h"
#include "tools/ShotTool.h"

namespace {

// The screen under the frame and whatever pop-up stands over it.
bool Save(CWnd& frame, const QString& folder, const char* name) {
    frame.UpdateWindow();
    PumpMessages(300);
    QWidget* widget = frame.GetWidget();
    QRect area = widget->frameGeometry();
    if (QWidget* popup = pixvane::ui::ActiveMenuPopup())
        area = area.united(popup->frameGeometry());
    QWindow* window = widget->windowHandle();
    const QImage shot = window && window->isExposed()
                            ? widget->screen()
                                  ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                  .toImage()
                            : widget->grab().toImage();
    const QString path = folder + "/" + name + ".png";
    const bool ok = !shot.isNull() && shot.save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toStdString().c_str());
    return ok;
}

// Alt and a menu's letter, as the user opens it.
void OpenMenu(CWnd& frame, Qt::Key key, const char* letter) {
    EndMenu();
    PumpMessages(100);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.GetWidget();
    QKeyEvent press(QEvent::KeyPress, key, Qt::AltModifier, QString::fromLatin1(letter));
    QKeyEvent release(QEvent::KeyRelease, key, Qt::AltModifier, QString::fromLatin1(letter));
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    PumpMessagesUntil([] { return pixvane::ui::ActiveMenuPopup() != nullptr; }, 2000);
}

}  // namespace

int main(int argc, char** argv) {
    const ShotProfile profile("frame-shots");
    if (!profile.Made())
        return 1;
    QApplication qt(argc, argv);
    QString folder;
    if (!TakeShotArguments("frame_shots", argc, argv, folder))
        return 2;
    // A frame of a known size where the user last left it; no update request.
    WriteSettingInt("CheckUpdate", 0);
    WriteSettingString("FrameMain", "1,40,60,640,1000,");

    RegisterModelClasses();
    InitStartupState();
    RegisterMainFrameResources();
    CLumicastApp app;
    InstallDocumentDialogs();
    char* args[] = {argv[0]};
    app.SetArguments(1, args);
    if (!app.InitInstance() || !app.GetMainFrame()) {
        std::fprintf(stderr, "frame_shots: the program did not start\n");
        return 1;
    }
    CMainFrame& frame = *app.GetMainFrame();
    PumpMessagesUntil([&] { return frame.GetWidget()->windowHandle()->isExposed(); }, 3000);
    bool ok = Save(frame, folder, "frame");
    OpenMenu(frame, Qt::Key_F, "f");
    ok &= pixvane::ui::ActiveMenuPopup() != nullptr && Save(frame, folder, "frame_file_menu");
    OpenMenu(frame, Qt::Key_H, "h");
    ok &= pixvane::ui::ActiveMenuPopup() != nullptr && Save(frame, folder, "frame_help_menu");
    EndMenu();
    frame.DestroyWindow();
    return ok ? 0 : 1;
}
