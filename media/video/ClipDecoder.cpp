/*
 * Plays a range of a video clip on a timeline by turning output frame numbers into source frames.
 * Open reads the clip's facts, has SetRange work out the mapping, then keeps copies of the range's
 * first and last frames. GetFrameImage either shows one of those copies or decodes a frame, and in
 * both cases re-attaches the same view. A returned view therefore shows the newest request and
 * ends with Release.
 */
#include "media/video/ClipDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Simdora/CPU.h"
#include "media/video/VideoReaders.h"

PLClipDecoder::PLClipDecoder() {
    RegisterVideoReaders();
}

PLClipDecoder::~PLClipDecoder() {
    Release();
}

void PLClipDecoder::freeCopies() {
    CCPU::ippsFree(m_pFirst);
    CCPU::ippsFree(m_pLast);
    m_pFirst = m_pLast = nullptr;
}

void PLClipDecoder::Release() {
    // The view goes first because it may still point at the copies. The output rate is left alone,
    // so a rate set before Open survives the Release in it.
    m_pView.reset();
    freeCopies();
    Close();
    m_SrcRate = 0.0;
    m_Width = m_Height = 0;
    m_PixelAspect = 1.0;
    m_FrameCount = 1;
    m_Length = 1;
    m_bLoop = 0;
    m_Sixth = 0.0;
    m_StartFrame = m_OffsetFrames = m_HoldStart = m_HoldEnd = m_Pitch = 0;
    m_Speed = 0.0;
}

BOOL PLClipDecoder::Open(const char* path, double start, double end, double offset, double fill,
                         int loop, double sixth) {
    m_Path = path ? path : "";
    Release();
    if (!OpenFile2(m_Path.c_str()))
        return FALSE;
    m_Width = GetWidth();
    m_Height = GetHeight();
    double x = 0, y = 0;
    m_PixelAspect = 1.0;
    if (GetAspectRatio(&x, &y) && m_Width > 0 && y > 0)
        m_PixelAspect = (m_Height * x) / (m_Width * y);
    SetRange(start, end, offset, fill, loop, sixth);

    // The held frames, kept in the decoded frames' own row layout.
    int pitch = 0;
    const std::uint8_t* first = GetFrame(m_StartFrame, &pitch);
    // Without a first frame, bottom-up 32-bit rows are assumed and the copy stays zeroed.
    m_Pitch = first ? pitch : -m_Width * 4;
    const std::size_t bytes = static_cast<std::size_t>(std::abs(m_Pitch)) * m_Height;
    m_pFirst = CCPU::ippsMalloc_8u(static_cast<int>(bytes));
    m_pLast = CCPU::ippsMalloc_8u(static_cast<int>(bytes));
    if (!m_pFirst || !m_pLast) {
        Release();
        return FALSE;
    }
    std::memset(m_pFirst, 0, bytes);
    std::memset(m_pLast, 0, bytes);
    if (first)
        std::memcpy(m_pFirst, first, bytes);
    m_pView = std::make_unique<ImageView>();
    const BOOL attached = m_pView->Attach(m_pFirst, m_Width, m_Height, m_Pitch);
    pitch = 0;
    const std::uint8_t* last = GetFrame(m_StartFrame + m_Length - 1, &pitch);
    // One pitch describes both copies, so a last frame with another layout is not taken over.
    if (last && pitch == m_Pitch)
        std::memcpy(m_pLast, last, bytes);
    return attached;
}

int PLClipDecoder::SetRange(double start, double end, double offset, double fill, int loop,
                            double sixth) {
    const double fps = GetFrameRate();
    const double out = std::fabs(m_OutRate) < 0.000001 ? fps : m_OutRate;
    if (start < 0)
        start = 0;
    m_SrcRate = fps;
    m_FrameCount = GetFrameCount();
    // Start and length count source frames: at 25 fps, 2 s to 6 s gives start 50 and length 100.
    m_StartFrame = static_cast<int>(fps * start + 0.5);
    const double duration = GetDuration();
    double stop = duration;
    if (end >= 0 && end <= duration)
        stop = end;
    m_Length = static_cast<int>((stop - start) * fps);
    if (m_Length < 1)
        m_Length = 1;
    const int offsetFrames = static_cast<int>(fps * offset + 0.5);
    // The loop's phase, kept in 0 to length - 1. An offset of 1 s in that range gives 75, so at
    // equal rates output frame 25 lands on (25 + 75) % 100 = 0, the range's first frame.
    m_OffsetFrames = ((m_Length - offsetFrames % m_Length) % m_Length + m_Length) % m_Length;
    // Speed is source frames per output frame. The 100 frames filled over 8 s at 50 fps give 100 /
    // 400 = 0.25; without a fill, 25 fps on 50 gives 0.5.
    if (fill <= 0)
        m_Speed = out > 0 ? fps / out : 0.0;
    else
        m_Speed = out > 0 ? (stop - start) * fps / (fill * out) : 0.0;
    // The hold limits count output frames, unlike the start and length, and the end is exclusive.
    m_HoldStart = static_cast<int>(offset * out + 0.5);
    // With a fill duration the range plays for that long, at its stretched speed.
    m_HoldEnd = m_HoldStart + static_cast<int>((fill > 0 ? fill : stop - start) * out);
    m_bLoop = loop;
    m_Sixth = sixth;
    return 1;
}

int PLClipDecoder::GetInfo(int* width, int* height, double* pixelAspect) {
    if (width)
        *width = m_Width;
    if (height)
        *height = m_Height;
    if (pixelAspect)
        *pixelAspect = m_PixelAspect;
    return 1;
}

ImageView* PLClipDecoder::GetFrameImage(int* n) {
    if (!m_pView || !n)
        return nullptr;
    if (!m_bLoop) {
        // Before and after the clip plays nothing is decoded.
        BYTE* held = *n < m_HoldStart ? m_pFirst : *n >= m_HoldEnd ? m_pLast : nullptr;
        if (held) {
            m_pView->Attach(held, m_Width, m_Height, m_Pitch);
            return m_pView.get();
        }
    }
    int step;
    if (m_bLoop) {
        // Kept positive so that frame numbers before 0 stay inside the range.
        step = (static_cast<int>(*n * m_Speed + 0.5) + m_OffsetFrames) % m_Length;
        // The remainder keeps the dividend's sign: -29 % 20 is -9, which becomes 11.
        if (step < 0)
            step += m_Length;
    } else {
        // Played once from the hold start: counted from there and never
        // wrapped, so a stretched range neither starts near its end (an
        // offset with a fill) nor jumps back to its first frame at the end.
        step = static_cast<int>((*n - m_HoldStart) * m_Speed + 0.5);
        // Rounding can pass the last frame: at speed 0.25, 399 frames after the hold start give
        // 100, which is cut to 99.
        step = std::clamp(step, 0, m_Length - 1);
    }
    const int source = m_StartFrame + step;
    *n = source;
    int pitch = 0;
    const std::uint8_t* pixels = GetFrame(source, &pitch);
    if (!pixels)
        return nullptr;
    // The pixels stay the decoder's, and this frame's own pitch is used rather than the held
    // copies'.
    m_pView->Attach(const_cast<BYTE*>(pixels), m_Width, m_Height, pitch);
    return m_pView.get();
}
