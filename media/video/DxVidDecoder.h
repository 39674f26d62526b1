#pragma once

// Reader of every clip that is neither an MPEG nor a QuickTime-format file
// (AVI above all). The media layer plays the part of the playback graph; the
// grabber receives its samples into a triple buffer and hands out the newest.

#include <memory>
#include <string>
#include <vector>

#include "media/picture/VidDecoder.h"
#include "platform/media/VideoFileReader.h"
#include "util/FrameSwap.h"

// Replaces the process-wide list of extra filters ("{...}" class ids). The
// list is kept for the settings' sake; on this system it changes nothing.
void SetDShowExtraFilters(const std::vector<std::string>& filters);
std::vector<std::string> GetDShowExtraFilters();

// The end of the video branch: takes bottom-up 32-bit samples from the
// decoder and hands them out one at a time.
class CDShowGrabber {
public:
    explicit CDShowGrabber(pixvane::media::VideoFileReader* source);
    ~CDShowGrabber();
    CDShowGrabber(const CDShowGrabber&) = delete;
    CDShowGrabber& operator=(const CDShowGrabber&) = delete;

    void GetFormat(int* width, int* height, double* frameRate, int* avgTimePerFrame,
                   int* interlaced) const;
    // Delivers the first sample.
    void RunGraph();
    void StopGraph();
    // Position in frames; 0 on success, 1 on failure.
    int SeekTo(long long position);
    // The following sample; false at the end of the stream (never waits).
    bool NextSample();
    // The newest sample, or null before the first.
    std::uint8_t* GetSampleBuffer();
    // A sample of size bytes with signed stride from the lowest address;
    // refused unless it holds width x height 32-bit pixels.
    bool Receive(const std::uint8_t* data, std::size_t size, int stride);
    bool IsEndOfStream() const { return m_bEndOfStream; }

private:
    bool deliverCurrent();

    pixvane::media::VideoFileReader* m_pSource;
    int m_State = 0;  // 0 stopped, 1 paused, 2 running
    bool m_bEndOfStream = false;
    int m_Width = 0, m_Height = 0;
    double m_FrameRate = 0.0;
    int m_AvgTimePerFrame = 0;
    std::unique_ptr<std::uint8_t[]> m_Buffers[3];
    CFrameSwap m_Swap;
    bool m_bHaveSample = false;
};

class PLDxVidDecoder : public PLVidDecoder {
public:
    PLDxVidDecoder();
    ~PLDxVidDecoder() override;

    void Close() override;
    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;
    const std::uint8_t* GetFrameAtTime(double seconds, int* pitch) override;
    const std::uint8_t* GetFrame(int index, int* pitch) override;
    double GetFrameRate() override { return m_FrameRate; }
    double GetDuration() override { return m_Duration; }
    int HasAudio() override { return m_bHasAudio; }
    int GetFrameCount() override { return m_FrameCount; }
    bool GetAspectRatio(double*, double*) override { return false; }

    const pixvane::media::VideoFileReader* GetReader() const { return m_pGraph.get(); }
    // The extra filters taken into this graph (valid class ids only).
    const std::vector<std::string>& GetExtraFilters() const { return m_ExtraFilters; }

private:
    std::unique_ptr<pixvane::media::VideoFileReader> m_pGraph;
    std::unique_ptr<CDShowGrabber> m_pGrabber;
    std::vector<std::string> m_ExtraFilters;
    double m_FrameRate = 0.0;
    double m_Duration = 0.0;
    int m_FrameTime = 0;
    int m_bFrameSeeking = 0;
    int m_Current = 0;
    int m_FrameCount = 0;
    int m_bHasAudio = 0;
};
