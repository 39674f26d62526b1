/*
 * Lends each thread one 64-byte-aligned buffer, reused between calls and freed at thread exit.
 */
#include "Simdora/Detail.h"

namespace simdora {

namespace {

struct Scratch {
    void* p = nullptr;
    std::size_t size = 0;
    ~Scratch() { std::free(p); }
};

thread_local Scratch t_scratch;

}  // namespace

void* ThreadScratch(std::size_t bytes) {
    Scratch& s = t_scratch;
    if (bytes > s.size || !s.p) {
        // Rounds up to a multiple of the alignment: 100 becomes 128.
        const std::size_t n = (bytes + 63) & ~std::size_t(63);
        void* p = std::aligned_alloc(64, n ? n : 64);
        if (!p)
            return nullptr;
        // Growth drops the old contents and invalidates pointers from earlier calls.
        std::free(s.p);
        s.p = p;
        s.size = n;
    }
    return s.p;
}

}  // namespace simdora
