#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/TextLayout.h"
#include "tests/platform/gdi/Ink.h"

using pixvane::test::Dib;

namespace {

// Draws the caption with a font of its own, as every caption draw does.
std::vector<std::uint32_t> Draw(const char* text, LONG height) {
    Dib dib(240, 60);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, dib.get());
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT font = CreateFontIndirect(&lf);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(250, 200, 20));
    RECT r{0, 0, 240, 60};
    BeginPath(dc);
    DrawText(dc, text, -1, &r, DT_CENTER | DT_NOPREFIX);
    EndPath(dc);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
    SelectObject(dc, pen);
    StrokeAndFillPath(dc);
    DrawText(dc, text, -1, &r, DT_CENTER | DT_NOPREFIX);
    DeleteDC(dc);
    DeleteObject(font);
    DeleteObject(pen);
    std::vector<std::uint32_t> px;
    for (int y = 0; y < dib.height(); ++y)
        for (int x = 0; x < dib.width(); ++x)
            px.push_back(dib.At(x, y));
    return px;
}

}  // namespace

TEST(GdiTextThreads, CaptionsDrawTheSameOnEveryThread) {
    // The threads meet the face, glyph and coverage caches cold and race to
    // fill them; every drawing must still be the one a lone thread makes.
    const char* texts[] = {"Z\xC3\xB6\x65 \xE6\x9D\xB1", "Lake 2009", "Hello"};
    constexpr int kThreads = 6, kDraws = 12;
    std::vector<std::vector<std::vector<std::uint32_t>>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kDraws; ++i)
                drawn[t].push_back(Draw(texts[(t + i) % 3], 24 + (i % 4) * 2));
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kDraws; ++i)
            EXPECT_TRUE(drawn[t][i] == Draw(texts[(t + i) % 3], 24 + (i % 4) * 2))
                << "thread " << t << " draw " << i;
}
