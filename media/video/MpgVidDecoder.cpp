/*
 * Serves frames of an MPEG file by index or time through a VideoFileReader opened bottom-up. Open
 * settles the output size and the aspect code; until it has finished, and again after Close, frame
 * requests return null and the rate, count and duration read 0. GetFrame is the path to the
 * pixels, and m_Current tells it whether to step or seek. GetFrameAtTime turns a time into an
 * index and goes the same way.
 */
#include "media/video/MpgVidDecoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "util/FileUtil.h"

using pixvane::media::VideoFileReader;

namespace {

// Steps forward rather than seeking for up to this many frames.
constexpr int kStepWindow = 9;
// How far into the file the first sequence header is looked for.
constexpr std::size_t kHeaderScan = 1 << 20;

}  // namespace

PLMpgVidDecoder::PLMpgVidDecoder() = default;
PLMpgVidDecoder::~PLMpgVidDecoder() {
    Close();
}

// The code is the high half of the byte at offset 7 from the start code, so 0x34 there gives 3. A
// file that cannot be opened also gives -1.
int PLMpgVidDecoder::ReadSequenceAspectCode(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::vector<std::uint8_t> buf(kHeaderScan);
    std::size_t have = 0;
    // One read may return fewer bytes than asked for, so reading goes on until the buffer is full
    // or the file ends; have then bounds the search.
    while (have < buf.size()) {
        const ssize_t n = ::read(fd, buf.data() + have, buf.size() - have);
        if (n <= 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // 00 00 01 B3, 12 bits width, 12 bits height, 4 bits aspect code.
    for (std::size_t i = 0; i + 8 <= have; ++i)
        if (buf[i] == 0 && buf[i + 1] == 0 && buf[i + 2] == 1 && buf[i + 3] == 0xB3)
            return buf[i + 7] >> 4;
    return -1;
}

void PLMpgVidDecoder::Close() {
    PLVidDecoder::Close();
    m_pDecoder.reset();
    m_Current = -1;
    m_Name.clear();
    m_bHalf = m_bMpeg2 = false;
    m_AspectCode = -1;
}

void PLMpgVidDecoder::Open(PLDataSource* source) {
    Close();
    m_Name = source ? source->GetName() : "";
    if (source)
        source->Close();
    if (m_Name.empty())
        raiseError(PL_ERRFORMAT_NOT_SUPPORTED, "Empty Filename");

    if (!IsFileReadable(m_Name))
        raiseError(PL_ERRINTERNAL, "McMpeg cannot open");

    auto dec = std::make_unique<VideoFileReader>();
    VideoFileReader::Options opt;
    opt.bottomUp = true;
    if (!dec->Open(m_Name, opt))
        raiseError(PL_ERRINTERNAL, "McMpeg cannot open");

    m_bMpeg2 = dec->CodecName() == "mpeg2video";
    m_AspectCode = ReadSequenceAspectCode(m_Name);
    const int w = dec->SourceWidth(), h = dec->SourceHeight();
    if (dec->HasVideo()) {
        // Half of each source side must still cover the request: 720x576 asked for at 352x288
        // gives 360x288 and is halved. A request below 1 on either side keeps full size.
        m_bHalf = m_RequestedWidth >= 1 && m_RequestedHeight >= 1 && w / 2 >= m_RequestedWidth &&
                  h / 2 >= m_RequestedHeight;
        if (m_bHalf)
            dec->SetOutput(true, true);
    }
    PLBmpInfo info;
    info.m_Width = dec->HasVideo() ? dec->Width() : w;
    info.m_Height = dec->HasVideo() ? dec->Height() : h;
    info.m_bpp = 32;
    SetBmpInfo(info);
    // Set last, so the getters see a closed decoder until everything before it has succeeded.
    m_pDecoder = std::move(dec);
}

void PLMpgVidDecoder::GetImage(PLBmp& bmp) {
    getVideoImage(bmp);
}

const std::uint8_t* PLMpgVidDecoder::GetFrame(int index, int* pitch) {
    if (!m_pDecoder || !m_pDecoder->HasVideo() || index < 0 || index >= GetFrameCount())
        return nullptr;
    // From frame 20, requests for 20 to 29 step; 19 or 30 seeks, and so does every request while
    // m_Current is 0 or -1.
    const int ahead = index - m_Current;
    const bool ok = m_Current > 0 && ahead >= 0 && ahead <= kStepWindow ? m_pDecoder->StepTo(index)
                                                                        : m_pDecoder->SeekTo(index);
    int stride = 0;
    const std::uint8_t* pixels = ok ? m_pDecoder->Pixels(stride) : nullptr;
    if (!pixels) {
        // After a failure the reader's position is not relied on: -1 makes the next request seek.
        m_Current = -1;
        return nullptr;
    }
    m_Current = index;
    if (pitch)
        *pitch = stride;
    return pixels;
}

const std::uint8_t* PLMpgVidDecoder::GetFrameAtTime(double seconds, int* pitch) {
    const double d = GetDuration();
    if (d <= 0)
        return nullptr;
    // Rounds to the nearest frame: with 250 frames in 10 seconds, 1.23 s is 30.75 and gives frame
    // 31.
    return GetFrame(static_cast<int>(seconds * GetFrameCount() / d + 0.5), pitch);
}

double PLMpgVidDecoder::GetFrameRate() {
    return m_pDecoder ? m_pDecoder->FrameRate() : 0.0;
}

double PLMpgVidDecoder::GetDuration() {
    const double rate = GetFrameRate();
    return rate > 0 ? GetFrameCount() / rate : 0.0;
}

int PLMpgVidDecoder::HasAudio() {
    return m_pDecoder && m_pDecoder->HasAudio() ? 1 : 0;
}
int PLMpgVidDecoder::GetFrameCount() {
    return m_pDecoder ? m_pDecoder->FrameCount() : 0;
}

// The same code selects different shapes in the two branches: 2 is 4:3 for MPEG-2 and unknown
// otherwise. The result is a ratio except for MPEG-2 code 1, which gives the source size itself.
// Either pointer may be null, and both targets stay untouched on false.
bool PLMpgVidDecoder::GetAspectRatio(double* x, double* y) {
    if (!m_pDecoder)
        return false;
    double ax = 0, ay = 0;
    if (m_bMpeg2) {
        switch (m_AspectCode) {
            case 1:
                ax = m_pDecoder->SourceWidth();
                ay = m_pDecoder->SourceHeight();
                break;
            case 2:
                ax = 4;
                ay = 3;
                break;
            case 3:
                ax = 16;
                ay = 9;
                break;
            case 4:
                ax = 2.21;
                ay = 1;
                break;
            default:
                return false;
        }
    } else {
        switch (m_AspectCode) {
            case 3:
            case 6:
                ax = 16;
                ay = 9;
                break;
            case 8:
            case 12:
                ax = 4;
                ay = 3;
                break;
            default:
                return false;
        }
    }
    if (x)
        *x = ax;
    if (y)
        *y = ay;
    return true;
}
