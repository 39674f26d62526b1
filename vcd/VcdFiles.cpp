// The control files a player reads first: INFO, ENTRIES and, on SVCD images,
// TRACKS.SVD, SEARCH.DAT and EXT/SCANDATA.DAT.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vcd/VcdFormat.h"
#include "vcd/VcdImage.h"
#include "vcd/VcdLayout.h"
#include "vcd/VcdUtil.h"

using namespace pixvane::vcd;

namespace {

// Decides by picture height alone; other heights, such as 240 or 480, count as not PAL.
bool Pal(int vsize) {
    return vsize == 288 || vsize == 576;
}

// The first stream seen in the order 0, 2, 1 decides. PAL adds 4 to the code, giving 3 or 7, 2 or
// 6, 1 or 5; 0 means no video.
int VideoType(const VcdMpegInfo& m) {
    if (m.video[0].seen)
        return Pal(m.video[0].vsize) ? 7 : 3;
    if (m.video[2].seen)
        return Pal(m.video[2].vsize) ? 6 : 2;
    if (m.video[1].seen)
        return Pal(m.video[1].vsize) ? 5 : 1;
    return 0;
}

// With SVCD files the code depends on which streams exist: stream 0 alone gives 1, with stream 1
// it gives 2, and stream 2 raises it to 3 whether or not stream 1 is there. Other images go by the
// mode of stream 0.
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

// Streams count only from 0 upwards without a gap, so stream 1 without stream 0 gives 0. Code 3
// needs streams 0 and 1 plus either of 2 and 3.
int OgtType(const VcdImage& image, const VcdMpegInfo& m) {
    if (!image.Cap(VCD_CAP_SVCD_FILES))
        return 0;
    if (m.ogt[0] && m.ogt[1] && (m.ogt[2] || m.ogt[3]))
        return 3;
    if (m.ogt[0] && m.ogt[1])
        return 2;
    return m.ogt[0] ? 1 : 0;
}

// Packs audio into bits 0-1, video into bits 2-4 and overlay into bits 6-7. Audio 2, video 7 and
// overlay 1 give 2 + 28 + 64 = 0x5E.
uint8_t Content(const VcdImage& image, const VcdMpegInfo& m) {
    return static_cast<uint8_t>(AudioType(image, m) | VideoType(m) << 2 | OgtType(image, m) << 6);
}

bool PalSequence(const VcdMpegInfo& m) {
    const int f = VcdVideoFormat(m.video[0]);
    return f == 1 || f == 4 || Pal(m.video[0].vsize);
}

// Playing time as BCD minutes, seconds and frames (of 75).
void PlayingTime(double t, MSF& out) {
    // 100 minutes no longer fit two BCD digits, so longer times are held at 99:59:74. Below that,
    // 125.5 seconds become 2 minutes, 5 seconds and 37 frames.
    if (t >= 6000) {
        out = {VcdBcd(99), VcdBcd(59), VcdBcd(74)};
        return;
    }
    const unsigned whole = static_cast<unsigned>(t);
    out.m = VcdBcd(whole / 60);
    out.s = VcdBcd(whole % 60);
    out.f = VcdBcd(static_cast<unsigned>(std::floor((t - whole) * 75)));
}

// Lets the helpers write a whole MSF through a byte pointer, which relies on m being first and s
// and f following it directly.
uint8_t* Bytes(MSF& msf) {
    return &msf.m;
}

// Cumulative playing time of tracks 0..i as MSF, whole seconds modulo 6000;
// the frames (of 75) only where the table keeps them.
void CumulativeTime(const VcdImage& image, std::size_t i, MSF& out, bool frames) {
    double t = 0;
    for (std::size_t k = 0; k <= i; ++k)
        t += image.m_sequences[k].source->Info().playingTime;
    const uint64_t whole = static_cast<uint64_t>(t);
    const uint32_t f = frames ? std::min(74u, static_cast<uint32_t>((t - whole) * 75)) : 0;
    // Unlike PlayingTime this wraps: 6010 seconds are stored as 10. With frames, 61.5 seconds
    // become 61 * 75 + 37 = 4612 frames.
    VcdMsf(static_cast<uint32_t>(whole % 6000) * 75 + f, Bytes(out));
}

// One point per started half second: 10.2 seconds give 21. The small subtraction keeps rounding
// noise in summed times from adding a point to an exact 10 seconds, which gives 20.
uint32_t Points(double seconds) {
    return static_cast<uint32_t>(std::ceil(2 * seconds - 1e-9));
}

// The sector is absolute on the disc; the time is in seconds on the clock chosen by the caller's
// base.
struct ScanPoint {
    uint32_t sector;
    double time;
};

// The access points of motion video of one sequence (or, without any, its
// first data sector), as absolute sectors with times offset by `base`.
void CollectPoints(const VcdImage& image, const VcdSequence& s, double base,
                   std::vector<ScanPoint>& out) {
    // The front margin is skipped to reach the first data sector; packet numbers are then added
    // directly, one sector per packet.
    const uint32_t first = image.m_fsSize + s.relativeStart + image.m_frontMargin;
    const auto& aps = s.source->Info().video[0].accessPoints;
    if (aps.empty())
        out.push_back({first, base});
    for (const VcdAccessPoint& a : aps)
        out.push_back({first + a.packet, base + a.time});
}

// The point nearest to each half second, moving forward only.
void PickPoints(const std::vector<ScanPoint>& pts, uint32_t count, MSF* out) {
    // The cursor carries over between steps, so the points must be in rising time order. For
    // points at 0, 0.4 and 1.1 seconds, the steps 0, 0.5 and 1.0 pick them in turn. On a tie the
    // earlier point stays, and one point may serve several steps.
    std::size_t cur = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const double t = k * 0.5;
        while (cur + 1 < pts.size() &&
               std::fabs(pts[cur + 1].time - t) < std::fabs(pts[cur].time - t))
            ++cur;
        VcdSectorMsf(pts.empty() ? 0 : pts[cur].sector, Bytes(out[k]));
    }
}

double TotalTime(const VcdImage& image) {
    double t = 0;
    for (const VcdSequence& s : image.m_sequences)
        t += s.source->Info().playingTime;
    return t;
}

}  // namespace

// The buffer must hold 2048 bytes. It is cleared first, so fields skipped for this disc type read
// as zero.
void VcdWriteInfo(const VcdImage& image, uint8_t* b) {
    std::memset(b, 0, 2048);
    INFO_VCD& info = LayoutAt<INFO_VCD>(b);
    static const struct {
        const char* id;
        uint8_t version, profile;
    } kSystem[] = {{"VIDEO_CD", 1, 0},
                   {"VIDEO_CD", 1, 1},
                   {"VIDEO_CD", 2, 0},
                   {"SUPERVCD", 1, 0},
                   {"HQ-VCD  ", 1, 1}};
    // Types count from 1 in the order of this table, so m_type must lie between 1 and 5.
    const auto& sys = kSystem[image.m_type - 1];
    std::memcpy(info.ID, sys.id, sizeof info.ID);
    info.version = sys.version;
    info.sys_prof_tag = sys.profile;
    VcdCopyField(reinterpret_cast<uint8_t*>(info.album_desc), image.m_albumId,
                 sizeof info.album_desc);
    info.vol_count = static_cast<uint16_t>(image.m_volumeCount);
    info.vol_id = static_cast<uint16_t>(image.m_volumeNumber);
    // One bit per sequence, lowest first: sequence 10 sets bit 2 of byte 1. The limit of 98
    // matches tracks 2 to 99.
    if (image.Cap(VCD_CAP_PAL_FLAGS))
        for (std::size_t i = 0; i < image.m_sequences.size() && i < 98; ++i)
            if (PalSequence(image.m_sequences[i].source->Info()))
                info.pal_flags[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
    const bool pbc = VcdPbcPresent(image);
    if (image.Cap(VCD_CAP_PBC)) {
        // The restriction takes bits 1 and 2, so 3 is stored as 6.
        info.flags = static_cast<uint8_t>(
            (image.m_restriction & 3) << 1 | (image.m_nextVolLid2 ? INFO_NEXT_VOL_LID2 : 0) |
            (image.m_nextVolSeq2 ? INFO_NEXT_VOL_SEQ2 : 0) |
            (image.Cap(VCD_CAP_PBC_EXT) && pbc ? INFO_EXTENDED_PBC : 0));
        info.psd_size = pbc ? image.m_psdSize : 0;
        info.offset_mult = pbc ? 8 : 0;
        info.lot_entries = static_cast<uint16_t>(VcdPbcListCount(image));
    }
    if (!image.m_segments.empty()) {
        VcdSectorMsf(image.m_infoAreaEnd, Bytes(info.first_seg_addr));
        info.item_count = static_cast<uint16_t>(image.SegmentUnits());
        // Counts units across all segments: a segment of three units fills three bytes with the
        // same content code, the second and third marked as continuations.
        std::size_t unit = 0;
        for (const VcdSegment& s : image.m_segments) {
            const uint8_t c = Content(image, s.source->Info());
            for (uint32_t k = 0; k < s.count && unit < sizeof info.spi_contents; ++k, ++unit)
                info.spi_contents[unit] = static_cast<uint8_t>(c | (k ? SPI_CONTINUATION : 0));
        }
    }
}

void VcdWriteEntries(const VcdImage& image, uint8_t* b) {
    std::memset(b, 0, 2048);
    ENTRIES_VCD& entries = LayoutAt<ENTRIES_VCD>(b);
    const bool svd = image.m_type == VCD_TYPE_SVCD && image.m_svcdEntrySvd;
    std::memcpy(entries.ID, svd ? "ENTRYSVD" : "ENTRYVCD", sizeof entries.ID);
    entries.version = image.m_type == VCD_TYPE_VCD20 ? 2 : 1;
    entries.sys_prof_tag = 0;
    const std::size_t n = std::min<std::size_t>(image.m_sequences.size(), 500);
    entries.entry_count = static_cast<uint16_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        ENTRY& e = entries.entry[i];
        // Sequences start at track 2, so entry 0 is stored as BCD 02 and entry 8 as BCD 10.
        e.n = VcdBcd(static_cast<unsigned>(i + 2));
        // Points to the start of the sequence without the front margin, unlike the scan points.
        VcdSectorMsf(image.m_fsSize + image.m_sequences[i].relativeStart, Bytes(e.msf));
    }
}

void VcdWriteTracks(const VcdImage& image, uint8_t* b) {
    std::memset(b, 0, 2048);
    TRACKS_SVD& tracks = LayoutAt<TRACKS_SVD>(b);
    std::memcpy(tracks.file_id, "TRACKSVD", sizeof tracks.file_id);
    tracks.version = 1;
    const std::size_t n = image.m_sequences.size();
    tracks.tracks = static_cast<uint8_t>(n);
    uint8_t* const after = b + sizeof(TRACKS_SVD);
    // Two alternative layouts share the bytes after the header: combined entries, or all times
    // followed by all content bytes. Only one is written, chosen by m_svcdTracksAlt.
    TRACKS_SVD2_ENTRY* entries = &LayoutAt<TRACKS_SVD2_ENTRY>(after);
    MSF* times = &LayoutAt<MSF>(after);
    uint8_t* contents = after + sizeof(MSF) * n;
    for (std::size_t i = 0; i < n; ++i) {
        const VcdMpegInfo& m = image.m_sequences[i].source->Info();
        if (image.m_svcdTracksAlt) {
            TRACKS_SVD2_ENTRY& t = entries[i];
            // This layout stores the running total up to and including the track; the other stores
            // each track's own time.
            CumulativeTime(image, i, t.cum_playing_time, false);
            // Stream j sets bit 2 * j, so streams 0 and 2 give 0x11. The OR relies on the buffer
            // having been cleared.
            for (int j = 0; j < 4; ++j)
                if (m.ogt[j])
                    t.ogt_info |= static_cast<uint8_t>(1 << (2 * j));
            t.audio_info =
                static_cast<uint8_t>((m.audio[0].seen ? 2 : 0) + (m.audio[1].seen ? 0x20 : 0));
        } else {
            PlayingTime(m.playingTime, times[i]);
            contents[i] = Content(image, m);
        }
    }
}

// Must use the same point count as VcdWriteSearch, which fills a buffer of this size.
uint32_t VcdSearchSize(const VcdImage& image) {
    return sizeof(SEARCH_DAT) + sizeof(MSF) * Points(TotalTime(image));
}

void VcdWriteSearch(const VcdImage& image, uint8_t* b) {
    const uint32_t points = Points(TotalTime(image));
    SEARCH_DAT& search = LayoutAt<SEARCH_DAT>(b);
    std::memcpy(search.file_id, "SEARCHSV", sizeof search.file_id);
    search.version = 1;
    search.reserved = 0;
    search.scan_points = static_cast<uint16_t>(points);
    search.time_interval = 1;  // half-second steps
    std::vector<ScanPoint> pts;
    // Shifts each sequence's times by the length of those before it, so one forward pass covers
    // the whole disc.
    double base = 0;
    for (const VcdSequence& s : image.m_sequences) {
        CollectPoints(image, s, base, pts);
        base += s.source->Info().playingTime;
    }
    PickPoints(pts, points, &LayoutAt<MSF>(b + sizeof(SEARCH_DAT)));
}

// Points are rounded up per sequence, as they are written: two sequences of 10.2 seconds need 21 +
// 21 = 42, while their total alone would give 41.
uint32_t VcdScandataSize(const VcdImage& image) {
    uint32_t points = 0;
    for (const VcdSequence& s : image.m_sequences)
        points += Points(s.source->Info().playingTime);
    const uint32_t n = static_cast<uint32_t>(image.m_sequences.size());
    return sizeof(SCANDATA_DAT) + sizeof(Be16) + (sizeof(MSF) + sizeof(SCANDATA_TRACK)) * n +
           sizeof(MSF) * points;
}

void VcdWriteScandata(const VcdImage& image, uint8_t* b) {
    const uint32_t n = static_cast<uint32_t>(image.m_sequences.size());
    SCANDATA_DAT& scan = LayoutAt<SCANDATA_DAT>(b);
    std::memcpy(scan.file_id, "SCAN_VCD", sizeof scan.file_id);
    scan.version = 1;
    scan.reserved = 0;
    scan.scandata_count = static_cast<uint16_t>(Points(TotalTime(image)));
    scan.track_count = static_cast<uint16_t>(n);
    scan.spi_count = 0;
    // The cumulative times, the track table's start, the track table, the
    // points; the table's offsets count from its start.
    MSF* cumulative = &LayoutAt<MSF>(b + sizeof(SCANDATA_DAT));
    for (uint32_t i = 0; i < n; ++i)
        CumulativeTime(image, i, cumulative[i], true);
    uint8_t* const after = b + sizeof(SCANDATA_DAT) + sizeof(MSF) * n;
    const uint32_t tableBytes = static_cast<uint32_t>(sizeof(SCANDATA_TRACK) * n);
    LayoutAt<Be16>(after) = tableBytes;
    SCANDATA_TRACK* table = &LayoutAt<SCANDATA_TRACK>(after + sizeof(Be16));
    MSF* points = &LayoutAt<MSF>(after + sizeof(Be16) + tableBytes);
    // Points already written for earlier tracks; it places both this track's points and its table
    // offset. If the first track has 21, the second starts 21 MSF entries after the table's end.
    uint32_t before = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const VcdSequence& s = image.m_sequences[i];
        table[i].track_num = static_cast<uint8_t>(i + 2);
        table[i].table_offset = static_cast<uint16_t>(tableBytes + sizeof(MSF) * before);
        const uint32_t count = Points(s.source->Info().playingTime);
        std::vector<ScanPoint> pts;
        // Base 0, because each track's half-second steps start again from its own beginning here,
        // unlike in VcdWriteSearch.
        CollectPoints(image, s, 0, pts);
        PickPoints(pts, count, points + before);
        before += count;
    }
}
