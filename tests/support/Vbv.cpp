/*
 * Checks the MPEG video that tests write, by simulating the decoder's buffer and by having ffmpeg
 * decode it. ExpectMpegOutputsSound picks files by extension and hands them to CheckFile, which
 * takes the bytes as a bare video stream or has VideoStreams pull the video out of a program
 * stream or raw Video CD image. ParseVideoSequences then splits a stream into sequences and
 * pictures with their byte positions, and CheckVbv replays those against the declared rate and
 * buffer size. Problems become non-fatal test failures, so the remaining files are still checked.
 */
#include "tests/support/Vbv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "tests/support/TempDir.h"

namespace pixvane::test {

namespace fs = std::filesystem;

namespace {

// Past the end it reads as 0, so the parsers can look into a truncated header without checking the
// length first.
std::uint8_t U8(const std::string& b, std::size_t i) {
    return i < b.size() ? std::uint8_t(b[i]) : 0;
}

bool StartCodeAt(const std::string& b, std::size_t i) {
    return i + 3 < b.size() && b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1;
}

double FrameRate(int code) {
    // Codes 0 and 9 to 15 give 0, which CheckVbv reports as an unusable sequence.
    static const double kRates[16] = {0,  24000.0 / 1001, 24, 25, 30000.0 / 1001, 30,
                                      50, 60000.0 / 1001, 60};
    return kRates[code & 15];
}

}  // namespace

// One pass over the start codes. A picture stays open until the next sequence header, group
// header, picture or sequence end code, and a sequence until its end code or the end of the data.
// A repeated sequence header inside an open sequence does not start a new one.
std::vector<VbvSequence> ParseVideoSequences(const std::string& es) {
    std::vector<VbvSequence> out;
    VbvSequence seq;
    bool open = false, inPicture = false;
    std::size_t unitStart = std::string::npos;
    VbvPicture pic;
    int rateCode = 0;
    auto closePicture = [&](std::size_t end) {
        if (!inPicture)
            return;
        pic.end = end;
        seq.pictures.push_back(pic);
        inPicture = false;
        unitStart = std::string::npos;
    };
    auto closeSequence = [&](std::size_t end, bool ended) {
        seq.end = end;
        seq.ended = ended;
        if (open)
            out.push_back(seq);
        seq = VbvSequence{};
        open = false;
    };
    for (std::size_t i = 0; i + 3 < es.size(); ++i) {
        if (!StartCodeAt(es, i))
            continue;
        const std::uint8_t code = U8(es, i + 3);
        const std::size_t b = i + 4;
        if (code == 0xB3 || code == 0xB8 || code == 0x00 || code == 0xB7) {
            closePicture(i);
            if (code == 0xB7) {
                closeSequence(i + 4, true);
                i += 3;
                continue;
            }
            // Headers ahead of a picture belong to it: its begin is the first of them, not its own
            // start code.
            if (unitStart == std::string::npos)
                unitStart = i;
        }
        if (code == 0xB3 && !open) {
            open = true;
            seq.begin = i;
            rateCode = U8(es, b + 3) & 15;
            seq.frameRate = FrameRate(rateCode);
            // 18 bits in units of 400 bit/s. Bytes 02 CE C0 give 2048 + 824 + 3 = 2875, which is
            // 1150000 bit/s.
            seq.bitRate =
                400.0 * ((U8(es, b + 4) << 10) | (U8(es, b + 5) << 2) | (U8(es, b + 6) >> 6));
            // Ten bits in units of 16384 bits: a value of 20 gives 327680.
            seq.bufferBits = 16384.0 * (((U8(es, b + 6) & 0x1F) << 5) | (U8(es, b + 7) >> 3));
        } else if (code == 0xB5 && open && (U8(es, b) >> 4) == 1 && !seq.mpeg2) {
            // The sequence extension: high bits of rate and buffer, the rate's fraction.
            seq.mpeg2 = true;
            // These 12 bits sit above the 18 of the sequence header, hence the shift below. The
            // mpeg2 test in the condition lets them be added only once, even when header and
            // extension are repeated within the sequence.
            const int rateExt = ((U8(es, b + 2) & 0x1F) << 7) | (U8(es, b + 3) >> 1);
            const int bufferExt = U8(es, b + 4);
            seq.bitRate += 400.0 * double(rateExt) * (1 << 18);
            seq.bufferBits += 16384.0 * double(bufferExt) * (1 << 10);
            const int n = (U8(es, b + 5) >> 5) & 3, d = U8(es, b + 5) & 0x1F;
            seq.frameRate = FrameRate(rateCode) * (n + 1) / (d + 1);
        } else if (code >= 0x01 && code <= 0xAF && inPicture) {
            ++pic.slices;
        } else if (code == 0x00 && open) {
            inPicture = true;
            pic = VbvPicture{};
            pic.begin = unitStart;
            pic.startCode = i;
            pic.codingType = (U8(es, b + 1) >> 3) & 7;
            // 16 bits spread over three bytes as 3, 8 and 5. CheckVbv takes the value 0xFFFF as
            // the sign of a variable rate.
            pic.vbvDelay =
                ((U8(es, b + 1) & 7) << 13) | (U8(es, b + 2) << 5) | (U8(es, b + 3) >> 3);
        }
        // Steps over the start code; the loop's own increment takes the fourth byte.
        i += 3;
    }
    closePicture(es.size());
    closeSequence(es.size(), false);
    return out;
}

// Walks the pictures in stream order, counting bits from the start of the sequence. At decode time
// t, arrived is what has been delivered and removed is what earlier pictures took out, so their
// difference is the buffer's fill. A picture underflows when its last bit has not arrived by then.
std::vector<std::string> CheckVbv(const VbvSequence& s) {
    std::vector<std::string> problems;
    char line[200];
    if (s.bitRate <= 0 || s.bufferBits <= 0 || s.frameRate <= 0) {
        std::snprintf(line, sizeof line, "sequence at %zu: rate %.0f, buffer %.0f, %.3f frames/s",
                      s.begin, s.bitRate, s.bufferBits, s.frameRate);
        problems.push_back(line);
        return problems;
    }
    if (s.pictures.empty())
        return problems;
    const double rate = s.bitRate, buffer = s.bufferBits;
    const double total = 8.0 * double(s.pictures.back().end - s.begin);
    const bool variable = std::any_of(s.pictures.begin(), s.pictures.end(),
                                      [](const VbvPicture& p) { return p.vbvDelay == 0xFFFF; });
    // vbv_delay counts whole 90 kHz ticks: two of them at the bit rate, and a few bytes.
    const double slack = variable ? 0 : 2 * rate / 90000 + 64;
    double arrived = 0, removed = 0, first = 0;
    for (std::size_t k = 0; k < s.pictures.size(); ++k) {
        const VbvPicture& p = s.pictures[k];
        const double need = 8.0 * double(p.end - s.begin);
        double t;
        if (variable) {
            if (k == 0) {
                // At a variable rate the buffer starts full, or holds the whole sequence when that
                // is smaller.
                arrived = std::min(total, buffer);
                first = arrived / rate;
            } else {
                // One frame period adds rate / frameRate bits, 240000 at 6000000 bit/s and 25
                // frames/s. Delivery pauses while the buffer is full, so this branch cannot
                // overflow and only underflow is tested.
                arrived = std::min({total, arrived + rate / s.frameRate, removed + buffer});
            }
            t = first + double(k) / s.frameRate;
        } else {
            // The delay counts from the arrival of the picture start code's last byte.
            t = 8.0 * double(p.startCode + 4 - s.begin) / rate + p.vbvDelay / 90000.0;
            arrived = std::min(total, rate * t);
            // Overflow counts only while bits are still to come: after the last one rate * t keeps
            // growing, but nothing more enters the buffer.
            if (rate * t < total && rate * t - removed > buffer + slack) {
                std::snprintf(line, sizeof line,
                              "picture %zu (at %zu): buffer overflows by %.0f bits at %.4f s", k,
                              p.begin, rate * t - removed - buffer, t);
                problems.push_back(line);
            }
        }
        if (arrived + slack < need) {
            std::snprintf(line, sizeof line,
                          "picture %zu (at %zu, %zu bytes): buffer underflows by %.0f bits at "
                          "%.4f s (buffer %.0f bits, %.0f bit/s)",
                          k, p.begin, p.end - p.begin, need - arrived, t, buffer, rate);
            problems.push_back(line);
        }
        removed = need;
        // After an underflow the count resumes at the picture's end, so at a variable rate one
        // shortage is not charged to the next picture again.
        arrived = std::max(arrived, need);
    }
    return problems;
}

namespace {

// A raw Video CD image: 2352-byte sectors that open with the sync pattern.
bool IsRawImage(const std::string& b) {
    static const char kSync[12] = {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0};
    return b.size() >= 2352 && b.size() % 2352 == 0 && b.compare(0, 12, kSync, 12) == 0;
}

// The user data of the image's form-2 sectors, where the MPEG packs are.
std::string FormTwoPayload(const std::string& b) {
    std::string out;
    // Byte 18 is the submode, whose 0x20 bit marks form 2. The data follows 12 sync, 4 header and
    // 8 subheader bytes.
    for (std::size_t at = 0; at + 2352 <= b.size(); at += 2352)
        if (U8(b, at + 18) & 0x20)
            out.append(b, at + 24, 2324);
    return out;
}

}  // namespace

// Joins the packet payloads of each video stream id, with the streams in order of first
// appearance.
std::vector<VideoOfStream> VideoStreams(const std::string& input) {
    const std::string ps = IsRawImage(input) ? FormTwoPayload(input) : input;
    std::vector<VideoOfStream> out;
    std::map<int, std::size_t> index;
    std::size_t at = 0;
    const std::size_t n = ps.size();
    while (at + 4 <= n) {
        if (!StartCodeAt(ps, at)) {
            ++at;  // padding, or sectors between tracks
            continue;
        }
        const std::uint8_t code = U8(ps, at + 3);
        if (code == 0xBA) {
            // An MPEG-2 pack header has 14 bytes and up to 7 of stuffing, an MPEG-1 one 12; the
            // two bits after the start code tell them apart.
            at += (U8(ps, at + 4) & 0xC0) == 0x40 ? 14 + (U8(ps, at + 13) & 7) : 12;
            continue;
        }
        if (code == 0xB9) {
            // A program ends: whatever sequence was open ends with it.
            for (VideoOfStream& v : out)
                if (v.bytes.size() < 4 || v.bytes.compare(v.bytes.size() - 4, 4, "\0\0\1\xB7", 4))
                    v.bytes.append("\0\0\1\xB7", 4);
            at += 4;
            continue;
        }
        if (code < 0xBB) {
            ++at;
            continue;
        }
        // The length counts from the byte after its own field: 2028 puts the next packet 2034
        // bytes on. A packet cut short by the end of the data is clipped.
        const std::size_t next = std::min(n, at + 6 + ((U8(ps, at + 4) << 8) | U8(ps, at + 5)));
        if (code >= 0xE0 && code <= 0xEF) {
            std::size_t p = at + 6;
            if ((U8(ps, p) & 0xC0) == 0x80) {
                // The third byte holds the length of the optional fields after it, so a value of 5
                // puts the payload 8 bytes on.
                p += 3 + U8(ps, p + 2);
            } else {
                // MPEG-1 packet header: 0xFF stuffing, an optional two-byte buffer field, then 5
                // bytes for one time stamp, 10 for two, or a single byte for none.
                while (p < next && U8(ps, p) == 0xFF)
                    ++p;
                if ((U8(ps, p) & 0xC0) == 0x40)
                    p += 2;
                const int flags = U8(ps, p) >> 4;
                p += flags == 2 ? 5 : flags == 3 ? 10 : 1;
            }
            auto it = index.find(code);
            if (it == index.end()) {
                it = index.emplace(code, out.size()).first;
                out.push_back(VideoOfStream{code, {}});
            }
            if (p < next)
                out[it->second].bytes.append(ps, p, next - p);
        }
        at = next;
    }
    return out;
}

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsMpegName(const fs::path& file) {
    const std::string ext = Lower(file.extension().string());
    return ext == ".mpg" || ext == ".mpeg" || ext == ".m1v" || ext == ".m2v" || ext == ".mpv" ||
           ext == ".vob" || ext == ".bin";
}

// ffmpeg's complaints about a file (empty when it decodes cleanly).
std::string FfmpegComplaints(const fs::path& file, const std::string& format) {
    const std::string cmd =
        "ffmpeg -nostdin -v error " + format + " -i '" + file.string() + "' -f null - 2>&1";
    std::string out;
    if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, got);
        // A failing exit without any message must still count as a complaint.
        if (::pclose(p) != 0 && out.empty())
            out = "ffmpeg failed";
    } else {
        out = "ffmpeg cannot be run";
    }
    return out;
}

void CheckFile(const fs::path& file) {
    const std::string bytes = ReadFileBytes(file);
    if (Lower(file.extension().string()) == ".bin" && !IsRawImage(bytes))
        return;
    std::vector<VideoOfStream> videos;
    // A file that opens with a sequence header is a bare video stream; 0xE0 then serves only as
    // the id in failure messages.
    if (!bytes.empty() && StartCodeAt(bytes, 0) && U8(bytes, 3) == 0xB3)
        videos.push_back(VideoOfStream{0xE0, bytes});
    else
        videos = VideoStreams(bytes);
    for (const VideoOfStream& v : videos) {
        const auto sequences = ParseVideoSequences(v.bytes);
        if (std::none_of(sequences.begin(), sequences.end(),
                         [](const VbvSequence& s) { return !s.pictures.empty(); }))
            continue;  // headers without pictures: a fixture's stand-in for video
        for (const VbvSequence& s : sequences)
            for (const std::string& problem : CheckVbv(s))
                ADD_FAILURE() << file.string() << ", stream 0x" << std::hex << v.streamId
                              << std::dec << ": " << problem;
        // The coded pictures, sequence by sequence: a file that continues in
        // another starts within a sequence and may end within a picture.
        std::string coded;
        for (const VbvSequence& s : sequences) {
            if (std::none_of(s.pictures.begin(), s.pictures.end(),
                             [](const VbvPicture& p) { return p.slices > 0; }))
                continue;  // pictures without slices: a stand-in too
            // A sequence without an end code may stop in the middle of a picture, so ffmpeg gets
            // it only up to the headers of its last one.
            const std::size_t end = s.ended ? s.end : s.pictures.back().begin;
            coded.append(v.bytes, s.begin, end - s.begin);
        }
        if (coded.empty())
            continue;
        TempDir dir("pxvn-vbv");
        const fs::path es = dir / (sequences[0].mpeg2 ? "video.m2v" : "video.m1v");
        WriteFileBytes(es, coded);
        EXPECT_EQ("", FfmpegComplaints(es, "-f mpegvideo"))
            << "ffmpeg decoding stream 0x" << std::hex << v.streamId << std::dec << " of "
            << file.string();
    }
}

}  // namespace

void ExpectMpegOutputsSound(const fs::path& what) {
    std::error_code ec;
    if (fs::is_directory(what, ec)) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(what, ec))
            if (entry.is_regular_file(ec) && IsMpegName(entry.path()))
                files.push_back(entry.path());
        // Directory iteration has no fixed order; sorting makes failures come in the same order on
        // every run.
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files)
            CheckFile(f);
    } else if (fs::is_regular_file(what, ec) && IsMpegName(what)) {
        CheckFile(what);
    }
}

}  // namespace pixvane::test
