// libFuzzer's entry points over a harness (see Fuzz.h). Run, for example:
//   mkdir -p corpus/project && bin/fuzz_project corpus/project -max_total_time=600
// An empty corpus folder on the command line gets the harness's seeds first.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tests/fuzz/Fuzz.h"

namespace {

void SeedEmptyFolders(int argc, char** argv) {
    namespace fs = std::filesystem;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            continue;
        std::error_code ec;
        const fs::path folder = argv[i];
        if (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec))
            continue;
        const auto seeds = pixvane::fuzz::Seeds();
        for (std::size_t n = 0; n < seeds.size(); ++n) {
            std::ofstream out(folder / ("seed-" + std::to_string(n)), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seeds[n].data()),
                      static_cast<std::streamsize>(seeds[n].size()));
        }
        std::fprintf(stderr, "%s: %zu seeds written\n", argv[i], seeds.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    pixvane::fuzz::Init();
    SeedEmptyFolders(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pixvane::fuzz::RunOne(data, size);
    return 0;
}
