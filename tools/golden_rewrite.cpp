// Rewrites the tables of golden checksums that the rendering suites compare
// against. Run it only when a change of output is meant, and say in the
// commit why the frames changed:
//
//   cmake --build build --target golden_rewrite
//   build/bin/golden_rewrite              every table
//   build/bin/golden_rewrite veilmask     the tables whose path holds a word
//
// Each case is drawn by the same code the suites run (with the built
// plug-ins), in a private profile; a table is written only when a row
// changed, and every changed row is printed.

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/render/EffectMgr.h"
#include "platform/win/AtomicFile.h"
#include "tests/Effects/Veil/VeilGolden.h"
#include "tests/core/render/RenderGolden.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

namespace golden = pixvane::golden;

namespace {

struct Suite {
    const char* table;
    const char* title;
    std::vector<golden::Case> (*cases)();
};

const Suite kSuites[] = {
    {veilgolden::kVeilshiftTable,
     "Veilshift middle frames, 97 x 61, frame 15 of 30 (tests/Effects/Veil/VeilGolden.cpp)",
     veilgolden::VeilshiftCases},
    {veilgolden::kVeilmaskTable,
     "Veilmask built-in masks, 97 x 61, frame 15 of 30 (tests/Effects/Veil/VeilGolden.cpp)",
     veilgolden::VeilmaskCases},
    {rendergolden::kRenderTable,
     "Engine frames, 96 x 64, offline clock (tests/core/render/RenderGolden.cpp)",
     rendergolden::RenderCases},
};

bool Chosen(const Suite& suite, int argc, char** argv) {
    if (argc < 2)
        return true;
    for (int i = 1; i < argc; ++i)
        if (std::string(suite.table).find(argv[i]) != std::string::npos)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // The cases write settings, as the suites do in their private profile.
    pixvane::test::TempDir home("pxvn-golden-home");
    pixvane::test::UsePrivateProfile(home.path());
    QCoreApplication app(argc, argv);
    RegisterAppEffectMgr();
    int failed = 0;
    for (const Suite& suite : kSuites) {
        if (!Chosen(suite, argc, argv))
            continue;
        const std::filesystem::path file = golden::TablePath(suite.table);
        const golden::Rows rows = golden::Render(suite.cases());
        bool drawn = true;
        for (const auto& [name, md5] : rows)
            if (md5 == golden::Md5Of({})) {
                std::fprintf(stderr, "%s: \"%s\" drew nothing; table left alone\n", suite.table,
                             name.c_str());
                drawn = false;
            }
        if (!drawn) {
            ++failed;
            continue;
        }
        const std::vector<std::string> changes = golden::Differences(golden::ReadTable(file), rows);
        if (changes.empty()) {
            std::printf("%s: unchanged\n", suite.table);
            continue;
        }
        for (const std::string& change : changes)
            std::printf("%s: %s\n", suite.table, change.c_str());
        std::filesystem::create_directories(file.parent_path());
        if (!pixvane::AtomicFile::WriteWhole(file.string(), golden::TableText(suite.title, rows))) {
            std::fprintf(stderr, "%s: cannot be written\n", file.c_str());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
