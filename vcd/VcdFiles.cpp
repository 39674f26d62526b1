// The control files a player reads first: INFO, ENTRIES and, on SVCD images,
// TRACKS.SVD, SEARCH.DAT and EXT/SCANDATA.DAT.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vcd/VcdImage.h"
#include "vcd/VcdLayout.h"
#include "vcd/VcdUtil.h"

namespace {

bool Pal(int vsize) {
    return vsize == 288 || vsize == 576;
}

int VideoType(const VcdMpegInfo& m) {
    if (m.video[0].seen)
        return Pal(m.video[0].vsize) ? 7 : 3;
    if (m.video[2].seen)
        return Pal(m.video[2].vsize) ? 6 : 2;
    if (m.video[1].seen)
        return Pal(m.video[1].vsize) ? 5 : 1;
    return 0;
}

int AudioType(const VcdImage& image, const VcdMpegInfo& m) {
    if (image.Cap(VCD_CAP_SVCD_FILES)) {
        if (!m.audio[0].seen)
            return 0;
        return m.audio[2].seen ? 3 : m.audio[1].seen ? 2 : 1;
    }
    switch (m.audio[0].mode) {
        case 1:
        case 2:
            return 2;
        case 3:
            return 3;
        case 4:
            return 1;
        default:
            return 0;
    }
}

int OgtType(const VcdImage& image, const VcdMpegInfo& m) {
    if (!image.Cap(VCD_CAP_SVCD_FILES))
        return 0;
    if (m.ogt[0] && m.ogt[1] && (m.ogt[2] || m.ogt[3]))
        return 3;
    if (m.ogt[0] && m.ogt[1])
        return 2;
    return m.ogt[0] ? 1 : 0;
}

uint8_t Content(const VcdImage& image, const VcdMpegInfo& m) {
    return static_cast<uint8_t>(AudioType(image, m) | VideoType(m) << 2 | OgtType(image, m) << 6);
}

bool PalSequence(const VcdMpegInfo& m) {
    const int f = VcdVideoFormat(m.video[0]);
    return f == 1 || f == 4 || Pal(m.video[0].vsize);
}

// Playing time as BCD minutes, seconds and frames (of 75).
void PlayingTime(double t, uint8_t* out) {
    if (t >= 6000) {
        out[0] = VcdBcd(99);
        out[1] = VcdBcd(59);
        out[2] = VcdBcd(74);
        return;
    }
    const unsigned whole = static_cast<unsigned>(t);
    out[0] = VcdBcd(whole / 60);
    out[1] = VcdBcd(whole % 60);
    out[2] = VcdBcd(static_cast<unsigned>(std::floor((t - whole) * 75)));
}

// Cumulative playing time of tracks 0..i as MSF, whole seconds modulo 6000;
// the frames (of 75) only where the table keeps them.
void CumulativeTime(const VcdImage& image, std::size_t i, uint8_t* out, bool frames) {
    double t = 0;
    for (std::size_t k = 0; k <= i; ++k)
        t += image.m_sequences[k].source->Info().playingTime;
    const uint64_t whole = static_cast<uint64_t>(t);
    const uint32_t f = frames ? std::min(74u, static_cast<uint32_t>((t - whole) * 75)) : 0;
    VcdMsf(static_cast<uint32_t>(whole % 6000) * 75 + f, out);
}

uint32_t Points(double seconds) {
    return static_cast<uint32_t>(std::ceil(2 * seconds - 1e-9));
}

struct ScanPoint {
    uint32_t sector;
    double time;
};

// The access points of motion video of one sequence (or, without any, its
// first data sector), as absolute sectors with times offset by `base`.
void CollectPoints(const VcdImage& image, const VcdSequence& s, double base,
                   std::vector<ScanPoint>& out) {
    const uint32_t first = image.m_fsSize + s.relativeStart + image.m_frontMargin;
    const auto& aps = s.source->Info().video[0].accessPoints;
    if (aps.empty())
        out.push_back({first, base});
    for (const VcdAccessPoint& a : aps)
        out.push_back({first + a.packet, base + a.time});
}

// The point nearest to each half second, moving forward only.
void PickPoints(const std::vector<ScanPoint>& pts, uint32_t count, uint8_t* out) {
    std::size_t cur = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const double t = k * 0.5;
        while (cur + 1 < pts.size() &&
               std::fabs(pts[cur + 1].time - t) < std::fabs(pts[cur].time - t))
            ++cur;
        VcdSectorMsf(pts.empty() ? 0 : pts[cur].sector, out + 3 * k);
    }
}

double TotalTime(const VcdImage& image) {
    double t = 0;
    for (const VcdSequence& s : image.m_sequences)
        t += s.source->Info().playingTime;
    return t;
}

}  // namespace

void VcdWriteInfo(const VcdImage& image, uint8_t* b) {
    std::memset(b, 0, 2048);
    static const struct {
        const char* id;
        uint8_t version, profile;
    } kSystem[] = {{"VIDEO_CD", 1, 0},
                   {"VIDEO_CD", 1, 1},
                   {"VIDEO_CD", 2, 0},
                   {"SUPERVCD", 1, 0},
                   {"HQ-VCD  ", 1, 1}};
    const auto& sys = kSystem[image.m_type - 1];
    std::memcpy(b, sys.id, 8);
    b[8] = sys.version;
    b[9] = sys.profile;
    VcdCopyField(b + 10, image.m_albumId, 16);
    VcdPutBE16(b + 26, static_cast<uint16_t>(image.m_volumeCount));
    VcdPutBE16(b + 28, static_cast<uint16_t>(image.m_volumeNumber));
    if (image.Cap(VCD_CAP_PAL_FLAGS))
        for (std::size_t i = 0; i < image.m_sequences.size() && i < 98; ++i)
            if (PalSequence(image.m_sequences[i].source->Info()))
                b[30 + i / 8] |= static_cast<uint8_t>(1 << (i % 8));
    const bool pbc = VcdPbcPresent(image);
    if (image.Cap(VCD_CAP_PBC)) {
        b[43] = static_cast<uint8_t>(
            (image.m_restriction & 3) << 1 | (image.m_nextVolLid2 ? 0x20 : 0) |
            (image.m_nextVolSeq2 ? 0x40 : 0) | (image.Cap(VCD_CAP_PBC_EXT) && pbc ? 0x80 : 0));
        VcdPutBE32(b + 44, pbc ? image.m_psdSize : 0);
        b[51] = pbc ? 8 : 0;
        VcdPutBE16(b + 52, static_cast<uint16_t>(VcdPbcListCount(image)));
    }
    if (!image.m_segments.empty()) {
        VcdSectorMsf(image.m_infoAreaEnd, b + 48);
        VcdPutBE16(b + 54, static_cast<uint16_t>(image.SegmentUnits()));
        std::size_t unit = 0;
        for (const VcdSegment& s : image.m_segments) {
            const uint8_t c = Content(image, s.source->Info());
            for (uint32_t k = 0; k < s.count && 56 + unit < 2048; ++k, ++unit)
                b[56 + unit] = static_cast<uint8_t>(c | (k ? 0x20 : 0));
        }
    }
}

void VcdWriteEntries(const VcdImage& image, uint8_t* b) {
    std::memset(b, 0, 2048);
    const bool svd = image.m_type == VCD_TYPE_SVCD && image.m_svcdEntrySvd;
    std::memcpy(b, svd ? "ENTRYSVD" : "ENTRYVCD", 8);
    b[8] = image.m_type == VCD_TYPE_VCD20 ? 2 : 1;
    b[9] = 0;
    const std::size_t n = std::min<std::size_t>(image.m_sequences.size(), 500);
    VcdPutBE16(b + 10, static_cast<uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        uint8_t* e = b + 12 + 4 * i;
        e[0] = VcdBcd(static_cast<unsigned>(i + 2));
        VcdSectorMsf(image.m_fsSize + image.m_sequences[i].relativeStart, e + 1);
    }
}

void VcdWriteTracks(const VcdImage& image, uint8_t* b) {
    std::memset(b, 0, 2048);
    std::memcpy(b, "TRACKSVD", 8);
    b[8] = 1;
    const std::size_t n = image.m_sequences.size();
    b[10] = static_cast<uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const VcdMpegInfo& m = image.m_sequences[i].source->Info();
        if (image.m_svcdTracksAlt) {
            uint8_t* t = b + 11 + 5 * i;
            CumulativeTime(image, i, t, false);
            for (int j = 0; j < 4; ++j)
                if (m.ogt[j])
                    t[3] |= static_cast<uint8_t>(1 << (2 * j));
            t[4] = static_cast<uint8_t>((m.audio[0].seen ? 2 : 0) + (m.audio[1].seen ? 0x20 : 0));
        } else {
            PlayingTime(m.playingTime, b + 11 + 3 * i);
            b[11 + 3 * n + i] = Content(image, m);
        }
    }
}

uint32_t VcdSearchSize(const VcdImage& image) {
    return 13 + 3 * Points(TotalTime(image));
}

void VcdWriteSearch(const VcdImage& image, uint8_t* b) {
    const uint32_t points = Points(TotalTime(image));
    std::memcpy(b, "SEARCHSV", 8);
    b[8] = 1;
    b[9] = 0;
    VcdPutBE16(b + 10, static_cast<uint16_t>(points));
    b[12] = 1;  // half-second steps
    std::vector<ScanPoint> pts;
    double base = 0;
    for (const VcdSequence& s : image.m_sequences) {
        CollectPoints(image, s, base, pts);
        base += s.source->Info().playingTime;
    }
    PickPoints(pts, points, b + 13);
}

uint32_t VcdScandataSize(const VcdImage& image) {
    uint32_t points = 0;
    for (const VcdSequence& s : image.m_sequences)
        points += Points(s.source->Info().playingTime);
    return 18 + 6 * static_cast<uint32_t>(image.m_sequences.size()) + 3 * points;
}

void VcdWriteScandata(const VcdImage& image, uint8_t* b) {
    const uint32_t n = static_cast<uint32_t>(image.m_sequences.size());
    std::memcpy(b, "SCAN_VCD", 8);
    b[8] = 1;
    b[9] = 0;
    VcdPutBE16(b + 10, static_cast<uint16_t>(Points(TotalTime(image))));
    VcdPutBE16(b + 12, static_cast<uint16_t>(n));
    VcdPutBE16(b + 14, 0);
    for (uint32_t i = 0; i < n; ++i)
        CumulativeTime(image, i, b + 16 + 3 * i, true);
    VcdPutBE16(b + 16 + 3 * n, static_cast<uint16_t>(3 * n));
    uint32_t before = 0;
    uint8_t* points = b + 18 + 6 * n;
    for (uint32_t i = 0; i < n; ++i) {
        const VcdSequence& s = image.m_sequences[i];
        uint8_t* t = b + 18 + 3 * n + 3 * i;
        t[0] = static_cast<uint8_t>(i + 2);
        VcdPutBE16(t + 1, static_cast<uint16_t>(3 * n + 3 * before));
        const uint32_t count = Points(s.source->Info().playingTime);
        std::vector<ScanPoint> pts;
        CollectPoints(image, s, 0, pts);
        PickPoints(pts, count, points + 3 * before);
        before += count;
    }
}
