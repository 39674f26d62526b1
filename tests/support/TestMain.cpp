// Entry point of every test program: each process gets private XDG folders so
// that no test reads or writes the real profile, and a Qt core application so
// that the message core has an event loop on the main thread.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/TempDir.h"

// Suites of widgets link tests/support/WidgetApp.cpp, whose definition makes
// the application a QApplication.
__attribute__((weak)) std::unique_ptr<QCoreApplication> MakeTestApplication(int& argc,
                                                                            char** argv) {
    return std::make_unique<QCoreApplication>(argc, argv);
}

// Suites over the rendering engine link tests/support/AppEffects.cpp, whose
// definition registers what the program registers at start.
__attribute__((weak)) void StartTestProgram() {}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    auto home = std::make_unique<pixvane::test::TempDir>("pxvn-home");
    pixvane::test::UsePrivateProfile(home->path());
    StartTestProgram();
    int result;
    {
        const std::unique_ptr<QCoreApplication> app = MakeTestApplication(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
