/*
 * Reads video files frame by frame and hands out opaque, bottom-up 32-bit pictures. The decoder
 * owns a file reader and a grabber on top of it: the grabber steps or seeks the reader, copies its
 * current picture into a spare buffer and publishes it, and GetFrame returns the newest published
 * one. The decoder's current index must name the picture last delivered, because it decides
 * between stepping, seeking and reusing the buffer. The list of extra filters is shared by the
 * whole process and guarded by a lock.
 */
#include "media/video/DxVidDecoder.h"

#include <cctype>
#include <cstring>
#include <mutex>

#include "Simdora/CPU.h"

using pixvane::media::VideoFileReader;

namespace {

// Forward requests within this many frames step instead of seeking.
constexpr int kStepWindow = 10;
// Far enough below zero that any valid index lies beyond the step window, which forces a seek.
constexpr int kUnknownFrame = -1'000'000;

std::mutex& filterLock() {
    // A local static is built on first use, so the lock and the list also work when called during
    // start-up of other globals.
    static std::mutex lock;
    return lock;
}
std::vector<std::string>& filterList() {
    static std::vector<std::string> list;
    return list;
}

// "{8-4-4-4-12 hex digits}", the registry form of a class id.
bool IsClassIdText(const std::string& s) {
    static const char pattern[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    if (s.size() != sizeof pattern - 1)
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The cast matters: isxdigit is undefined for negative char values. Braces and dashes must
        // match exactly, and hex digits may be of either case.
        if (pattern[i] == 'x' ? !std::isxdigit(static_cast<unsigned char>(s[i]))
                              : s[i] != pattern[i])
            return false;
    }
    return true;
}

}  // namespace

void SetDShowExtraFilters(const std::vector<std::string>& filters) {
    std::lock_guard lock(filterLock());
    filterList() = filters;
}

std::vector<std::string> GetDShowExtraFilters() {
    std::lock_guard lock(filterLock());
    // Returns a copy made under the lock, so callers can walk it while another thread sets a new
    // list.
    return filterList();
}

// The grabber only borrows the reader, which must outlive it.
CDShowGrabber::CDShowGrabber(VideoFileReader* source) : m_pSource(source) {
    m_Width = source->Width();
    m_Height = source->Height();
    m_FrameRate = source->FrameRate();
    // In units of 100 ns: 25 fps gives 400000.
    m_AvgTimePerFrame = m_FrameRate > 0 ? static_cast<int>(10'000'000 / m_FrameRate) : 0;
}

CDShowGrabber::~CDShowGrabber() {
    StopGraph();
}

void CDShowGrabber::GetFormat(int* width, int* height, double* frameRate, int* avgTimePerFrame,
                              int* interlaced) const {
    if (width)
        *width = m_Width;
    if (height)
        *height = m_Height;
    if (frameRate)
        *frameRate = m_FrameRate;
    if (avgTimePerFrame)
        *avgTimePerFrame = m_AvgTimePerFrame;
    if (interlaced)
        *interlaced = 0;
}

bool CDShowGrabber::Receive(const std::uint8_t* data, std::size_t size, int stride) {
    // The sample must really hold the picture it claims before it is copied.
    const std::size_t row = static_cast<std::size_t>(m_Width) * 4;
    const std::size_t absStride =
        static_cast<std::size_t>(stride < 0 ? -static_cast<long>(stride) : stride);
    // The last row needs no padding: at 640 x 480 with a stride of 2600, 2600 * 479 + 2560 bytes
    // are enough.
    if (!data || m_Width <= 0 || m_Height <= 0 || absStride < row ||
        size < absStride * (m_Height - 1) + row)
        return false;
    const int back = m_Swap.GetBack();
    // Allocated on first use and then kept, as the picture size is fixed in the constructor.
    if (!m_Buffers[back])
        m_Buffers[back].reset(new std::uint8_t[row * m_Height]);
    // The buffer keeps the sample's row order, packed to width x 4 bytes.
    for (int y = 0; y < m_Height; ++y)
        std::memcpy(m_Buffers[back].get() + row * y, data + absStride * y, row);
    // Samples go out opaque whatever the source's alpha.
    CCPU::ippiSet_8u_C4CR(255, m_Buffers[back].get() + 3, static_cast<int>(row),
                          IppiSize{m_Width, m_Height});
    // Published only after the copy and the alpha fill, so GetSampleBuffer does not pick up a
    // half-written picture.
    m_Swap.PublishBack();
    m_bHaveSample = true;
    return true;
}

bool CDShowGrabber::deliverCurrent() {
    int stride = 0;
    const std::uint8_t* p = m_pSource->Pixels(stride);
    if (!p)
        return false;
    const std::size_t size = static_cast<std::size_t>(stride < 0 ? -stride : stride) * m_Height;
    return Receive(p, size, stride);
}

void CDShowGrabber::RunGraph() {
    m_State = 2;
    // A negative current frame means nothing has been decoded yet, so one step fetches the first
    // picture. A reader that already stands on a frame is not moved.
    if (m_pSource->Current() < 0 && !m_pSource->Step()) {
        m_bEndOfStream = true;
        return;
    }
    deliverCurrent();
}

void CDShowGrabber::StopGraph() {
    m_State = 1;
}

int CDShowGrabber::SeekTo(long long position) {
    m_State = 1;
    // Seeking is the way back from the end of the stream; until then NextSample keeps returning
    // false.
    m_bEndOfStream = false;
    // The range is checked before the position is narrowed to int. The result is 0 for a delivered
    // picture and 1 for any failure.
    if (position < 0 || position > INT32_MAX || !m_pSource->SeekTo(static_cast<int>(position))) {
        m_State = 2;
        return 1;
    }
    m_State = 2;
    return deliverCurrent() ? 0 : 1;
}

bool CDShowGrabber::NextSample() {
    if (m_bEndOfStream)
        return false;
    // A picture that cannot be delivered ends the stream just as a failed step does.
    if (!m_pSource->Step() || !deliverCurrent()) {
        m_bEndOfStream = true;
        return false;
    }
    return true;
}

std::uint8_t* CDShowGrabber::GetSampleBuffer() {
    if (!m_bHaveSample)
        return nullptr;
    m_Swap.TakeReady();
    return m_Buffers[m_Swap.GetFront()].get();
}

PLDxVidDecoder::PLDxVidDecoder() = default;
PLDxVidDecoder::~PLDxVidDecoder() {
    Close();
}

void PLDxVidDecoder::Close() {
    // Runs from Open, its error path and the destructor, so it must also work with nothing open.
    PLVidDecoder::Close();
    if (m_pGrabber)
        m_pGrabber->StopGraph();
    m_ExtraFilters.clear();
    // The grabber goes before the reader it points to.
    m_pGrabber.reset();
    m_pGraph.reset();
    m_FrameRate = m_Duration = 0.0;
    m_FrameTime = m_bFrameSeeking = m_Current = m_FrameCount = m_bHasAudio = 0;
}

void PLDxVidDecoder::Open(PLDataSource* source) {
    Close();
    const std::string name = source ? source->GetName() : "";
    // Only the name is needed, because the reader opens the file itself.
    if (source)
        source->Close();

    for (const std::string& f : GetDShowExtraFilters())
        if (IsClassIdText(f))
            m_ExtraFilters.push_back(f);

    auto graph = std::make_unique<VideoFileReader>();
    VideoFileReader::Options opt;
    // GetFrame reports a negative pitch to match this; change the two together.
    opt.bottomUp = true;  // RGB32 samples come bottom-up
    if (name.empty() || !graph->Open(name, opt) || !graph->HasVideo()) {
        // The new reader is still local here, so a failed open leaves the decoder empty.
        Close();
        raiseError(PL_ERRINTERNAL, "DShow Error");
    }
    m_bHasAudio = graph->HasAudio() ? 1 : 0;
    m_Duration = graph->Duration();
    // The media layer always seeks by frame number.
    m_bFrameSeeking = 1;
    m_pGraph = std::move(graph);
    m_pGrabber = std::make_unique<CDShowGrabber>(m_pGraph.get());
    int w = 0, h = 0;
    m_pGrabber->GetFormat(&w, &h, &m_FrameRate, &m_FrameTime, nullptr);
    m_FrameCount = m_pGraph->FrameCount();
    // Replaces the reader's duration so that time and frame count agree: 250 frames at 25 fps make
    // 10 s.
    if (m_FrameRate > 0)
        m_Duration = m_FrameCount / m_FrameRate;
    // Delivers the first picture, so a request for frame 0 is answered from the buffer without a
    // seek.
    m_pGrabber->RunGraph();
    m_Current = 0;

    PLBmpInfo info;
    info.m_Width = w;
    info.m_Height = h;
    info.m_bpp = 32;
    SetBmpInfo(info);
}

void PLDxVidDecoder::GetImage(PLBmp& bmp) {
    getVideoImage(bmp);
}

const std::uint8_t* PLDxVidDecoder::GetFrame(int index, int* pitch) {
    if (!m_pGrabber || m_FrameCount == 0 || index < 0 || index >= m_FrameCount)
        return nullptr;
    // Standing at frame 20, requests up to 30 step forward, while 31 or 19 seeks.
    if (index < m_Current || index > m_Current + kStepWindow) {
        // A refused seek leaves the decoder at no known frame: the next
        // request seeks again instead of stepping from there.
        m_Current = m_pGrabber->SeekTo(index) == 0 ? index : kUnknownFrame;
    } else {
        // Stops at the end of the stream; the frame the decoder reached
        // is the one counted, so a missing picture is never mislabelled.
        while (m_Current < index && m_pGrabber->NextSample())
            m_Current = m_pGraph->Current();
    }
    // The stream ended early, the seek failed or a step passed over the index; the buffer then
    // holds another frame and must not be returned.
    if (m_Current != index)
        return nullptr;
    std::uint8_t* pixels = m_pGrabber->GetSampleBuffer();
    if (!pixels)
        return nullptr;
    if (pitch)
        *pitch = -(GetWidth() * 4);
    // The pixels belong to the grabber, so they must not be used after Close.
    return pixels;
}

const std::uint8_t* PLDxVidDecoder::GetFrameAtTime(double seconds, int* pitch) {
    if (seconds < 0 || seconds > m_Duration || m_Duration <= 0)
        return nullptr;
    // With 250 frames in 10 s, 1.0 s gives frame 25. The exact end gives 250, which GetFrame
    // answers with null.
    return GetFrame(static_cast<int>(static_cast<long long>(seconds * m_FrameCount / m_Duration)),
                    pitch);
}
