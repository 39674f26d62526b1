// The strip tool run over a transition that shows the row order it is given:
// pictures and frames reach the plug-in as the program hands them over
// (bottom-up, negative strides), the strip shows them upright, and the
// pictures are the wallpaper package's photographs.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/Wallpapers.h"

namespace fs = std::filesystem;

namespace {

// Mean absolute difference of the colour bytes over the rows above the last.
double Difference(const QImage& a, int ax, const QImage& b) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y + 1 < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const QRgb p = a.pixel(ax + x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
            n += 3;
        }
    return sum / n;
}

}  // namespace

TEST(EffectStrips, TransitionsGetTheProgramsRowOrderAndPhotographs) {
    const auto photos = pixvane::test::Wallpapers();
    ASSERT_GE(photos.size(), 12u) << "scripts/setup installs plasma-workspace-wallpapers";
    pixvane::test::TempDir out("pxvn-row-order");
    const int w = 96, h = 54;
    const fs::path log = out / "log.txt";
    const std::string cmd = std::string("'") + PIXVANE_EFFECT_STRIPS + "' '" +
                            PIXVANE_TEST_PLUGINS + "/RowOrderPlugin.so' '" + out.str() + "' " +
                            std::to_string(w) + " " + std::to_string(h) + " 9 > '" + log.string() +
                            "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string said = pixvane::test::ReadFileBytes(log);
    EXPECT_EQ(said.find("not rendered"), std::string::npos) << "a stride was not bottom-up\n"
                                                            << said;
    const fs::path file = out / "0_Row Order.png";
    pixvane::test::KeepForLooking(file);
    const QImage strip = QImage(QString::fromStdString(file.string()));
    ASSERT_EQ(strip.size(), QSize(5 * w + 4 * 4, h));

    // The row first in memory is the frame's bottom row in every frame.
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE(slot);
        int bottom = 0, top = 0;
        for (int x = 0; x < w; ++x) {
            bottom += strip.pixel(slot * (w + 4) + x, h - 1) == qRgb(255, 255, 255);
            top += strip.pixel(slot * (w + 4) + x, 0) == qRgb(255, 255, 255);
        }
        EXPECT_EQ(bottom, w);
        EXPECT_LT(top, w);
    }
    // The first frames show the first photograph upright, the last ones the
    // seventh of twelve (frames 0, 2, 4 go, 6 and 8 come).
    auto fill = [&](const fs::path& p) {
        const QImage s =
            QImage(QString::fromStdString(p.string()))
                .scaled(w, h, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        return s.copy((s.width() - w) / 2, (s.height() - h) / 2, w, h);
    };
    const QImage first = fill(photos[0]), seventh = fill(photos[6 * photos.size() / 12]);
    const double upright = Difference(strip, 0, first);
    EXPECT_LT(upright, 12);
    EXPECT_LT(upright * 2, Difference(strip, 0, first.mirrored(false, true))) << "upside down";
    EXPECT_LT(Difference(strip, 4 * (w + 4), seventh), 12);
}
