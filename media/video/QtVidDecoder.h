/*
 * Answers rate, duration, frame count and audio from values stored once by Open, so these getters
 * do not touch the movie and read 0 after Close. Pixels come from m_pMovie, and m_Current
 * remembers the position that decides between stepping and seeking.
 */
#pragma once

// Reader of QuickTime-format clips ("mov;mp4;m4v;3gp"): top-down BGRA frames
// drawn into a surface of its own, moved frame by frame or by time.

#include <memory>

#include "media/picture/VidDecoder.h"
#include "platform/media/VideoFileReader.h"

class PLQtVidDecoder : public PLVidDecoder {
public:
    explicit PLQtVidDecoder(int makeSurface = 1);
    ~PLQtVidDecoder() override;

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

    const pixvane::media::VideoFileReader* GetReader() const { return m_pMovie.get(); }

private:
    double m_FrameRate = 0.0;
    double m_Duration = 0.0;
    int m_FrameCount = 0;
    int m_bHasAudio = 0;
    int m_Current = 0;
    std::unique_ptr<pixvane::media::VideoFileReader> m_pMovie;
    // Set by Open when m_bMakeSurface is non-zero and the file has video; while false, GetFrame
    // returns null.
    bool m_bSurface = false;
    int m_bMakeSurface;
};
