// The preview shows what the disc gets: the frame the preview window draws
// at a time equals the disc build's frame source's frame for that time,
// before encoding, across a pan-and-zoom, a transition and a caption.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/model/Album.h"
#include "core/model/TextCaption.h"
#include "core/render/AlbumDirector.h"
#include "core/render/AlbumFrameSrc.h"
#include "editors/CtrlPreview.h"
#include "tests/core/render/AlbumFixtures.h"
#include "tests/editors/PreviewFixtures.h"

using albumtest::AlbumMaker;

namespace {

constexpr int kW = 320, kH = 240;

double Psnr(const QImage& shown, const BYTE* bits, int stride) {
    double sum = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const QRgb a = shown.pixel(x, y);
            const std::uint32_t b = albumtest::PixelOf(bits, stride, kH, x, y);
            const int d[3] = {qRed(a) - int(b >> 16 & 0xFF), qGreen(a) - int(b >> 8 & 0xFF),
                              qBlue(a) - int(b & 0xFF)};
            for (int v : d)
                sum += v * v;
        }
    const double mse = sum / (3.0 * kW * kH);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(PreviewMatchesDisc, TheFrameShownIsTheDiscFrameOfThatTime) {
    setenv("PIXVANE_SOUND", "silent", 1);
    AlbumMaker maker;
    CAlbum album;
    CSlide* zoomed = AlbumMaker::Add(album, maker.Pattern(), 0.4, 2.0);
    AlbumMaker::PanZoom(zoomed);
    CSlide* titled = AlbumMaker::Add(album, maker.Pattern(), 0.4, 2.0);
    CTextCaption caption;
    CStyledString& text = caption.GetText();
    text.SetFontKey("Arial,20,288,0,0,0,");
    text.SetText("Pixvane");
    text.SetFlags(0x120);
    text.SetTextColor(RGB(255, 255, 0));
    text.SetOutlineWidth(2);
    text.SetOutlineColor(RGB(0, 0, 0));
    caption.SetPosition(0, 0);
    caption.SetTiming(0, 2.0);
    titled->InsertCaption(&caption, -1);

    previewtest::Owner owner;
    CCtrlPreviewAlbum preview(0, 0, maker.Plugins().c_str());
    ASSERT_TRUE(preview.Create(&owner, RECT{0, 0, kW, kH}, WS_CHILD | WS_VISIBLE, 1, 0x401, 0x402));
    preview.SetAlbum(&album, nullptr);

    // Times on both frame grids (20 and 25 a second): the pan-and-zoom
    // under way, the middle of the transition between the slides, the
    // caption over the second slide.
    const int second = preview.GetDirector()->GetNodeFrame(1, TRUE);
    ASSERT_EQ(second % 4, 0);
    const double secondStart = second / 20.0;
    const double times[] = {0.8, 1.6, secondStart - 0.2, secondStart + 0.8};

    // At the preview's rate the disc build draws the very same frames. At
    // the disc's own rate a time falls elsewhere in the span of a zoom or a
    // transition (the engine counts its progress in frames of the clock), so
    // the frames differ by a fraction of a step; a wrong slide, place or
    // caption would fall far below the bound.
    struct Grid {
        double rate;
        double minPsnr;
    } grids[] = {{20, 45.0}, {25, 30.0}};
    for (const Grid& grid : grids) {
        CAlbumFrameSrc disc(TRUE, maker.Plugins().c_str());
        const SIZE size{kW, kH};
        ASSERT_TRUE(disc.Open(&size, 1.0, grid.rate, 1, nullptr));
        ASSERT_TRUE(disc.SetAlbum(&album, nullptr));
        for (double t : times) {
            SCOPED_TRACE(testing::Message() << grid.rate << " a second, at " << t << " s");
            preview.Seek(int(std::lround(t * 20)));
            const QImage shown = preview.Surface().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.width(), kW);
            int stride = 0;
            const BYTE* bits = disc.GetFrame(int(std::lround(t * grid.rate)), &stride);
            ASSERT_NE(bits, nullptr);
            const double psnr = Psnr(shown, bits, stride);
            EXPECT_GE(psnr, grid.minPsnr);
            std::printf("%g a second, %.1f s: %.2f dB\n", grid.rate, t, psnr);
            if (const char* keep = std::getenv("PIXVANE_TEST_KEEP"); keep && *keep) {
                const std::filesystem::path dir =
                    std::filesystem::path(keep) / "PreviewMatchesDisc";
                std::filesystem::create_directories(dir);
                shown.save(QString::fromStdString(
                    (dir / ("preview_" + std::to_string(int(t * 10)) + ".png")).string()));
            }
        }
    }
}

}  // namespace
