// Thumbnails: the JPEG records of the cache (hits, evictions, keys of the
// path and modification time, records an outside decoder reads), the
// film-strip edges of clips, and the loader thread: its two passes, its
// cancellation, and the run tags that tell a restarted loader's messages
// from those of the run before.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "core/model/ExtThumbCache.h"
#include "core/model/ExtThumbMgr.h"
#include "platform/gdi/Brush.h"
#include "platform/win/Window.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDir.h"

using namespace pixvane::test;
namespace fs = std::filesystem;

namespace {

std::string Jpeg(const TempDir& dir, const std::string& name, int w, int h) {
    const auto file = dir / name;
    WriteFileBytes(file, EncodeJpeg(SmoothPattern(w, h)));
    return file.string();
}

std::uint32_t Pixel(HBITMAP b, int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(b->row(y))[x] & 0xFFFFFF;
}

bool NearlyWhite(std::uint32_t p) {
    return (p & 0xFF) > 240 && ((p >> 8) & 0xFF) > 240 && ((p >> 16) & 0xFF) > 240;
}

bool NearlyBlack(std::uint32_t p) {
    return (p & 0xFF) < 16 && ((p >> 8) & 0xFF) < 16 && ((p >> 16) & 0xFF) < 16;
}

// Counts the cache's encodings so hits show.
class CountingCache : public CExtThumbCache {
public:
    using CExtThumbCache::CExtThumbCache;
    HBITMAP LoadThumbnailBitmap(const char* path) override {
        ++rendered;
        return CExtThumbCache::LoadThumbnailBitmap(path);
    }
    void FreeValue(const Value&) override { ++freed; }
    int rendered = 0;
    int freed = 0;
};

struct Receiver : CMsgTarget {
    std::vector<std::pair<int, int>> got;  // list index, image index
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_THUMBNAIL)
            got.push_back({static_cast<int>(w), static_cast<int>(l)});
        return CMsgTarget::WindowProc(msg, w, l);
    }
};

}  // namespace

TEST(ThumbCache, HitsEvictionsAndFileVersionKeys) {
    TempDir dir;
    const std::string a = Jpeg(dir, "a.jpg", 200, 150), b = Jpeg(dir, "b.jpg", 150, 200),
                      c = Jpeg(dir, "c.jpg", 100, 100);
    CountingCache cache(2, 96, 96);
    for (const std::string& p : {a, b}) {
        HBITMAP bmp = cache.GetThumbnail(p.c_str());
        ASSERT_NE(bmp, nullptr) << p;
        EXPECT_EQ(bmp->width(), 96);
        DeleteObject(bmp);
    }
    EXPECT_EQ(cache.rendered, 2);
    // A is used last, so C pushes B out.
    HBITMAP hit = cache.GetCachedThumbnail(a.c_str());
    ASSERT_NE(hit, nullptr);
    DeleteObject(hit);
    DeleteObject(cache.GetThumbnail(c.c_str()));
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(cache.freed, 1);
    EXPECT_EQ(cache.GetCachedThumbnail(b.c_str()), nullptr);
    HBITMAP again = cache.GetThumbnail(a.c_str());
    DeleteObject(again);
    EXPECT_EQ(cache.rendered, 3);  // A came from the cache
    // A new modification time is a new key: the old record is unreachable.
    fs::last_write_time(a, fs::last_write_time(a) + std::chrono::seconds(5));
    EXPECT_EQ(cache.GetCachedThumbnail(a.c_str()), nullptr);
    DeleteObject(cache.GetThumbnail(a.c_str()));
    EXPECT_EQ(cache.rendered, 4);
    // A file that does not open has no thumbnail and adds nothing.
    EXPECT_EQ(cache.GetThumbnail((dir / "none.jpg").c_str()), nullptr);
    WriteFileBytes(dir / "bad.jpg", "not a picture");
    EXPECT_EQ(cache.GetThumbnail((dir / "bad.jpg").c_str()), nullptr);
    EXPECT_EQ(cache.GetCount(), 2);
}

TEST(ThumbCache, RecordsAreJpegsAndPicturesAreCentredOnWhite) {
    TempDir dir;
    const std::string wide = Jpeg(dir, "wide.jpg", 400, 100);
    CExtThumbCache cache(10, 96, 96);
    auto record = cache.GetValue(wide.c_str());
    ASSERT_TRUE(record);
    const auto file = dir / "thumb.jpg";
    WriteFileBytes(file,
                   std::string(reinterpret_cast<const char*>(record->bytes.get()), record->length));
    const auto pnm = dir / "thumb.ppm";
    ASSERT_EQ(RunTool("djpeg -pnm -outfile " + pnm.string() + " " + file.string()), 0);
    const Raster r = ReadPnm(pnm);
    EXPECT_EQ(r.width, 96);
    EXPECT_EQ(r.height, 96);
    // 400 x 100 fits as 96 x 24, centred: white above and below.
    HBITMAP bmp = cache.GetCachedThumbnail(wide.c_str());
    ASSERT_NE(bmp, nullptr);
    EXPECT_TRUE(NearlyWhite(Pixel(bmp, 48, 5)));
    EXPECT_TRUE(NearlyWhite(Pixel(bmp, 48, 90)));
    EXPECT_FALSE(NearlyWhite(Pixel(bmp, 80, 48)));
    DeleteObject(bmp);
}

// A thumbnail just rendered is drawn from an image list as the cached one
// is: opaque, its white ground included.
TEST(ThumbCache, FreshThumbnailsAreOpaqueInAnImageList) {
    TempDir dir;
    const std::string wide = Jpeg(dir, "wide.jpg", 400, 100);
    CExtThumbCache cache(10, 96, 96);
    HIMAGELIST images = ImageList_Create(96, 96, ILC_COLOR32, 2, 2);
    HBITMAP fresh = cache.GetThumbnail(wide.c_str());
    HBITMAP cached = cache.GetCachedThumbnail(wide.c_str());
    ASSERT_TRUE(fresh && cached);
    for (HBITMAP thumb : {fresh, cached}) {
        const int image = ImageList_Add(images, thumb, nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 96;
        info.bmiHeader.biHeight = -96;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP ground = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
        {
            CMemBmpDC dc(ground);
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            const RECT all{0, 0, 96, 96};
            FillRect(dc.GetSafeHdc(), &all, red);
            DeleteObject(red);
            ASSERT_TRUE(ImageList_Draw(images, image, dc.GetSafeHdc(), 0, 0, ILD_NORMAL));
        }
        EXPECT_TRUE(NearlyWhite(Pixel(ground, 48, 5))) << std::hex << Pixel(ground, 48, 5);
        EXPECT_NE(Pixel(ground, 80, 48), 0xFF0000u);
        EXPECT_FALSE(NearlyWhite(Pixel(ground, 80, 48)));
        DeleteObject(ground);
        DeleteObject(thumb);
    }
    ImageList_Destroy(images);
}

TEST(ThumbCache, ClipsGetFilmStripEdges) {
    TempDir dir;
    const auto clip = dir / "clip.mp4";
    FfmpegOnce("-f lavfi -i color=c=0x808080:size=160x120:rate=25 -t 2 -pix_fmt yuv420p", clip);
    CExtThumbCache cache(10, 96, 96);
    HBITMAP bmp = cache.LoadThumbnailBitmap(clip.c_str());
    ASSERT_NE(bmp, nullptr);
    int holes = 0;
    for (int x = 0; x < 96; ++x)
        if (NearlyWhite(Pixel(bmp, x, 7)) && !NearlyWhite(Pixel(bmp, x - 1 < 0 ? 0 : x - 1, 7)))
            ++holes;
    EXPECT_EQ(holes, 6);
    EXPECT_TRUE(NearlyBlack(Pixel(bmp, 0, 0)));
    EXPECT_TRUE(NearlyBlack(Pixel(bmp, 2, 7)));
    EXPECT_TRUE(NearlyWhite(Pixel(bmp, 4, 4)));
    EXPECT_TRUE(NearlyWhite(Pixel(bmp, 10, 10)));
    EXPECT_TRUE(NearlyBlack(Pixel(bmp, 11, 10)));
    EXPECT_TRUE(NearlyWhite(Pixel(bmp, 4, 96 - 12)));
    EXPECT_TRUE(NearlyBlack(Pixel(bmp, 48, 95)));
    EXPECT_FALSE(NearlyBlack(Pixel(bmp, 48, 48)));  // the grey frame between the bands
    DeleteObject(bmp);
}

TEST(ThumbLoader, TwoPassesCachedFirstThenEveryEntry) {
    TempDir dir;
    CountingCache cache(100, 96, 96);
    const std::string cached = Jpeg(dir, "cached.jpg", 120, 90);
    DeleteObject(cache.GetThumbnail(cached.c_str()));
    const std::map<int, std::string> paths{{0, cached},
                                           {1, Jpeg(dir, "new.jpg", 90, 120)},
                                           {2, (dir / "broken.jpg").string()},
                                           {3, (dir / "notes.txt").string()},
                                           {4, ""}};
    WriteFileBytes(dir / "broken.jpg", "broken");
    WriteFileBytes(dir / "notes.txt", "text");
    Receiver window;
    ASSERT_TRUE(window.CreateHandle());
    HIMAGELIST images = ImageList_Create(96, 96, ILC_COLOR32, 8, 8);
    {
        CExtThumbMgr mgr(&cache);
        mgr.StartPaths(window.GetSafeHwnd(), images, 77, paths);
        ASSERT_TRUE(PumpMessagesUntil([&] { return window.got.size() >= 6; }, 20000));
        mgr.Stop(1000);
        EXPECT_FALSE(mgr.IsRunning());
    }
    PumpMessages(20);
    // Pass 0: the cached one; pass 1: every entry, the fallback where none is had.
    const std::vector<std::pair<int, int>> want{{0, 0}, {0, 1}, {1, 2}, {2, 77}, {3, 77}, {4, 77}};
    EXPECT_EQ(window.got, want);
    EXPECT_EQ(ImageList_GetImageCount(images), 3);
    EXPECT_EQ(cache.rendered, 3);  // the first rendering, new.jpg and broken.jpg
    ImageList_Destroy(images);
}

TEST(ThumbLoader, NothingStartsWithoutWorkAndStopEndsALongRun) {
    TempDir dir;
    Receiver window;
    ASSERT_TRUE(window.CreateHandle());
    HIMAGELIST images = ImageList_Create(96, 96, ILC_COLOR32, 8, 8);
    CExtThumbCache cache(1000, 96, 96);
    CExtThumbMgr mgr(&cache);
    mgr.StartPaths(window.GetSafeHwnd(), images, 0, {});
    EXPECT_FALSE(mgr.IsRunning());
    mgr.StartPaths(window.GetSafeHwnd(), nullptr, 0, {{0, "x.jpg"}});
    EXPECT_FALSE(mgr.IsRunning());
    mgr.Stop(1000);  // nothing runs: returns at once

    std::map<int, std::string> many;
    const std::string big = Jpeg(dir, "big.jpg", 1600, 1200);
    for (int i = 0; i < 300; ++i) {
        const auto copy = dir / ("p" + std::to_string(i) + ".jpg");
        fs::copy_file(big, copy);
        many[i] = copy.string();
    }
    mgr.StartPaths(window.GetSafeHwnd(), images, 0, many);
    EXPECT_TRUE(mgr.IsRunning());
    mgr.StartPaths(window.GetSafeHwnd(), images, 0, many);  // a restart stops the first loader
    EXPECT_TRUE(mgr.IsRunning());
    PumpMessagesUntil([&] { return !window.got.empty(); }, 20000);
    mgr.Stop(1000);
    EXPECT_FALSE(mgr.IsRunning());
    PumpMessages(20);
    const std::size_t seen = window.got.size();
    EXPECT_LT(seen, many.size());
    PumpMessages(50);
    EXPECT_EQ(window.got.size(), seen);  // nothing arrives after the stop
    ImageList_Destroy(images);
}

namespace {

// Counts the thumbnails made, on the loader thread, before each is posted.
class CountingMgr : public CExtThumbMgr {
public:
    using CExtThumbMgr::CExtThumbMgr;
    void OnThumbnail(int, HBITMAP*) override { ++made; }
    std::atomic<int> made{0};
};

}  // namespace

TEST(ThumbLoader, MessagesOfAnEarlierRunAreStale) {
    TempDir dir;
    CExtThumbCache cache(100, 96, 96);
    std::map<int, std::string> first, second;
    for (int i = 0; i < 6; ++i)
        first[i] = Jpeg(dir, "a" + std::to_string(i) + ".jpg", 64, 48);
    second[100] = Jpeg(dir, "b0.jpg", 64, 48);
    second[101] = (dir / "missing.jpg").string();
    for (const auto& [index, path] : first)
        DeleteObject(cache.GetThumbnail(path.c_str()));  // pass 0 posts them at once

    HIMAGELIST images = ImageList_Create(96, 96, ILC_COLOR32, 8, 8);
    CountingMgr mgr(&cache);
    struct Restarter : CMsgTarget {
        std::function<void()> onFirst;
        std::vector<std::pair<bool, int>> got;  // current run, list index
        CountingMgr* mgr = nullptr;
        HIMAGELIST images = nullptr;
        int unreadable = 0;
        LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
            if (msg != WM_THUMBNAIL)
                return CMsgTarget::WindowProc(msg, w, l);
            got.push_back({mgr->IsCurrentRun(w), CExtThumbMgr::GetThumbIndex(w)});
            // The view reads the image while the loader goes on adding.
            if (l != 9 && ImageList_GetImage(images, static_cast<int>(l)).width() != 96)
                ++unreadable;
            if (got.size() == 1)
                onFirst();
            return 0;
        }
    } window;
    window.mgr = &mgr;
    window.images = images;
    ASSERT_TRUE(window.CreateHandle());
    window.onFirst = [&] {
        // Let the first run post more while this message is handled, then
        // restart on other items as a view does after changing its slides.
        for (int i = 0; i < 10000 && mgr.made < 4; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        mgr.Stop(1000);
        mgr.StartPaths(window.GetSafeHwnd(), images, 9, second);
    };
    mgr.StartPaths(window.GetSafeHwnd(), images, 9, first);
    ASSERT_TRUE(PumpMessagesUntil(
        [&] {
            int current = 0;
            for (const auto& m : window.got)
                current += m.first && m.second >= 100;
            return current >= 2;
        },
        20000));
    mgr.Stop(1000);
    PumpMessages(20);

    ASSERT_GE(window.got.size(), 4u);
    EXPECT_TRUE(window.got[0].first);  // handled while its run was the latest
    int stale = 0;
    for (std::size_t i = 1; i < window.got.size(); ++i) {
        const auto [current, index] = window.got[i];
        if (current) {
            EXPECT_TRUE(second.count(index)) << index;
        } else {
            EXPECT_TRUE(first.count(index)) << index;
            ++stale;
        }
    }
    EXPECT_GE(stale, 2);  // at least the second and third thumbnails of the first run
    EXPECT_EQ(window.unreadable, 0);
    ImageList_Destroy(images);
}
