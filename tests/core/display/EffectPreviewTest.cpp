// The effect preview's road: the effect director's frames, drawn in the
// frame window as the clock moves, read back from the widget's grab.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "core/display/WndBmpBuffer.h"
#include "core/render/EffectDirector.h"
#include "core/render/TimerGenerate.h"

namespace {

// Mean red minus mean blue over the grab: warm slide A above 0, cool B below.
int Warmth(QWidget* w) {
    const QImage image = w->grab().toImage();
    long long warmth = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            warmth += qRed(image.pixel(x, y)) - qBlue(image.pixel(x, y));
    return int(warmth / (image.width() * image.height()));
}

TEST(EffectPreview, TheWindowShowsEachSlideOfTheLoop) {
    CTimerGenerate clock;
    clock.SetFrameRate(25.0);
    clock.SetFrameCount(200);
    const SIZE size{64, 48};
    CEffectDirector director(&size, &clock);
    director.SetSlides(nullptr);
    CWndBmpBuffer window;
    window.Create("preview", nullptr, RECT{0, 0, 64, 48}, WS_VISIBLE, 0, 1);

    // 2 s slides and 2 s transitions at 25 fps: A from 0, B from 100.
    for (int frame : {0, 30, 110, 140}) {
        SCOPED_TRACE(frame);
        clock.SetPosition(frame, TRUE);
        ImageView* image = director.GetImage();
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->IsBottomUp());
        window.DrawImage(image);
        if (frame < 100)
            EXPECT_GT(Warmth(window.GetWidget()), 40);
        else
            EXPECT_LT(Warmth(window.GetWidget()), -40);
    }
    // Slide A runs from yellow at its top to red at its bottom: the engine's
    // bottom-up frame is shown the right way up.
    clock.SetPosition(30, TRUE);
    window.DrawImage(director.GetImage());
    const QImage shown = window.GetWidget()->grab().toImage();
    EXPECT_GT(qGreen(shown.pixel(5, 2)), qGreen(shown.pixel(5, 45)) + 60);
}

}  // namespace
