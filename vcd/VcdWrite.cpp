// Every sector of the image in order: the file-system area (track 1) with
// its control files, segment play items and extra files, one track per
// sequence, then the lead-out pause.
#include <algorithm>
#include <cstring>

#include "vcd/VcdImage.h"
#include "vcd/VcdLayout.h"
#include "vcd/VcdSector.h"
#include "vcd/VcdUtil.h"

namespace {

// Shared payload for the sectors that carry no content: gaps in the buffers, pregaps, margins,
// segment fill and the lead-out pause.
const uint8_t kZeros[kVcdMode2Data] = {};

}  // namespace

// Builds one raw sector and hands it to the sink: 0 to go on, 1 when progress asks to stop, -1
// when the sink fails. m_sectorsWritten is both the address built into the sector and the position
// given to the sink, so it moves on only after the sink has taken the sector. File and channel are
// cut to one byte.
int VcdImage::WriteSector(const void* data, uint32_t file, uint32_t channel, uint8_t submode,
                          uint8_t coding) {
    uint8_t raw[kVcdRawSector];
    VcdBuildSector(raw, data, m_sectorsWritten, static_cast<uint8_t>(file),
                   static_cast<uint8_t>(channel), submode, coding);
    if (m_sink->WriteSector(raw, m_sectorsWritten) != 0)
        return -1;
    ++m_sectorsWritten;
    return ReportProgress(false);
}

// 0 to go on, 1 when progress asks to stop.
int VcdImage::ReportProgress(bool forced) {
    // Unforced calls get through once 75 sectors have gone out since the last report, so a request
    // to stop may be noticed that much later.
    if (!forced && m_sectorsWritten - m_lastReport < 75)
        return 0;
    m_lastReport = m_sectorsWritten;
    if (!m_progress)
        return 0;
    // Of the file-system area and the tracks; the lead-out pause stays at 100.
    const uint32_t sectors = m_fsSize + m_sequenceSpace;
    // An image with neither area would otherwise divide by zero.
    const uint64_t total = sectors ? sectors : 1;
    // The product is taken in 64 bits, as 32 would overflow past 42949672 sectors. With a total of
    // 10000, sector 2500 gives 25, and 10150, inside the lead-out pause, gives 101 and is held at
    // 100.
    const int percent =
        static_cast<int>(std::min<uint64_t>(100, uint64_t(m_sectorsWritten) * 100 / total));
    return m_progress->SetProgress(percent) ? 0 : 1;
}

namespace {

// Writes the image in a single forward pass. The steps share one result code: 0 goes on, 1 means
// stopped, by progress or by an encoding or packet error, and -1 means a failed sink, file or
// layout check. Each loop tests it, so the first non-zero value ends the pass and reaches Write.
class Writer {
public:
    explicit Writer(VcdImage& image) : m_img(image) {}

    int Run() {
        VcdImage& I = m_img;
        std::vector<VcdCue> cues{{0, VCD_CUE_TRACK}};
        for (const VcdSequence& s : I.m_sequences) {
            // relativeStart counts from the end of the file-system area and points past the
            // pregap. With m_fsSize 1000, a pregap of 150 and relativeStart 150, the pregap cue is
            // at 1000 and the track cue at 1150.
            cues.push_back({I.m_fsSize + s.relativeStart - I.m_pregap, VCD_CUE_PREGAP});
            cues.push_back({I.m_fsSize + s.relativeStart, VCD_CUE_TRACK});
        }
        // The lead-out cue comes after the pause, so the pause sectors written below still belong
        // to the last track.
        cues.push_back({I.m_sequenceSpace + I.m_fsSize + I.m_leadoutPause, VCD_CUE_LEADOUT});
        if (I.m_sink->SetCueList(cues) != 0)
            return -1;
        int r = I.ReportProgress(true);
        if (r == 0)
            r = FileSystemArea();
        for (std::size_t i = 0; r == 0 && i < I.m_sequences.size(); ++i) {
            // Write sets the track to 1 for the file-system area, so the first sequence becomes
            // track 2.
            ++I.m_track;
            r = I.ReportProgress(true);
            if (r == 0)
                r = Track(i);
        }
        for (uint32_t k = 0; r == 0 && k < I.m_leadoutPause; ++k)
            r = I.WriteSector(kZeros, 0, 0, VCD_SM_FORM2, 0);
        // The closing report can still ask to stop; its 1 then keeps Write from committing a fully
        // written image.
        if (r == 0)
            r = I.ReportProgress(true);
        return r;
    }

private:
    // Form 1 sectors from the buffers (zeros where none), from the current
    // sector up to `end`.
    int Form1Area(uint32_t end, uint8_t file) {
        // Nothing is written when the current sector is already at or past the end.
        const VcdLayout& L = *m_img.m_layout;
        while (m_img.m_sectorsWritten < end) {
            const uint32_t s = m_img.m_sectorsWritten;
            const VcdImageBuffer* b = L.At(s);
            uint8_t submode = VCD_SM_DATA;
            const uint8_t* data = kZeros;
            if (b) {
                // A buffer covers count sectors of 2048 bytes from its start. For one with start
                // 16 and count 3, sector 18 is read from byte 4096 and, being the last, also gets
                // lastBits.
                data = b->data.data() + std::size_t(s - b->start) * 2048;
                if (s == b->start + b->count - 1)
                    submode |= b->lastBits;
            }
            const int r = m_img.WriteSector(data, file, 0, submode, 0);
            if (r)
                return r;
        }
        return 0;
    }

    // Encodes the control files into the layout's buffers, which Form1Area then copies out, so
    // this has to be complete before the first sector is written. The layout must already hold a
    // buffer under each name looked up here, chosen by the same tests for playback control and
    // SVCD files.
    int FillBuffers() {
        VcdImage& I = m_img;
        VcdLayout& L = *I.m_layout;
        if (VcdWriteFileSystem(I) != 0)
            return -1;
        VcdWriteInfo(I, L.Find("info")->data.data());
        VcdWriteEntries(I, L.Find("entries")->data.data());
        if (VcdPbcPresent(I)) {
            if (I.Cap(VCD_CAP_PBC_EXT) &&
                (VcdPbcWriteLot(I, L.Find("lot_x")->data.data(), true) != 0 ||
                 VcdPbcWritePsd(I, L.Find("psd_x")->data.data(), true) != 0))
                return -1;
            if (VcdPbcWriteLot(I, L.Find("lot")->data.data(), false) != 0 ||
                VcdPbcWritePsd(I, L.Find("psd")->data.data(), false) != 0)
                return -1;
        }
        if (I.Cap(VCD_CAP_SVCD_FILES)) {
            VcdWriteTracks(I, L.Find("tracks")->data.data());
            VcdWriteSearch(I, L.Find("search")->data.data());
            VcdWriteScandata(I, L.Find("scandata")->data.data());
        }
        return 0;
    }

    // Fills track 1 strictly upwards: buffers up to m_infoAreaEnd, the segments, buffers again up
    // to m_extraFileStart, the extra files, then zeros up to m_fsSize. The sink gets sectors only
    // in order, so a step moved elsewhere would land at the wrong address.
    int FileSystemArea() {
        VcdImage& I = m_img;
        if (FillBuffers() != 0)
            return 1;  // an encoding error, logged: the write stops
        int r = Form1Area(I.m_infoAreaEnd, 0);
        for (std::size_t i = 0; r == 0 && i < I.m_segments.size(); ++i)
            r = Segment(I.m_segments[i]);
        if (r == 0)
            r = Form1Area(I.m_extraFileStart, I.Cap(VCD_CAP_SVCD_FILES) ? 0 : 1);
        for (std::size_t i = 0; r == 0 && i < I.m_extraFiles.size(); ++i)
            r = ExtraFile(I.m_extraFiles[i]);
        // What is still free below the end of the area: zero sectors.
        VcdLayout& L = *I.m_layout;
        while (r == 0 && I.m_sectorsWritten < I.m_fsSize) {
            const uint32_t s = I.m_sectorsWritten;
            // A sector marked used this late was reserved by the layout for something the steps
            // above did not write. Zeros would hide that, so the write fails instead.
            if (L.map.IsUsed(s)) {
                VcdLog(VCD_LOG_ERROR, "sector %u of the file-system area was not written", s);
                return -1;
            }
            L.map.Allocate(s, 1);
            r = I.WriteSector(kZeros, 0, 0, VCD_SM_DATA, 0);
        }
        return r;
    }

    // Copies one extra file, either as Form 1 sectors or, with rawForm2, as units that fill the
    // whole mode 2 payload. An empty file takes no sector and is left before its place is checked
    // or its source touched.
    int ExtraFile(VcdExtraFile& f) {
        VcdImage& I = m_img;
        if (f.sectors == 0)
            return 0;
        // The file can begin at its start sector only if all that precedes it has filled the area
        // exactly up to there.
        if (I.m_sectorsWritten != f.start) {
            VcdLog(VCD_LOG_ERROR, "extra file '%s' is out of place", f.path.c_str());
            return -1;
        }
        uint8_t unit[kVcdMode2Data];
        const std::size_t size = f.rawForm2 ? kVcdMode2Data : kVcdForm1Data;
        int r = f.source->Seek(0) == 0 ? 0 : -1;
        for (uint32_t k = 0; r == 0 && k < f.sectors; ++k) {
            const long long n = f.source->Read(unit, 1, size);
            // A short read is accepted for Form 1 only, where the rest is zeroed: a file of 5000
            // bytes in 3 sectors reads 2048, 2048 and 904 bytes, and 1144 zeros follow. A raw unit
            // must be complete.
            if (n < 0 || (f.rawForm2 && n != static_cast<long long>(size))) {
                VcdLog(VCD_LOG_ERROR, "extra file '%s' cannot be read whole", f.path.c_str());
                r = -1;
                break;
            }
            std::memset(unit + n, 0, size - static_cast<std::size_t>(n));
            if (f.rawForm2) {
                // This path goes round WriteSector, because the raw unit is built without file
                // number, channel or submode. The counting and the progress report therefore have
                // to be repeated here.
                uint8_t raw[kVcdRawSector];
                VcdBuildFormlessSector(raw, unit, I.m_sectorsWritten);
                if (I.m_sink->WriteSector(raw, I.m_sectorsWritten) != 0) {
                    r = -1;
                    break;
                }
                ++I.m_sectorsWritten;
                r = I.ReportProgress(false);
            } else {
                const bool last = k + 1 == f.sectors;
                r = I.WriteSector(unit, 1, 0, last ? VCD_SM_DATA | VCD_SM_EOF : VCD_SM_DATA, 0);
            }
        }
        // Reached after a failed seek, read or write too, since the loop is left by break and not
        // by return.
        f.source->Close();
        return r;
    }

    // Writes one play item, a packet to a sector, then fills it up to its reserved length. A
    // packet that cannot be fetched gives 1, the same code as a requested stop.
    int Segment(VcdSegment& s) {
        VcdImage& I = m_img;
        const bool svcd = I.Cap(VCD_CAP_SVCD_FILES);
        const uint32_t packets = s.source->Info().packets;
        uint8_t buf[kVcdForm2Data];
        int r = 0;
        for (uint32_t k = 0; r == 0 && k < packets; ++k) {
            VcdPacketInfo pkt;
            if (s.source->GetPacket(k, buf, &pkt, I.m_updateScanOffsets) != 0) {
                r = 1;
                break;
            }
            uint8_t file = 1, channel = 0, submode = 0x60, coding = 0;
            bool eor = false;
            switch (pkt.Class()) {
                case VCD_PACKET_VIDEO:
                    submode = 0x62;
                    coding = 0x0F;
                    channel = 1;
                    // Either flag marks the packet for a channel of its own, and video[2] wins
                    // when both are set: coding 0x3F on channel 3, else 0x1F on channel 2. Only
                    // these packets are searched for a sequence end, which sets the end-of-record
                    // bit below.
                    if (pkt.video[1] || pkt.video[2]) {
                        coding = pkt.video[2] ? 0x3F : 0x1F;
                        channel = pkt.video[2] ? 3 : 2;
                        eor = HasSequenceEnd(buf);
                    }
                    break;
                case VCD_PACKET_AUDIO:
                    submode = 0x64;
                    coding = 0x7F;
                    channel = 1;
                    break;
                case VCD_PACKET_SYSTEM:
                    coding = 0;
                    channel = 0;
                    break;
                default:
                    break;
            }
            // With SVCD files the values chosen by packet class are replaced for all packets
            // alike; only the end-of-record finding is kept.
            if (svcd) {
                channel = 1;
                submode = 0x62;
                coding = 0x80;
            }
            if (k + 1 == packets)
                submode |= VCD_SM_EOF;
            if (eor)
                submode |= VCD_SM_EOR;
            r = I.WriteSector(buf, file, channel, submode, coding);
        }
        // A segment takes s.count units of 150 sectors. With count 2 and 260 packets, 40 zero
        // sectors follow, so the next segment starts where it should.
        for (uint32_t k = packets; r == 0 && k < s.count * 150; ++k)
            r = I.WriteSector(kZeros, svcd ? 0 : 1, 0, svcd ? 0x20 : 0x60, 0);
        s.source->Close();
        return r;
    }

    static bool HasSequenceEnd(const uint8_t* p) {
        // 2320 is the last index at which four bytes still fit into the 2324 bytes of a Form 2
        // payload.
        for (std::size_t i = 0; i <= 2320; ++i)
            if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0xB7)
                return true;
        return false;
    }

    // Writes one sequence as a track: pregap, front margin, packets, rear margin. The pregap has
    // file number 0, while the margins carry a file number of the track.
    int Track(std::size_t i) {
        VcdImage& I = m_img;
        VcdSequence& s = I.m_sequences[i];
        const uint8_t fn = static_cast<uint8_t>(i + 1);
        int r = 0;
        for (uint32_t k = 0; r == 0 && k < I.m_pregap; ++k)
            r = I.WriteSector(kZeros, 0, 0, VCD_SM_FORM2, 0);
        for (uint32_t k = 0; r == 0 && k < I.m_frontMargin; ++k)
            r = I.WriteSector(kZeros, fn, 0, 0x60, 0);
        const uint32_t packets = s.source->Info().packets;
        const bool svcdCoding = I.Cap(VCD_CAP_SVCD_FILES) && !I.m_svcdMpegav;
        uint8_t buf[kVcdForm2Data];
        for (uint32_t k = 0; r == 0 && k < packets; ++k) {
            VcdPacketInfo pkt;
            if (s.source->GetPacket(k, buf, &pkt, I.m_updateScanOffsets) != 0) {
                r = 1;
                break;
            }
            uint8_t submode, coding, channel;
            switch (pkt.Class()) {
                case VCD_PACKET_VIDEO:
                    submode = 0x62, coding = 0x0F, channel = 1;
                    break;
                case VCD_PACKET_AUDIO:
                    submode = 0x64, coding = 0x7F;
                    channel = pkt.audio[1] || pkt.audio[2] ? 2 : 1;
                    break;
                case VCD_PACKET_OGT:
                    submode = 0x62, coding = 0x0F, channel = 2;
                    break;
                case VCD_PACKET_EMPTY:
                case VCD_PACKET_SYSTEM:
                    submode = 0x60, coding = 0, channel = 0;
                    break;
                default:
                    // The number logged is i + 2, because track 1 is the file-system area and i
                    // counts from 0.
                    VcdLog(VCD_LOG_ERROR, "packet %u of track %zu is not an MPEG packet", k, i + 2);
                    r = 1;
                    // Goes to the loop test, which ends the loop as r is set; the source is still
                    // closed below.
                    continue;
            }
            uint8_t file = fn;
            if (svcdCoding) {
                file = 1;
                coding = 0x80;
            }
            // The last packet ends the record, but it ends the file only when no rear margin
            // follows. Otherwise the last margin sector, written with 0xE0 in place of 0x60, takes
            // that part.
            if (k + 1 == packets) {
                submode |= VCD_SM_EOR;
                if (s.rearMargin == 0)
                    submode |= VCD_SM_EOF;
            }
            r = I.WriteSector(buf, file, channel, submode, coding);
        }
        s.source->Close();
        const uint8_t marginFile = svcdCoding ? 1 : fn;
        for (uint32_t k = 0; r == 0 && k < s.rearMargin; ++k)
            r = I.WriteSector(kZeros, marginFile, 0, k + 1 == s.rearMargin ? 0xE0 : 0x60, 0);
        return r;
    }

    VcdImage& m_img;
};

}  // namespace

// Takes over the sink and writes the whole image: 0 when committed, 1 when stopped, -1 on failure.
// m_sink is only a borrowed pointer for the duration of the call, and progress may be null.
int VcdImage::Write(std::unique_ptr<VcdImageSink> sink, IProgress* progress) {
    if (!sink || !m_layout) {
        VcdLog(VCD_LOG_ERROR, "an image is written only into a sink, after its layout");
        return -1;
    }
    m_sink = sink.get();
    m_progress = progress;
    m_sectorsWritten = 0;
    m_track = 1;
    m_lastReport = 0;
    int r = Writer(*this).Run();
    // Commit is reached only after a complete pass, and its own failure turns success into -1.
    if (r == 0 && m_sink->Commit() != 0)
        r = -1;
    m_sink = nullptr;
    m_progress = nullptr;
    return r;  // the sink goes here, abandoning what it wrote unless committed
}
