// The mask-transition library as the host loads it, from a plug-ins folder
// of the test's own with a "Masks" folder beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "tests/Effects/Veil/VeilGolden.h"
#include "tests/Effects/Veil/VeilTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/GoldenCheck.h"

extern "C" {
#include <gif_lib.h>
#include <jpeglib.h>
}

using namespace veiltest;
using namespace std::string_literals;
namespace fs = std::filesystem;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

using Grey = std::function<int(int, int)>;

std::string Le16(int v) {
    return {char(v), char(v >> 8)};
}
std::string Le32(std::uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// An 8-bit bitmap with a grey palette, rows bottom-up.
std::string GreyBmp(int w, int h, const Grey& g) {
    const int row = (w + 3) & ~3;
    std::string pixels;
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x)
            pixels += char(g(x, y));
        pixels.append(row - w, '\0');
    }
    std::string palette;
    for (int i = 0; i < 256; ++i)
        palette += std::string{char(i), char(i), char(i), '\0'};
    const int offset = 14 + 40 + 1024;
    return "BM" + Le32(offset + pixels.size()) + Le32(0) + Le32(offset) + Le32(40) + Le32(w) +
           Le32(h) + Le16(1) + Le16(8) + Le32(0) + Le32(pixels.size()) + Le32(2835) + Le32(2835) +
           Le32(256) + Le32(0) + palette + pixels;
}

std::string GreyJpeg(int w, int h, const Grey& g) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &mem, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(w * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < w; ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = g(x, info.next_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<char*>(mem), size);
    std::free(mem);
    return out;
}

int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), n);
    return n;
}

// A GIF whose palette holds colours: each maps to its nearest grey.
std::string ColourGif(int w, int h, const std::vector<std::array<int, 3>>& colours,
                      const std::function<int(int, int)>& index) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    std::vector<GifColorType> entries(256, GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < colours.size(); ++i)
        entries[i] = GifColorType{GifByteType(colours[i][0]), GifByteType(colours[i][1]),
                                  GifByteType(colours[i][2])};
    ColorMapObject* map = GifMakeMapObject(256, entries.data());
    EGifPutScreenDesc(gif, w, h, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    std::vector<GifPixelType> line(w);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            line[x] = GifPixelType(index(x, y));
        EGifPutLine(gif, line.data(), w);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// A copy of the built library in a folder of its own, with mask files.
class MaskFolder {
public:
    MaskFolder() : m_dir("pxvn-veilmask") {
        fs::copy_file(BuiltPlugin("Veilmask"), m_dir / "Veilmask.so");
    }
    void Add(const std::string& name, const std::string& bytes) const {
        WriteFileBytes(m_dir / "Masks" / name, bytes);
    }
    void AddFolder(const std::string& name) const {
        fs::create_directories(m_dir / "Masks" / name);
    }
    fs::path Library() const { return m_dir / "Veilmask.so"; }
    fs::path MaskPath(const std::string& name) const { return m_dir / "Masks" / name; }

private:
    TempDir m_dir;
};

const char* const kBuiltIn[21] = {
    "棋格蒙版",    "圆型蒙版",   "手型蒙版",    "心型蒙版",    "心型-2 蒙版", "线条蒙版",
    "线条-2 蒙版", "彩绘蒙版",   "彩绘-2 蒙版", "图案蒙版",    "手掌蒙版",    "乳浆蒙版",
    "拼图蒙版",    "放射状蒙版", "星型-1 蒙版", "星型-2 蒙版", "星型-3 蒙版", "星型-4 蒙版",
    "纹理蒙版",    "旋转蒙版",   "旋转-2 蒙版",
};

struct Frames {
    std::vector<Picture> out;
    std::vector<int> results;
};

// Frames of a run of n frames between two pictures of w x h.
Frames RenderMask(IVeilshiftDLL* e, const Picture& fromPic, const Picture& toPic, int n,
                  const std::vector<int>& frames) {
    Picture from = fromPic, to = toPic;
    Side a(&from), b(&to);
    e->SetSize(from.w, from.h);
    e->SetFrameCount(n);
    e->SetSources(&a, &b);
    e->Begin();
    Frames f;
    for (int frame : frames) {
        Picture dst(from.w, from.h, from.bottomUp);
        dst.Clear();
        f.results.push_back(e->Render(frame, dst.Base(), dst.Stride()));
        EXPECT_TRUE(dst.Untouched());
        f.out.push_back(dst);
    }
    return f;
}

bool AllZero(const Picture& p) {
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (std::memcmp(p.At(x, y), "\0\0\0\0", 4) != 0)
                return false;
    return true;
}

Picture Flat(int w, int h, bool bottomUp, std::array<BYTE, 4> c) {
    Picture p(w, h, bottomUp);
    p.Paint([&](int, int, BYTE* px) { std::memcpy(px, c.data(), 4); });
    return p;
}

}  // namespace

TEST(VeilmaskTable, OffersTheBuiltInMasksWithTheirPicturesAndParameters) {
    MaskFolder folder;  // no "Masks" folder
    Library lib(folder.Library());
    ASSERT_TRUE(lib.ok());
    ASSERT_EQ(lib.count(), 21);
    EXPECT_EQ(lib.create(-1), nullptr);
    EXPECT_EQ(lib.create(21), nullptr);
    for (int i = 0; i < 21; ++i) {
        SCOPED_TRACE(i);
        Transition e = MakeTransition(lib, i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(NameOf(e.get()), kBuiltIn[i]);
        char display[300] = {};
        e->GetDisplayName(display, sizeof display);
        EXPECT_STREQ(display, kBuiltIn[i]);
        int n = 0;
        const CEffectSetting* s = e->GetSettings(&n);
        ASSERT_EQ(n, 2);
        EXPECT_STREQ(s[0].m_szKey, "Direction");
        EXPECT_STREQ(s[0].m_szLabel, "方向");
        ASSERT_EQ(s[0].m_nCount, 2);
        EXPECT_STREQ(s[0].GetChoice(0), "前进");
        EXPECT_STREQ(s[0].GetChoice(1), "后退");
        EXPECT_EQ(s[0].m_nValue, 0);
        int lo = -1, hi = -1;
        EXPECT_STREQ(s[1].m_szKey, "Softness");
        EXPECT_STREQ(s[1].m_szLabel, "柔和");
        EXPECT_TRUE(s[1].GetRange(&lo, &hi));
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 10);
        EXPECT_EQ(s[1].m_nValue, 5);
        // The thumbnail is the mask picture, a grey ramp over the whole range.
        const EffectBitmap* mask = e->GetBitmap();
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(e->GetBitmap(), mask);
        const bool square = i == 9 || i == 18;
        EXPECT_EQ(mask->width, square ? 256 : 400);
        EXPECT_EQ(mask->height, square ? 256 : 300);
        const BYTE* p = static_cast<const BYTE*>(mask->bits);
        std::set<int> levels;
        for (int k = 0; k < mask->width * mask->height; ++k) {
            EXPECT_TRUE(p[4 * k] == p[4 * k + 1] && p[4 * k] == p[4 * k + 2]);
            levels.insert(p[4 * k]);
        }
        EXPECT_TRUE(levels.count(0) && levels.count(255));
        EXPECT_GE(levels.size(), 20u) << "a ramp, not a few flat tones";
    }
}

// Every built-in mask, scaled to an odd frame size and at its own size,
// starts on "from" and ends on "to" both ways, with rows either way up.
TEST(VeilmaskRender, EveryBuiltInMaskStartsOnTheOldPictureAndEndsOnTheNew) {
    MaskFolder folder;
    Library lib(folder.Library());
    for (int i = 0; i < 21; ++i)
        for (bool own : {false, true})
            for (bool bottomUp : {false, true})
                for (int direction : {0, 1}) {
                    SCOPED_TRACE(std::to_string(i) + (own ? " own size" : "") +
                                 (bottomUp ? " up " : " down ") + std::to_string(direction));
                    Transition e = MakeTransition(lib, i);
                    Setting(e.get(), "Direction")->m_nValue = direction;
                    const int w = own ? e->GetBitmap()->width : 97;
                    const int h = own ? e->GetBitmap()->height : 61;
                    Picture from(w, h, bottomUp), to(w, h, bottomUp);
                    PaintFrom(from);
                    PaintTo(to);
                    const Frames f = RenderMask(e.get(), from, to, 30, {0, 15, 29});
                    EXPECT_EQ(f.results, (std::vector<int>{0, 0, 0}));
                    EXPECT_TRUE(SameColours(f.out[0], from));
                    EXPECT_TRUE(SameColours(f.out[2], to));
                }
}

// Frames are 0 .. count - 1: any other is refused without a byte drawn.
TEST(VeilmaskRender, FramesOutsideTheRunAreRefused) {
    MaskFolder folder;
    Library lib(folder.Library());
    Transition e = MakeTransition(lib, 0);
    ASSERT_NE(e, nullptr);
    Picture from(20, 12, false), to(20, 12, false);
    PaintFrom(from);
    PaintTo(to);
    const Frames f = RenderMask(e.get(), from, to, 30, {30, 31, -1, 29});
    EXPECT_EQ(f.results, (std::vector<int>{1, 1, 1, 0}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(AllZero(f.out[std::size_t(i)])) << i;
}

// The middle frame of every built-in mask is pinned: a mask that changes
// shape changes it (see VeilGolden.cpp for the size and settings).
TEST(VeilmaskGolden, MiddleFramesOfTheBuiltInMasksKeepTheirChecksums) {
    pixvane::golden::ExpectTable(veilgolden::kVeilmaskTable, veilgolden::VeilmaskCases());
}

// A ramp mask of the frame's size, every level once: each pixel follows its
// level at every frame, softness 0 (a hard switch at t = g), 5 and 10 (a fade
// over 0 .. g). Level 0 changes with level 1, so the first frame is all old.
TEST(VeilmaskRender, RampMaskThresholdsPixelByPixel) {
    MaskFolder folder;
    const Grey level = [](int x, int y) { return y * 64 + x; };
    folder.Add("ramp.bmp", GreyBmp(64, 4, level));
    Library lib(folder.Library());
    ASSERT_EQ(lib.count(), 22);
    std::vector<int> all(256);
    for (int t = 0; t < 256; ++t)
        all[t] = t;
    for (bool bottomUp : {false, true})
        for (int softness : {0, 5, 10}) {
            Transition e = MakeTransition(lib, 21);
            Setting(e.get(), "Softness")->m_nValue = softness;
            const Picture from = Flat(64, 4, bottomUp, {10, 200, 30, 40});
            const Picture to = Flat(64, 4, bottomUp, {250, 20, 150, 100});
            // 256 frames: frame t has t = t.
            const Frames f = RenderMask(e.get(), from, to, 256, all);
            for (int t = 0; t < 256; ++t) {
                const Picture& out = f.out[t];
                ASSERT_EQ(f.results[t], 0);
                for (int k = 0; k < 256; ++k) {
                    const int row = bottomUp ? 3 - k / 64 : k / 64;  // the picture's row
                    const int g = std::max(level(k % 64, row), 1);
                    const BYTE* px = const_cast<Picture&>(out).Mem(k);
                    const int low = g * (10 - softness) / 10;
                    std::array<int, 4> expect;
                    if (t < low) {
                        expect = {10, 200, 30, 40};
                    } else if (t >= g) {
                        expect = {250, 20, 150, 100};
                    } else {
                        const float w = float(t - low) / float(g - low);
                        expect = {int(10 + 240 * w), int(200 - 180 * w), int(30 + 120 * w), 0};
                    }
                    ASSERT_EQ((std::array<int, 4>{px[0], px[1], px[2], px[3]}), expect)
                        << "softness " << softness << ", t " << t << ", level " << g;
                }
            }
            if (softness == 0) {
                // Backwards: frame 0 is t = 255 with the pictures exchanged.
                Setting(e.get(), "Direction")->m_nValue = 1;
                const Frames back = RenderMask(e.get(), from, to, 256, {0});
                EXPECT_TRUE(SameColours(back.out[0], from));
            }
        }
}

// The folder's picture files follow the built-in masks, sorted without case;
// the name test is on the upper-cased name's first ".JPG", ".BMP" or ".GIF".
// Each format decodes to its nearest greys.
TEST(VeilmaskFolder, ListsItsPictureFilesAfterTheBuiltInMasks) {
    MaskFolder folder;
    const Grey ramp = [](int x, int) { return x * 8; };
    folder.Add("star.jpg", GreyJpeg(32, 8, ramp));
    folder.Add("A.Bmp", GreyBmp(32, 8, ramp));
    // Red, green, blue and white: greys 85, 85, 85 and 255.
    folder.Add("b.gif", ColourGif(32, 8, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}},
                                  [](int x, int) { return x / 8; }));
    folder.Add("c.jpeg", GreyJpeg(8, 8, ramp));
    folder.Add("d.png", "not listed");
    folder.Add("x.JPG.bmp", GreyBmp(8, 8, ramp));
    folder.AddFolder("e.jpg");
    Library lib(folder.Library());
    ASSERT_EQ(lib.count(), 24);
    const char* names[3] = {"A.Bmp", "b.gif", "star.jpg"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        Transition e = MakeTransition(lib, 21 + i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(NameOf(e.get()), names[i]);
        char display[64] = {};
        e->GetDisplayName(display, sizeof display);
        EXPECT_STREQ(display, names[i]);
        const EffectBitmap* mask = e->GetBitmap();
        ASSERT_NE(mask, nullptr);
        ASSERT_EQ(mask->width, 32);
        ASSERT_EQ(mask->height, 8);
        const BYTE* row = static_cast<const BYTE*>(mask->bits) + 3 * mask->stride;
        for (int x = 0; x < 32; ++x) {
            const int expect = i == 1 ? (x < 24 ? 85 : 255) : x * 8;
            EXPECT_NEAR(row[4 * x], expect, i == 2 ? 4 : 0) << x;
        }
    }
    EXPECT_EQ(lib.create(24), nullptr);
}

// A file that cannot be read is still offered, renders nothing (-1) and is
// named in the log; nothing reads outside the file's bytes.
TEST(VeilmaskFolder, UnreadableMaskFilesAreSkippedWithTheirNames) {
    MaskFolder folder;
    const std::string ramp = GreyBmp(16, 4, [](int x, int) { return x * 16; });
    std::string huge = ramp;
    huge.replace(18, 8, Le32(5000) + Le32(5000));  // far more pixels than the file holds
    std::string cut = ramp.substr(0, ramp.size() - 20);
    const std::string jpeg = GreyJpeg(16, 16, [](int x, int) { return x * 16; });
    const std::pair<const char*, std::string> files[] = {
        {"1-empty.bmp", ""},
        {"2-garbage.jpg", "\xFF\xD8 this is no picture at all"},
        {"3-huge.bmp", huge},
        {"4-cut.bmp", cut},
        {"5-cut.jpg", jpeg.substr(0, jpeg.size() / 3)},
        {"6-short.gif", "GIF89a\x10\x00\x10\x00"s},
        {"7-text.gif", "plain text"},
    };
    for (const auto& [name, bytes] : files)
        folder.Add(name, bytes);
    // A valid picture at its start, then more than a mask file may hold
    // (sparse: it takes no disk).
    folder.Add("8-oversized.bmp", ramp);
    fs::resize_file(folder.MaskPath("8-oversized.bmp"), (std::uintmax_t(64) << 20) + 1);
    Library lib(folder.Library());
    ASSERT_EQ(lib.count(), 21 + 8);
    for (int i = 0; i < 8; ++i) {
        const char* name = i < 7 ? files[i].first : "8-oversized.bmp";
        SCOPED_TRACE(name);
        Transition e = MakeTransition(lib, 21 + i);
        ASSERT_NE(e, nullptr);
        ::testing::internal::CaptureStderr();
        const Picture from = Flat(16, 16, false, {1, 2, 3, 4}),
                      to = Flat(16, 16, false, {5, 6, 7, 8});
        const Frames f = RenderMask(e.get(), from, to, 10, {0, 5});
        EXPECT_EQ(e->GetBitmap(), nullptr);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(name), std::string::npos) << log;
        if (i == 7) {
            EXPECT_NE(log.find("larger than the 64 MiB"), std::string::npos) << log;
        }
        EXPECT_EQ(f.results, (std::vector<int>{-1, -1}));
        EXPECT_TRUE(AllZero(f.out[0]));
    }
}

// A mask shows the way its picture (the thumbnail) is drawn, in the host's
// bottom-up frames as in top-down ones: at a middle frame, with no soft
// band, a pixel shows the new picture exactly where the thumbnail's level
// at the same place has been reached. A mask dark in its top-left corner,
// and the radial mask, whose sweep turns clockwise from the top.
TEST(VeilmaskRender, MasksKeepTheOrientationOfTheirPictures) {
    MaskFolder folder;
    folder.Add("corner.bmp", GreyBmp(40, 30, [](int x, int y) { return 3 * x + 4 * y; }));
    Library lib(folder.Library());
    ASSERT_EQ(lib.count(), 22);
    for (int index : {21, 13})
        for (bool bottomUp : {true, false}) {
            SCOPED_TRACE(std::to_string(index) + (bottomUp ? " up" : " down"));
            Transition e = MakeTransition(lib, index);
            Setting(e.get(), "Softness")->m_nValue = 0;
            const EffectBitmap* mask = e->GetBitmap();
            ASSERT_NE(mask, nullptr);
            const int w = mask->width, h = mask->height;
            const Picture from = Flat(w, h, bottomUp, {10, 200, 30, 255});
            const Picture to = Flat(w, h, bottomUp, {250, 20, 150, 255});
            // Frame 10 of 31 is t = 85.
            const Frames f = RenderMask(e.get(), from, to, 31, {10});
            ASSERT_EQ(f.results, std::vector<int>{0});
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const BYTE* level = static_cast<const BYTE*>(mask->bits) +
                                        std::ptrdiff_t(y) * mask->stride + 4 * x;
                    const BYTE want = *level <= 85 ? 250 : 10;
                    wrong += f.out[0].At(x, y)[0] != want;
                }
            EXPECT_EQ(wrong, 0);
        }
    // The radial sweep has reached the right of the top, not the left.
    Transition radial = MakeTransition(lib, 13);
    const Frames f = RenderMask(radial.get(), Flat(400, 300, true, {0, 0, 0, 255}),
                                Flat(400, 300, true, {255, 255, 255, 255}), 31, {5});
    EXPECT_EQ(f.out[0].At(220, 30)[0], 255);
    EXPECT_EQ(f.out[0].At(180, 30)[0], 0);
}
