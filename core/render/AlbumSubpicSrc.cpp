/*
 * Turns an album's non-empty slide subtitles into numbered, timed sub-pictures. GetSubpic walks
 * the slides, adding up their times until it reaches the one asked for, and Draw renders its text
 * on a square-pixel canvas, resizes it into the output and snaps the colours. One output bitmap is
 * shared by all sub-pictures, so a returned pointer holds its picture only until another is drawn
 * or the size changes. GetCount and GetSubpic must number the slides alike, including a blank
 * first one.
 */
#include "core/render/AlbumSubpicSrc.h"

#include <cstring>

#include "core/model/Album.h"
#include "core/model/Slide.h"
#include "core/model/StyledString.h"
#include "media/filter/Filters.h"

namespace {

void FillBytes(PLBmp& bmp, int value) {
    for (int y = 0; y < bmp.GetHeight(); ++y)
        std::memset(bmp.GetLine(y), value, std::size_t(bmp.GetWidth()) * 4);
}

// The resize blends neighbouring pixels; the encoder tells only the three
// colours apart, so every pixel is put back to the nearest of them.
void SnapToColours(PLBmp& bmp) {
    static const int kColours[3][3] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 255}};  // B, G, R
    for (int y = 0; y < bmp.GetHeight(); ++y) {
        BYTE* p = bmp.GetLine(y);
        for (int x = 0; x < bmp.GetWidth(); ++x, p += 4) {
            int best = 0, bestDistance = 1 << 30;
            // Nearest by squared distance, the earlier colour winning a tie. A blended edge of B
            // 120, G 120, R 255 is 36450 from white and 28800 from red, so it becomes red.
            for (int c = 0; c < 3; ++c) {
                const int b = p[0] - kColours[c][0], g = p[1] - kColours[c][1],
                          r = p[2] - kColours[c][2];
                const int d = b * b + g * g + r * r;
                if (d < bestDistance)
                    bestDistance = d, best = c;
            }
            p[0] = BYTE(kColours[best][0]);
            p[1] = BYTE(kColours[best][1]);
            p[2] = BYTE(kColours[best][2]);
            p[3] = 255;
        }
    }
}

}  // namespace

CAlbumSubpicSrc::CAlbumSubpicSrc() {
    m_output.Create(800, 600, 32, true);
}

void CAlbumSubpicSrc::SetAlbum(CAlbum* album) {
    m_album = album;
    m_last = -1;
}

void CAlbumSubpicSrc::SetSize(const SIZE* size) {
    if (!size || size->cx <= 0 || size->cy <= 0)
        return;
    if (m_output.GetWidth() != size->cx || m_output.GetHeight() != size->cy)
        m_output.Create(size->cx, size->cy, 32, true);
    const int h = size->cy;
    // The width follows from the height and the display aspect, not from size->cx: 576 lines give
    // 768 at 4:3 and 1024 at 16:9. The resize in Draw then squeezes this to the output's width.
    const int w = Look().wide ? int(h * 16.0 / 9) : int(h * 4.0 / 3);
    m_draw.Create(w, h, 32, true);
    // The output may have been recreated, so the picture drawn last can't be handed out again.
    m_last = -1;
}

int CAlbumSubpicSrc::GetCount() {
    if (!m_album)
        return 0;
    // Subtitles "", "A", "" count as 2: the blank first and "A". A lone blank first gives 0.
    int count = 0;
    bool blankFirst = false;
    for (int i = 0; i < m_album->GetSlideCount(); ++i) {
        CStyledString text;
        m_album->GetSlide(i)->GetSubtitleText(text);
        if (!text.GetText().empty())
            ++count;
        else if (i == 0)
            ++count, blankFirst = true;
    }
    // A blank first sub-picture is only there to lead into the others.
    return blankFirst && count == 1 ? 0 : count;
}

int CAlbumSubpicSrc::GetColorContrast() {
    return Look().subtitleColours;
}

void CAlbumSubpicSrc::Draw(CStyledString& text) {
    FillBytes(m_output, 0xFF);
    // Without an earlier SetSize the canvas is still empty, so it is made from the output's
    // present size.
    if (m_draw.GetHeight() <= 0) {
        const SIZE size{m_output.GetWidth(), m_output.GetHeight()};
        SetSize(&size);
    }
    // The subtitle is authored for 240 lines; the factor keeps its
    // fraction so that 576 lines scale by 2.4 as the preview does.
    if (!text.ScaleFontSize(FontFactor(m_draw.GetHeight()), nullptr))
        return;
    FillBytes(m_draw, 0xFF);
    text.SetTextColor(0x000000);
    // Red is the low byte here, so this matches the third entry of kColours.
    text.SetOutlineColor(0x0000FF);
    const int safe = Look().tvSafe;
    const int w = m_draw.GetWidth(), h = m_draw.GetHeight();
    // Half of the unsafe share goes to each side: at 90 percent, 768 by 576 gets margins of 38 and
    // 28.
    const int dx = w * (100 - safe) / 200, dy = h * (100 - safe) / 200;
    const RECT rect{dx, dy, w - dx, h - dy};
    // Without antialiasing: edges would bring in colours of their own.
    text.DrawInRect(m_draw.GetHandle(), &rect, FALSE);
    PLFilterResize2(m_output.GetWidth(), m_output.GetHeight()).Apply(&m_draw, &m_output);
    SnapToColours(m_output);
}

const void* CAlbumSubpicSrc::GetSubpic(int index, int* width, int* height, int* stride,
                                       double* start, double* duration) {
    // On failure every output is zeroed and null is returned. Only start and duration may be null.
    auto result = [&](bool drawn) -> const void* {
        *width = drawn ? m_output.GetWidth() : 0;
        *height = drawn ? m_output.GetHeight() : 0;
        *stride = drawn ? (m_output.IsBottomUp() ? -m_output.GetBytesPerLine()
                                                 : m_output.GetBytesPerLine())
                        : 0;
        if (start)
            *start = drawn ? m_lastStart : 0;
        if (duration)
            *duration = drawn ? m_lastDuration : 0;
        return drawn ? m_output.GetLowestRow() : nullptr;
    };
    if (index >= 0 && index == m_last)
        return result(true);
    if (!m_album || index < 0)
        return result(false);
    double t = 0.0;
    // Counts down the sub-pictures still to pass; slides without text don't use up a number.
    int n = index;
    for (int i = 0; i < m_album->GetSlideCount(); ++i) {
        CSlide* slide = m_album->GetSlide(i);
        CStyledString text;
        slide->GetSubtitleText(text);
        double picture = 0, transition = 0;
        slide->GetTimes(&picture, &transition, nullptr);
        // A subtitle starts once its slide's transition is over. With transitions of 1 s and
        // pictures of 5 s, the first slide's starts at 1 and the second's at 7, each lasting 5.
        t += transition;
        // A space makes the blank first slide take number 0, as GetCount counts it.
        if (i == 0 && text.GetText().empty())
            text.SetText(std::string(1, ' '));
        if (!text.GetText().empty()) {
            if (n == 0) {
                // Written this way, the test turns away NaN as well as zero and negative times.
                if (!(picture > 0))
                    return result(false);
                Draw(text);
                m_last = index;
                m_lastStart = t;
                m_lastDuration = picture;
                return result(true);
            }
            --n;
        }
        t += picture;
    }
    return result(false);
}
