/*
 * Answers one request at a time on a worker thread: Run makes the channel, Serve reads requests
 * and replies from the video and sound sources, and the loop ends when a receive or send fails or
 * SetProgress answers FALSE. Setup must come before the worker starts, as it writes plain fields
 * the worker reads. WaitReady then holds the caller until the channel exists or has failed. Abort
 * may come from another thread, so m_channel is put in place and destroyed under m_channelMutex.
 */
#include "output/frameserve/FrameServe.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Simdora/CPU.h"
#include "output/frameserve/IPC.h"

using pixvane::ipc::Put32;

namespace {

std::int32_t Get32(const std::uint8_t* p) {
    return std::int32_t(pixvane::ipc::Get32(p));
}

}  // namespace

CFrameServe::CFrameServe() : CAsyncThread(WM_ASYNC_PROGRESS) {}

// Abort has to come first: it wakes a worker blocked on the channel, which StopAndWait would
// otherwise wait for without end.
CFrameServe::~CFrameServe() {
    Abort();
    StopAndWait();
}

void CFrameServe::Setup(const char* channel, IVideoSrc* video, IAudioSrc* sound,
                        IProgress* progress) {
    m_channelName = channel ? channel : "";
    m_video = video;
    m_sound = sound;
    m_progress = progress;
    m_abortRequested = false;
}

void CFrameServe::WaitReady() {
    m_ready.Lock(INFINITE);
}

BOOL CFrameServe::SetProgress(int percent) {
    if (m_abortRequested.load())
        return FALSE;
    return m_progress ? m_progress->SetProgress(percent) : TRUE;
}

void CFrameServe::SetDetail(const char* text) {
    if (m_progress)
        m_progress->SetDetail(text);
}

void CFrameServe::Abort() {
    // The flag is raised before the lock is taken, and Run tests it after storing the channel
    // under the same lock, so the abort reaches the channel whichever thread gets there first.
    m_abortRequested = true;
    CAsyncThread::Abort();
    std::lock_guard<std::mutex> lock(m_channelMutex);
    if (m_channel)
        m_channel->SignalAbort();
}

BOOL CFrameServe::IsServing() {
    std::lock_guard<std::mutex> lock(m_channelMutex);
    return m_channel != nullptr ? TRUE : FALSE;
}

int CFrameServe::Run() {
    m_cancelled = false;
    auto channel = std::make_unique<CIPC>();
    if (!m_video || !channel->Open(m_channelName.c_str(), kPayloadCapacity, TRUE)) {
        SetEndState(2, ("cannot make the frame-server channel " + m_channelName).c_str());
        // Set on failure too, or WaitReady would never return.
        m_ready.SetEvent();
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(m_channelMutex);
        m_channel = std::move(channel);
        if (m_abortRequested.load())  // aborted before the channel existed
            m_channel->SignalAbort();
    }
    m_ready.SetEvent();
    // Runs without the lock, which Abort needs in order to wake it; only this worker replaces
    // m_channel, so the reference stays valid.
    Serve(*m_channel);
    m_conversion.clear();
    m_conversion.shrink_to_fit();
    {
        std::lock_guard<std::mutex> lock(m_channelMutex);
        m_channel.reset();
    }
    SetEndState(m_cancelled.load() ? 1 : 0, "");
    return 0;
}

void CFrameServe::Serve(CIPC& channel) {
    int width = 0, height = 0;
    m_video->GetFrameSize(&width, &height);
    const int frames = m_video->GetFrameCount();
    for (;;) {
        // Zeroed, so that fields missing from a short request read as 0.
        std::uint8_t request[12] = {};
        std::uint32_t length = sizeof request;
        if (channel.Receive(request, &length) == -1)
            return;
        const std::int32_t kind = Get32(request);
        if (kind == 0) {
            const int index = Get32(request + 4);
            if (!SendFrame(channel, index))
                return;
            // A refused index gets here too when its empty reply went out, hence the clamp; index
            // 50 of 200 frames gives 25.
            const int percent =
                frames > 0
                    ? int(std::clamp<std::int64_t>(std::int64_t(index) * 100 / frames, 0, 100))
                    : 100;
            if (!SetProgress(percent)) {
                m_cancelled = true;
                channel.SignalAbort();
                return;
            }
        } else if (kind == 1) {
            if (!SendSamples(channel, Get32(request + 8)))
                return;
        } else if (kind == 2) {
            std::uint8_t info[32] = {};
            const bool pal = m_video->GetFrameRate() == 25.0;
            Put32(info, 32);
            Put32(info + 4, std::uint32_t(std::max(frames, 0)));
            Put32(info + 12, pal ? 25 : 30000);
            Put32(info + 16, pal ? 1 : 1001);
            Put32(info + 20, std::uint32_t(width));
            Put32(info + 24, std::uint32_t(height));
            // 24 bits whatever the source has, because SendFrame turns 32-bit pixels into 24.
            Put32(info + 28, 24);
            if (!channel.Send(info, sizeof info, 0))
                return;
        } else if (kind == 3) {
            std::uint8_t info[32] = {};
            std::int64_t samples = 0;
            // Without sound a length of 0 is announced with this format; its 16 * 2 / 8 = 4 bytes
            // a sample frame match the 4 in SendSamples.
            int rate = 44100, channels = 2, bits = 16;
            if (m_sound) {
                samples = std::max<std::int64_t>(m_sound->GetLength(), 0);
                rate = m_sound->GetSampleRate();
                channels = m_sound->GetChannels();
                bits = m_sound->GetBitsPerSample();
            }
            Put32(info, 32);
            Put32(info + 4, std::uint32_t(samples));
            Put32(info + 8, std::uint32_t(std::uint64_t(samples) >> 32));
            Put32(info + 12, std::uint32_t(rate));
            Put32(info + 16, 1);
            Put32(info + 20, std::uint32_t(channels));
            Put32(info + 24, std::uint32_t(bits));
            Put32(info + 28, std::uint32_t(bits * channels / 8));
            if (!channel.Send(info, sizeof info, 0))
                return;
        }
        // Other kinds get no reply.
    }
}

BOOL CFrameServe::SendFrame(CIPC& channel, int index) {
    int width = 0, height = 0;
    m_video->GetFrameSize(&width, &height);
    const int bpp = m_video->GetBitsPerPixel();
    // Computed in 64 bits so that a large size cannot wrap before the capacity test: 720 x 576
    // gives 1244160 and fits into 2000000, 1280 x 720 gives 2764800 and is refused.
    const std::int64_t bytes = std::int64_t(width) * height * 3;
    const bool fits = width > 0 && height > 0 && bytes <= channel.GetCapacity();
    if (index < 0 || index >= m_video->GetFrameCount() || !fits || (bpp != 24 && bpp != 32))
        return channel.Send(nullptr, 0, 1);
    int stride = 0;
    const BYTE* pixels = m_video->GetFrame(index, &stride);
    if (!pixels)
        return channel.Send(nullptr, 0, 1);
    // Rows go out as they lie in the source's buffer, without padding.
    const int rowBytes = width * 3;
    // Only the row distance counts here, as rows are taken in memory order from the returned
    // pointer.
    const int step = std::abs(stride);
    if (bpp == 24 && step == rowBytes)
        return channel.Send(pixels, std::uint32_t(bytes), 0);
    m_conversion.resize(std::size_t(bytes));
    if (bpp == 32) {
        CCPU::ippiCopy_8u_AC4C3R(pixels, step, m_conversion.data(), rowBytes,
                                 IppiSize{width, height});
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(m_conversion.data() + std::size_t(y) * rowBytes,
                        pixels + std::size_t(y) * step, std::size_t(rowBytes));
    }
    return channel.Send(m_conversion.data(), std::uint32_t(bytes), 0);
}

BOOL CFrameServe::SendSamples(CIPC& channel, int count) {
    const int align = m_sound ? m_sound->GetBlockAlign() : 4;
    // A run that could not fit the payload is refused before the source is read.
    if (count < 0 || align <= 0 || std::int64_t(count) * align > channel.GetCapacity())
        return channel.Send(nullptr, 0, 1);
    // Code 0 with no data means there is no sound to give, unlike the code 1 of a refused request.
    if (!m_sound || count == 0)
        return channel.Send(nullptr, 0, 0);
    int got = count;
    const std::uint8_t* data = m_sound->Read(&got);
    if (!data || got <= 0)
        return channel.Send(nullptr, 0, 0);
    // The capacity was tested for count, so a source that reports more must not widen the reply.
    got = std::min(got, count);
    return channel.Send(data, std::uint32_t(got) * std::uint32_t(align), 0);
}
