// The edit suites' application: widgets on the offscreen platform, the
// locale the process was given left as the user's.
#include <QApplication>

#include <memory>

std::unique_ptr<QCoreApplication> MakeTestApplication(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}
