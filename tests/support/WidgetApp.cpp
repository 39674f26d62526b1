// Linked into suites that make widgets: they need a QApplication. Their
// pictures are pinned in the classic colours and fonts, not the desktop's.
#include <QApplication>

#include <memory>

#include "platform/ui/SysColor.h"

std::unique_ptr<QCoreApplication> MakeTestApplication(int& argc, char** argv) {
    auto app = std::make_unique<QApplication>(argc, argv);
    UseClassicSysColors(TRUE);
    return app;
}
