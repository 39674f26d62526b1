/*
 * Provides a source of a fixed number of silent frames, whose position is moved by Read and Seek
 * alone.
 */
#pragma once

#include <vector>

#include "media/audio/AudioSrc.h"

// A stretch of silence in the format last given to SetFormat.
class CAudioSilence : public IAudioSrc {
public:
    explicit CAudioSilence(std::int64_t length) : m_length(length) {}

    BOOL Open() override { return TRUE; }
    void Close() override;
    std::int64_t GetLength() override { return m_length; }
    std::int64_t Seek(std::int64_t pos, int origin) override;
    std::int64_t GetPosition() override { return m_position; }
    std::uint8_t* Read(int* count) override;

private:
    std::int64_t m_length;
    std::int64_t m_position = 0;
    std::vector<std::uint8_t> m_buffer;
    // The frame count and sample width of the last fill, which Read checks before reusing the
    // buffer.
    int m_capacity = 0;
    int m_filledBits = 0;
};
