// Entry point of every test program: each process gets private XDG folders so
// that no test reads or writes the real profile, and a Qt core application so
// that the message core has an event loop on the main thread.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tests/support/TempDir.h"

// Suites of widgets link tests/support/WidgetApp.cpp, whose definition makes
// the application a QApplication.
__attribute__((weak)) std::unique_ptr<QCoreApplication> MakeTestApplication(int& argc,
                                                                            char** argv) {
    return std::make_unique<QCoreApplication>(argc, argv);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    auto home = std::make_unique<pixvane::test::TempDir>("pxvn-home");
    const auto& root = home->path();
    for (const char* sub : {"config", "data", "cache", "runtime", "home"})
        std::filesystem::create_directories(root / sub);
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int result;
    {
        const std::unique_ptr<QCoreApplication> app = MakeTestApplication(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
