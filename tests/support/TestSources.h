#pragma once

// Sources for the encode tests: rendered-looking moving frames, a tone, and
// sub-pictures; and the copy of written streams for a person to look at.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/render/VideoSrc.h"
#include "tests/support/TempDir.h"
#include "media/audio/AudioSrc.h"

namespace pixvane::test {

// Bottom-up 32-bit frames like the album source's: a soft background that
// drifts, a textured band and a box that moves across. With motion 0 only
// the box moves (a cheap, low-motion album).
class MovingFrames : public IVideoSrc {
public:
    MovingFrames(int width, int height, double rate, int count, int motion = 1)
        : m_w(width),
          m_h(height),
          m_rate(rate),
          m_count(count),
          m_motion(motion),
          m_pixels(std::size_t(width) * height * 4) {}

    double GetFrameRate() override { return m_rate; }
    void GetFrameSize(int* w, int* h) override {
        *w = m_w;
        *h = m_h;
    }
    int GetBitsPerPixel() override { return 32; }
    int GetFrameCount() override { return m_count; }
    const BYTE* GetFrame(int index, int* stride) override {
        if (index < 0 || index >= m_count || index == m_failAt)
            return nullptr;
        Draw(index);
        *stride = -m_w * 4;
        ++m_served;
        return m_pixels.data();
    }
    void FailAt(int index) { m_failAt = index; }
    int Served() const { return m_served; }

    // The picture row y from the top, as drawn for frame index.
    static void Pixel(int index, int x, int y, int motion, BYTE* bgra) {
        const int t = motion ? index : 0;
        const int band = ((x + 3 * t) / 8 + (y / 8)) & 1;
        bgra[0] = BYTE(40 + (x + 2 * t) % 160);
        bgra[1] = BYTE(60 + (y + t) % 120 + band * 40);
        bgra[2] = BYTE(90 + ((x ^ y) & 63));
        bgra[3] = 255;
    }

private:
    void Draw(int index) {
        // Rows are stored bottom-up: memory row r is picture row h-1-r.
        const bool full = m_motion || m_drawn < 0;
        if (full) {
            for (int y = 0; y < m_h; ++y) {
                BYTE* row = m_pixels.data() + std::size_t(m_h - 1 - y) * m_w * 4;
                for (int x = 0; x < m_w; ++x)
                    Pixel(index, x, y, m_motion, row + 4 * x);
            }
        } else {
            Box(m_drawn, false);
        }
        Box(index, true);
        m_drawn = index;
    }
    void Box(int index, bool on) {
        const int size = m_h / 6;
        const int x0 = (index * 4) % (m_w - size), y0 = m_h / 3 + (index % 50);
        for (int y = y0; y < y0 + size && y < m_h; ++y) {
            BYTE* row = m_pixels.data() + std::size_t(m_h - 1 - y) * m_w * 4;
            for (int x = x0; x < x0 + size; ++x) {
                if (on) {
                    row[4 * x] = 30, row[4 * x + 1] = 200, row[4 * x + 2] = 230;
                } else {
                    Pixel(0, x, y, 0, row + 4 * x);
                }
            }
        }
    }

    int m_w, m_h;
    double m_rate;
    int m_count, m_motion;
    std::vector<BYTE> m_pixels;
    int m_drawn = -1;
    int m_failAt = -1;
    int m_served = 0;
};

// A sine tone, 16-bit stereo, converted to whatever rate it is asked for.
class Tone : public IAudioSrc {
public:
    Tone(double seconds, double hz = 440.0)
        : IAudioSrc(44100, 2, 16), m_seconds(seconds), m_hz(hz) {}
    BOOL Open() override { return TRUE; }
    void Close() override {}
    void SetFormat(int rate, int channels, int bits) override {
        m_rate = rate;
        m_channels = channels;
        m_bits = bits;
        m_pos = 0;
    }
    std::int64_t GetLength() override { return std::int64_t(std::llround(m_seconds * m_rate)); }
    std::int64_t Seek(std::int64_t pos, int) override { return m_pos = pos; }
    std::int64_t GetPosition() override { return m_pos; }
    std::uint8_t* Read(int* count) override {
        const std::int64_t left = GetLength() - m_pos;
        const int n = int(std::min<std::int64_t>(*count, left));
        *count = n > 0 ? n : 0;
        if (n <= 0)
            return nullptr;
        m_buf.resize(std::size_t(n) * 2);
        for (int i = 0; i < n; ++i) {
            const double v = std::sin(2 * M_PI * m_hz * double(m_pos + i) / m_rate);
            m_buf[2 * i] = m_buf[2 * i + 1] = std::int16_t(std::lround(v * 12000));
        }
        m_pos += n;
        return reinterpret_cast<std::uint8_t*>(m_buf.data());
    }

private:
    double m_seconds, m_hz;
    std::int64_t m_pos = 0;
    std::vector<std::int16_t> m_buf;
};

// Sub-pictures drawn in the three colours the album's subtitles use: white
// background, black text and a red outline (as 32-bit B, G, R, A).
class Subpics : public ISubpicSrc {
public:
    struct Item {
        double start, duration;
    };
    Subpics(int width, int height, std::vector<Item> items, bool topDown = false)
        : m_w(width),
          m_h(height),
          m_items(std::move(items)),
          m_topDown(topDown),
          m_pixels(std::size_t(width) * height * 4) {}

    void SetSize(const SIZE* size) override {
        m_w = size->cx;
        m_h = size->cy;
        m_pixels.assign(std::size_t(m_w) * m_h * 4, 0);
    }
    int GetCount() override { return int(m_items.size()); }
    int GetColorContrast() override { return 0xF200F3; }
    const void* GetSubpic(int index, int* w, int* h, int* stride, double* start,
                          double* duration) override {
        if (index < 0 || index >= GetCount())
            return nullptr;
        for (int y = 0; y < m_h; ++y) {  // y from the top of the picture
            const int row = m_topDown ? y : m_h - 1 - y;
            BYTE* p = m_pixels.data() + std::size_t(row) * m_w * 4;
            for (int x = 0; x < m_w; ++x) {
                const int v = Value(index, x, y, m_w, m_h);
                static const BYTE kBgr[3][3] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 255}};
                p[4 * x] = kBgr[v][0], p[4 * x + 1] = kBgr[v][1], p[4 * x + 2] = kBgr[v][2];
                p[4 * x + 3] = 255;
            }
        }
        *w = m_w;
        *h = m_h;
        *stride = m_topDown ? m_w * 4 : -m_w * 4;
        if (start)
            *start = m_items[index].start;
        if (duration)
            *duration = m_items[index].duration;
        return m_pixels.data();
    }

    // 0 background, 1 text, 2 outline: a bar of text with an outline and a
    // few glyph-like gaps, moved by the index.
    static int Value(int index, int x, int y, int w, int h) {
        const int top = h - h / 5 - 20 * index % 40, bottom = top + 30;
        const int left = w / 6 + 12 * index, right = w - w / 6;
        if (y < top - 2 || y > bottom + 2 || x < left - 2 || x > right + 2)
            return 0;
        if (y < top || y > bottom || x < left || x > right)
            return 2;
        return (x - left) % 24 < 18 ? 1 : 0;
    }

private:
    int m_w, m_h;
    std::vector<Item> m_items;
    bool m_topDown;
    std::vector<BYTE> m_pixels;
};

}  // namespace pixvane::test
