// The DVD sub-picture encoder: its run-length codes and control sequences,
// and units that FFmpeg's decoder turns back into the source bitmap.
#include "output/dvd/DvdSubpic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "output/encode/McMpgEngine.h"
#include "tests/support/TestSources.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace pixvane::test;
namespace fs = std::filesystem;

namespace {

// Reference colours of pixel values 0..3 as the pipeline gives them: white,
// red, blue, black (red in the lowest byte).
constexpr COLORREF kRef[4] = {0xFFFFFF, 0x0000FF, 0xFF0000, 0x000000};
const BYTE kBgr[4][3] = {{255, 255, 255}, {0, 0, 255}, {255, 0, 0}, {0, 0, 0}};

// A bottom-line-first 32-bit picture of rows given as pixel values.
std::vector<BYTE> PictureOf(const std::vector<std::vector<int>>& rows) {
    const std::size_t w = rows[0].size(), h = rows.size();
    std::vector<BYTE> px(w * h * 4);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            BYTE* p = &px[((h - 1 - y) * w + x) * 4];
            const int v = rows[y][x];
            p[0] = kBgr[v][0], p[1] = kBgr[v][1], p[2] = kBgr[v][2], p[3] = 255;
        }
    return px;
}

struct Encoded {
    int result = 0;
    std::vector<BYTE> unit;
};

Encoded EncodeRows(const std::vector<std::vector<int>>& rows, BYTE pal = 1, double start = -1,
                   double duration = -1, BOOL prefix = FALSE) {
    auto px = PictureOf(rows);
    std::unique_ptr<LDvdSubpic> u(LDvdSubpic::Create(px.data(), pal, int(rows[0].size()),
                                                     int(rows.size()), kRef[0], kRef[1], kRef[2],
                                                     kRef[3], 0, 0, start));
    EXPECT_NE(nullptr, u);
    u->SetDuration(duration);
    BYTE* buf = nullptr;
    int count = 0;
    Encoded e;
    e.result = LDvdSubpic::Encode(u.get(), &buf, &count, prefix);
    e.unit.assign(buf, buf + count);
    std::free(buf);
    return e;
}

int Get16(const std::vector<BYTE>& b, std::size_t at) {
    return (b[at] << 8) | b[at + 1];
}

}  // namespace

TEST(DvdSubpic, RunLengthCodes) {
    struct Case {
        const char* what;
        std::vector<int> line;
        std::vector<BYTE> bytes;  // the line's codes, padded to a byte
    };
    auto runs = [](std::initializer_list<std::pair<int, int>> r) {
        std::vector<int> line;
        for (auto [n, v] : r)
            line.insert(line.end(), std::size_t(n), v);
        return line;
    };
    const Case cases[] = {
        {"one value to the end of a 720-pixel line", runs({{720, 1}}), {0x00, 0x01}},
        {"runs of 1, 4, 16 and 64",
         runs({{1, 2}, {4, 1}, {16, 3}, {64, 2}, {3, 0}}),
         {0x61, 0x10, 0x43, 0x01, 0x02, 0xC0}},
        {"255 is the longest counted run", runs({{255, 3}, {2, 0}}), {0x03, 0xFF, 0x80}},
        {"longer runs inside a line split at 255",
         runs({{300, 1}, {2, 2}}),
         {0x03, 0xFD, 0x0B, 0x5A}},
        {"a long last run fills the line", runs({{2, 1}, {400, 2}}), {0x90, 0x00, 0x20}},
    };
    for (const Case& c : cases) {
        // Two lines, so that the bottom field starts right after the top one.
        const Encoded e = EncodeRows({c.line, c.line});
        ASSERT_EQ(0, e.result) << c.what;
        // SET_DSPXA follows FSTA_DSP, SET_COLOR, SET_CONTR and SET_DAREA.
        const std::size_t dspxa = std::size_t(Get16(e.unit, 2)) + 4 + 1 + 3 + 3 + 7;
        ASSERT_EQ(0x06, e.unit[dspxa]);
        const int bottom = Get16(e.unit, dspxa + 3);
        EXPECT_EQ(4 + int(c.bytes.size()), bottom) << c.what;
        EXPECT_EQ(c.bytes,
                  std::vector<BYTE>(e.unit.begin() + 4, e.unit.begin() + 4 + c.bytes.size()))
            << c.what;
    }
    // A line of alternating pixels needs 360 bytes: too long.
    std::vector<int> alternating(720);
    for (int i = 0; i < 720; ++i)
        alternating[std::size_t(i)] = i & 1;
    EXPECT_EQ(-222, EncodeRows({alternating, alternating}).result);
}

TEST(DvdSubpic, ControlSequences) {
    const std::vector<int> line(32, 0);
    // Unknown start (a menu highlight): forced display, no stop.
    Encoded e = EncodeRows({line, line});
    ASSERT_EQ(0, e.result);
    std::size_t seq = std::size_t(Get16(e.unit, 2));
    EXPECT_EQ(0, Get16(e.unit, seq));             // delay 0
    EXPECT_EQ(int(seq), Get16(e.unit, seq + 2));  // the last sequence points at itself
    EXPECT_EQ(0x00, e.unit[seq + 4]);             // FSTA_DSP
    // SET_COLOR and SET_CONTR with nothing set: 03 32 10 and 04 55 50.
    EXPECT_EQ((std::vector<BYTE>{0x03, 0x32, 0x10, 0x04, 0x55, 0x50}),
              std::vector<BYTE>(e.unit.begin() + seq + 5, e.unit.begin() + seq + 11));
    EXPECT_EQ(0xFF, e.unit.back());
    EXPECT_EQ(int(e.unit.size()), Get16(e.unit, 0));

    // Known start, no duration: STA_DSP, then a stop after 2 s (delay 175).
    e = EncodeRows({line, line}, 1, 3.0);
    ASSERT_EQ(0, e.result);
    seq = std::size_t(Get16(e.unit, 2));
    EXPECT_EQ(0x03, e.unit[seq + 4]);  // no forced start
    const std::size_t second = std::size_t(Get16(e.unit, seq + 2));
    EXPECT_GT(second, seq);
    EXPECT_EQ(0x01, e.unit[second - 2]);  // STA_DSP ends the first sequence
    EXPECT_EQ(175, Get16(e.unit, second));
    EXPECT_EQ(int(second), Get16(e.unit, second + 2));
    EXPECT_EQ(0x02, e.unit[second + 4]);  // STP_DSP

    // The stop delay is 16 bits of 1024/90000 s: durations past it hold the
    // longest delay instead of wrapping to a short one.
    const struct {
        double duration;
        int delay;
    } stops[] = {{1.0, 87}, {745.0, 65478}, {746.0, 65535}, {3600.0, 65535}};
    for (const auto& c : stops) {
        e = EncodeRows({line, line}, 1, 3.0, c.duration);
        ASSERT_EQ(0, e.result);
        seq = std::size_t(Get16(e.unit, 2));
        EXPECT_EQ(c.delay, Get16(e.unit, std::size_t(Get16(e.unit, seq + 2)))) << c.duration;
    }

    // The 27 MHz start in front of the unit is rounded, not cut to 1/27 s.
    e = EncodeRows({line, line}, 1, 1.55, 1.0, TRUE);
    ASSERT_EQ(0, e.result);
    const std::int64_t ticks = (std::int64_t(Get16(e.unit, 0)) << 48) |
                               (std::int64_t(Get16(e.unit, 2)) << 32) |
                               (std::int64_t(Get16(e.unit, 4)) << 16) | Get16(e.unit, 6);
    EXPECT_EQ(41850000, ticks);
    EXPECT_EQ(int(e.unit.size()) - 8, Get16(e.unit, 8));
}

TEST(DvdSubpic, AFullPalPictureLosesItsLowestLines) {
    std::vector<BYTE> px(720 * 576 * 4, 255);
    std::unique_ptr<LDvdSubpic> u(
        LDvdSubpic::Create(px.data(), 1, 720, 576, kRef[0], kRef[1], kRef[2], kRef[3], -1, -1, -1));
    ASSERT_NE(nullptr, u);
    EXPECT_EQ(720, u->GetWidth());
    EXPECT_EQ(572, u->GetHeight());
    BYTE* buf = nullptr;
    int count = 0;
    ASSERT_EQ(0, LDvdSubpic::Encode(u.get(), &buf, &count, FALSE));
    std::vector<BYTE> unit(buf, buf + count);
    std::free(buf);
    // SET_DAREA: columns 0..719, lines 2..573.
    const std::size_t seq = std::size_t(Get16(unit, 2));
    const std::size_t area = seq + 4 + 1 + 3 + 3;
    ASSERT_EQ(0x05, unit[area]);
    EXPECT_EQ((std::vector<BYTE>{0x00, 0x02, 0xCF, 0x00, 0x22, 0x3D}),
              std::vector<BYTE>(unit.begin() + area + 1, unit.begin() + area + 7));
}

namespace {

// Sub-picture units of a program stream decoded by FFmpeg's dvdsub decoder.
std::vector<AVSubtitle> DecodeSubtitles(const std::string& file) {
    std::vector<AVSubtitle> out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, file.c_str(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(fmt, nullptr);
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (index >= 0 && ctx && avcodec_open2(ctx, codec, nullptr) == 0) {
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == index) {
                AVSubtitle sub{};
                int got = 0;
                if (avcodec_decode_subtitle2(ctx, &sub, &got, pkt) >= 0 && got)
                    out.push_back(sub);
            }
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return out;
}

}  // namespace

TEST(DvdSubpic, FfmpegDecodesTheMultiplexedUnitsBackToTheSourceBitmap) {
    for (bool topDown : {false, true}) {
        MovingFrames video(720, 576, 25.0, 50);
        Subpics subs(720, 576, {{0.2, 0.5}, {1.0, 0.6}}, topDown);
        TempDir dir;
        const fs::path out = dir / "subs.mpg";
        CMcMpgEngine engine;
        engine.SetFormat(kFormatDvd, 1, FALSE);
        ASSERT_EQ(0, engine.Encode(&video, nullptr, &subs, out.c_str(), nullptr))
            << engine.GetError();
        KeepForLooking(out);
        std::vector<AVSubtitle> decoded = DecodeSubtitles(out.string());
        ASSERT_EQ(2u, decoded.size());
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            AVSubtitle& sub = decoded[i];
            ASSERT_EQ(1u, sub.num_rects);
            const AVSubtitleRect* r = sub.rects[0];
            // Shown from line 2 (the encoder's placement); the decoder crops
            // the rectangle to the visible pixels.
            int mismatches = 0, visible = 0;
            for (int y = 0; y < r->h; ++y)
                for (int x = 0; x < r->w; ++x) {
                    const int want = Subpics::Value(int(i), r->x + x, r->y + y - 2, 720, 576);
                    // Pixel values: background 0, text 3 (black), outline 1 (red).
                    const int value = want == 0 ? 0 : want == 1 ? 3 : 1;
                    const int got = r->data[0][y * r->linesize[0] + x];
                    mismatches += got != value;
                    visible += got == 1;
                }
            EXPECT_EQ(0, mismatches) << "unit " << i << (topDown ? " top-down" : "");
            EXPECT_GT(visible, 100);
            EXPECT_GT(sub.end_display_time, 0u);
            avsubtitle_free(&sub);
        }
    }
}
