// Plain driver for a harness (see Fuzz.h) when no libFuzzer is at hand:
// checks that every seed is accepted, then feeds deterministic mutations of
// the seeds for a number of iterations or seconds.
//
//   fuzz_x [--seconds S] [--iterations N] [--memory-limit-mb M] [FILE...]
//
// Files given run once each instead (to replay what libFuzzer found).

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/Fuzz.h"

using pixvane::fuzz::Bytes;

namespace {

// Xorshift generator with a fixed start value, so each run draws the same sequence and a crash
// after N inputs comes back on the next run. The state must not be zero: the shifts and XORs would
// then give zero for good.
struct Rng {
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    std::size_t below(std::size_t n) { return n ? std::size_t(next() % n) : 0; }
};

// Applies one to four edits in place. The loop also ends once the buffer is empty, since case 3
// may cut it to nothing and the edits index b[pos] with pos below the size.
void mutate(Bytes& b, Rng& rng) {
    static const std::uint32_t interesting[] = {
        0, 1, 0x7F, 0x80, 0xFF, 0xFFFF, 0x8000, 0x7FFFFFFF, 0xFFFFFFFF, 0x10000, 65500};
    const int count = 1 + int(rng.below(4));
    for (int i = 0; i < count && !b.empty(); ++i) {
        // Headers sit at the start: aim half of the edits there.
        const std::size_t span = (rng.next() & 1) ? std::min<std::size_t>(b.size(), 64) : b.size();
        const std::size_t pos = rng.below(span);
        switch (rng.below(6)) {
            case 0:
                b[pos] ^= std::uint8_t(1u << rng.below(8));
                break;
            case 1:
                // Only the first five values, 0 to 0xFF, fit in one byte.
                b[pos] = std::uint8_t(interesting[rng.below(5)]);
                break;
            case 2: {
                const std::uint32_t v = interesting[rng.below(std::size(interesting))];
                // Writes the value low byte first and clips it at the end: with pos two before the
                // end, only its lower two bytes land.
                for (std::size_t k = 0; k < 4 && pos + k < b.size(); ++k)
                    b[pos + k] = std::uint8_t(v >> (8 * k));
                break;
            }
            case 3:
                b.resize(pos);
                break;
            case 4:
                b.insert(b.begin() + long(pos), std::uint8_t(rng.next()));
                break;
            default: {
                // pos is below the size, so at least one byte remains and pos + len cannot pass
                // the end.
                const std::size_t len = 1 + rng.below(std::min<std::size_t>(b.size() - pos, 64));
                // Copied out first, because vector::insert may not take a range from the vector it
                // inserts into.
                Bytes chunk(b.begin() + long(pos), b.begin() + long(pos + len));
                b.insert(b.begin() + long(rng.below(b.size())), chunk.begin(), chunk.end());
            }
        }
    }
}

Bytes ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    long iterations = 200000;
    double seconds = 8;
    long limitMb = 3072;  // 0: none (sanitizer builds need their shadow memory)
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        // An option given last, without a value, falls through to the file list.
        if (hasValue && std::strcmp(argv[i], "--iterations") == 0)
            iterations = std::atol(argv[++i]);
        else if (hasValue && std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[++i]);
        else if (hasValue && std::strcmp(argv[i], "--memory-limit-mb") == 0)
            limitMb = std::atol(argv[++i]);
        else
            files.push_back(argv[i]);
    }
    // Code that allocates without bound fails here instead of swapping.
    if (limitMb > 0) {
        // Shifting by 20 turns megabytes into bytes, so 3072 becomes 3221225472. The limit is set
        // before Init so that its allocations count too.
        rlimit limit{rlim_t(limitMb) << 20, rlim_t(limitMb) << 20};
        setrlimit(RLIMIT_AS, &limit);
    }
    pixvane::fuzz::Init();

    if (!files.empty()) {
        for (const char* f : files) {
            const Bytes input = ReadFile(f);
            const bool accepted = pixvane::fuzz::RunOne(input.data(), input.size());
            std::printf("%s: %s\n", f, accepted ? "accepted" : "rejected");
        }
        // A rejected file still exits with 0; a replay only fails by crashing.
        return 0;
    }

    const std::vector<Bytes> seeds = pixvane::fuzz::Seeds();
    if (seeds.empty()) {
        std::printf("no seeds\n");
        return 1;
    }
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        if (!pixvane::fuzz::RunOne(seeds[i].data(), seeds[i].size())) {
            std::printf("seed %zu is not accepted\n", i);
            return 1;
        }
    }

    Rng rng;
    const auto start = std::chrono::steady_clock::now();
    long done = 0;
    for (; done < iterations; ++done) {
        // Reads the clock once per 16 inputs, so a run may pass the time limit by a few inputs.
        if ((done & 15) == 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >
                seconds)
            break;
        // A fresh copy each round: edits do not pile up, and seeds stay intact.
        Bytes input = seeds[rng.below(seeds.size())];
        mutate(input, rng);
        pixvane::fuzz::RunOne(input.data(), input.size());
    }
    std::printf("%ld inputs from %zu seeds: no crash\n", done, seeds.size());
    return 0;
}
