#pragma once

// Serves rendered frames and sound to the outside encoder's reader over a
// frame-server channel, on its own worker, until it is aborted.
//
// Requests: payload of three little-endian int32 (kind, frame index, sample
// frames wanted); kinds 0 frame, 1 samples, 2 video information, 3 audio
// information. A request the task will not serve (an index outside the
// frames, a sample count that cannot fit the payload) gets an empty reply
// with code 1 and nothing is read from the sources.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/render/VideoSrc.h"
#include "services/AsyncThread.h"
#include "media/audio/AudioSrc.h"

class CIPC;

class CFrameServe : public CAsyncThread {
public:
    enum : std::uint32_t { kPayloadCapacity = 2000000 };

    CFrameServe();
    ~CFrameServe() override;

    // The channel name (CIPC::MakeName makes a fresh one); the sources and
    // the sink stay the caller's.
    void Setup(const char* channel, IVideoSrc* video, IAudioSrc* sound, IProgress* progress);
    // Returns once the channel exists, or the task has failed to make it.
    void WaitReady();

    BOOL SetProgress(int percent) override;
    void SetDetail(const char* text) override;
    void Abort() override;

    // The progress sink cancelled the serving.
    BOOL IsCancelled() const { return m_cancelled.load(); }
    // The channel exists: after WaitReady, FALSE means it could not be made.
    BOOL IsServing();
    const std::string& GetChannelName() const { return m_channelName; }

protected:
    int Run() override;

private:
    void Serve(CIPC& channel);
    BOOL SendFrame(CIPC& channel, int index);
    BOOL SendSamples(CIPC& channel, int count);

    std::mutex m_channelMutex;  // the channel's existence, against Abort
    std::unique_ptr<CIPC> m_channel;
    std::string m_channelName;
    CEvent m_ready;
    IVideoSrc* m_video = nullptr;
    IAudioSrc* m_sound = nullptr;
    IProgress* m_progress = nullptr;
    std::atomic<bool> m_abortRequested{false};
    std::atomic<bool> m_cancelled{false};
    std::vector<std::uint8_t> m_conversion;
};
