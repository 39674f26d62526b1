// The main program: the application object over a Qt application.
#include <QApplication>
#include <QIcon>

#include <string>

#include "core/model/ModelClasses.h"
#include "dialogs/DocumentDialogs.h"
#include "services/Settings.h"
#include "services/Startup.h"
#include "shell/LumicastApp.h"
#include "shell/MainFrmResources.h"

int main(int argc, char** argv) {
    if (CLumicastApp::PrintInfo(argc, argv, stdout))
        return 0;
    QApplication qt(argc, argv);
    std::string folder;
    GetProgramFolder(folder);
    QIcon icon;
    for (int size : {16, 32, 48, 256})
        icon.addFile(
            QString::fromStdString(folder + "icons/" + std::to_string(size) + "/pixvane.png"));
    QApplication::setWindowIcon(QIcon::fromTheme("pixvane", icon));
    RegisterModelClasses();
    InitStartupState();
    RegisterMainFrameResources();
    CLumicastApp app;
    InstallDocumentDialogs();
    app.SetArguments(argc, argv);
    if (!app.InitInstance())
        return app.m_nExitCode;
    return app.Run();
}
