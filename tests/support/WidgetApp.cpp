// Linked into suites that make widgets: they need a QApplication.
#include <QApplication>

#include <memory>

std::unique_ptr<QCoreApplication> MakeTestApplication(int& argc, char** argv) {
    return std::make_unique<QApplication>(argc, argv);
}
