// The offline path of an album allocates nothing per frame once its slides
// are loaded: every allocation of the process is counted while frames of a
// slide, of a transition, with captions and a logo, are pulled.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/model/TextCaption.h"
#include "core/render/AlbumFrameSrc.h"
#include "tests/core/render/AlbumFixtures.h"
#include "tests/core/render/TextFixtures.h"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace albumtest;

TEST(AlbumOffline, NoAllocationPerFrame) {
    AlbumMaker m;
    CAlbum album;
    for (int i = 0; i < 2; ++i) {
        CSlide* slide = AlbumMaker::Add(album, m.Pattern(), 1.0, 2.0);
        AlbumMaker::PanZoom(slide);
        CTextCaption caption;
        caption.GetText() = texttest::Text("Caption", 0x120);
        caption.SetTiming(0, 3);
        slide->InsertCaption(&caption, -1);
    }
    AlbumMaker::Closing(album, 1.0);
    WriteSettingString("WmStd", m.Solid(0xFFFFFFFF).c_str());
    WriteSettingInt("WmStdPos", 1);
    CAlbumFrameSrc src(TRUE, m.Plugins().c_str());
    const SIZE size{360, 288};
    ASSERT_TRUE(src.Open(&size, 1.0, 25, 1, nullptr));
    ASSERT_TRUE(src.SetAlbum(&album, nullptr));
    // Slide 1 covers [25, 75), the transition into slide 2 [75, 100).
    struct Run {
        int from, to;
    };
    for (const Run r : {Run{30, 70}, Run{77, 98}}) {
        int stride = 0;
        ASSERT_NE(src.GetFrame(r.from - 2, &stride), nullptr);
        ASSERT_NE(src.GetFrame(r.from - 1, &stride), nullptr);
        const long before = g_allocations.load();
        for (int i = r.from; i < r.to; ++i)
            ASSERT_NE(src.GetFrame(i, &stride), nullptr);
        EXPECT_EQ(g_allocations.load() - before, 0) << "frames " << r.from << ".." << r.to;
    }
}
