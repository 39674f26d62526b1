#pragma once

// Albums for the director and source tests: slides of solid-colour (PNG) or
// patterned (JPEG) pictures, timed as the test says, with the
// test plug-in's cross-fade as the only transition there is (a plug-ins
// folder of the test's own), and frames read back as the picture is seen.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Album.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "services/Settings.h"
#include "tests/Effects/PluginFolder.h"
#include "tests/core/render/ClipFixtures.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDir.h"

namespace albumtest {

using pixvane::test::TempDir;

// 0xAARRGGBB at (x, y) from the top of a block given as a source hands it out.
inline std::uint32_t PixelOf(const BYTE* bits, int stride, int height, int x, int y) {
    const int row = stride < 0 ? height - 1 - y : y;
    const BYTE* p = bits + std::ptrdiff_t(row) * std::abs(stride) + 4 * x;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline std::uint64_t HashFrame(const BYTE* bits, int stride, int width, int height) {
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < height; ++y) {
        const BYTE* row = bits + std::ptrdiff_t(y) * std::abs(stride);
        for (int i = 0; i < width * 4; ++i)
            h = (h ^ row[i]) * 1099511628211ull;
    }
    return h;
}

// Every channel within tolerance.
inline bool Close(std::uint32_t a, std::uint32_t b, int tolerance = 2) {
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > tolerance)
            return false;
    return true;
}

// The cross-fade of the test plug-in between two opaque colours at step k
// of n frames, byte by byte as it computes it.
inline std::uint32_t Blend(std::uint32_t from, std::uint32_t to, int k, int n) {
    if (n < 2)
        return 0;
    std::uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        const int a = int(from >> s & 0xFF), b = int(to >> s & 0xFF);
        out |= std::uint32_t(a + (b - a) * k / (n - 1)) << s;
    }
    return out;
}

class AlbumMaker {
public:
    AlbumMaker() : m_dir("pxvn-album"), m_plugins("pxvn-album-plugins") {
        m_plugins.Add("TestPlugin", "TestPlugin.so");
        // The profile of the test process starts without a logo.
        WriteSettingString("WmStd", "");
        WriteSettingString("WmWide", "");
        WriteSettingInt("AspRatio", 0);
        WriteSettingInt("TVSafe", 90);
    }
    std::string Plugins() const { return m_plugins.str(); }
    const TempDir& Dir() const { return m_dir; }

    // A 5:4 picture (it fills a 720 x 576 frame exactly) of one colour.
    std::string Solid(std::uint32_t argb) {
        const std::string name = "solid" + std::to_string(m_count++) + ".png";
        return cliptest::WritePng(m_dir, name, 200, 160, [&](int, int) { return argb; }).string();
    }
    std::string Pattern(int w = 400, int h = 320) {
        const std::string name = "pattern" + std::to_string(m_count++) + ".jpg";
        return cliptest::WriteJpeg(m_dir, name, w, h, cliptest::TestPattern).string();
    }

    static CSlide* Add(CAlbum& album, const std::string& picture, double transition,
                       double pictureTime) {
        CSlide* slide = album.InsertPictureFile(picture, -1);
        slide->SetTransition("Fade Plugin");
        slide->SetTransitionTime(transition);
        slide->SetPictureTime(pictureTime);
        return slide;
    }
    // A zoom from the whole picture to its centre and a pan to the right.
    static void PanZoom(CSlide* slide) {
        CAlbumItem* item = slide->GetMainItem();
        item->ResetKeyFrames(TRUE);
        item->AddKeyFrame(0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0, 0);
        item->AddKeyFrame(1.0, 0.15, -0.1, 1.6, 0.0, 1.0, 0, 0);
    }
    static void Closing(CAlbum& album, double seconds) {
        album.SetTransition("Fade Plugin", &seconds);
    }

private:
    TempDir m_dir;
    pixvane::test::PluginFolder m_plugins;
    int m_count = 0;
};

}  // namespace albumtest
