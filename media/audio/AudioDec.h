#pragma once

// File readers: the base that keeps the file name, the three readers of the
// original libraries (all over the FFmpeg reader of platform/media here) and
// the chooser that picks one by the file's extension.

#include <memory>
#include <string>

#include "media/audio/AudioSrc.h"

namespace pixvane::media {
class AudioFileReader;
}

class CAudioDec : public IAudioSrc {
public:
    CAudioDec();
    ~CAudioDec() override;

    // Stores the name, then opens.
    virtual BOOL OpenFile(const char* name);
    const std::string& GetFileName() const { return m_fileName; }
    // Why the last open failed ("<file>: <cause>"), empty after a success.
    const std::string& GetLastError() const { return m_error; }

protected:
    // Target of Seek: origin 1 counts from the last frame; clamped into
    // [0, length - 1].
    std::int64_t SeekTarget(std::int64_t pos, int origin, std::int64_t position,
                            std::int64_t length) const;

    std::string m_fileName;
    std::string m_error;
};

// The media conversion library's reader: any file with sound, in its own format.
class CMclAudioDec : public CAudioDec {
public:
    CMclAudioDec();
    ~CMclAudioDec() override;

    BOOL Open() override;
    void Close() override;
    void SetFormat(int rate, int channels, int bits) override;
    int GetSampleRate() override { return m_fileRate; }
    int GetChannels() override { return m_fileChannels; }
    int GetBitsPerSample() override { return m_fileBits; }
    std::int64_t GetLength() override { return m_length; }
    std::int64_t Seek(std::int64_t pos, int origin) override;
    std::int64_t GetPosition() override { return m_position; }
    std::uint8_t* Read(int* count) override;

private:
    std::unique_ptr<pixvane::media::AudioFileReader> m_reader;
    std::string m_openName;  // the file the open reader holds
    int m_fileRate = 0;
    int m_fileChannels = 0;
    int m_fileBits = 0;
    std::int64_t m_length = 0;
    std::int64_t m_position = 0;
};

// The MPEG decoding library's reader: MPEG audio only, in its own format.
class CMcAudioDec : public CAudioDec {
public:
    CMcAudioDec();
    ~CMcAudioDec() override;

    BOOL Open() override;
    void Close() override;
    int GetSampleRate() override { return m_fileRate; }
    int GetChannels() override { return m_fileChannels; }
    int GetBitsPerSample() override { return m_fileBits; }
    std::int64_t GetLength() override { return m_length; }
    std::int64_t Seek(std::int64_t pos, int origin) override;
    std::int64_t GetPosition() override { return m_position; }
    std::uint8_t* Read(int* count) override;

    // The file has streams, but no MPEG audio: another reader may take it.
    BOOL GetFallback() const { return m_fallback; }

private:
    std::unique_ptr<pixvane::media::AudioFileReader> m_reader;
    BOOL m_fallback = FALSE;
    int m_fileRate = 0;
    int m_fileChannels = 0;
    int m_fileBits = 0;
    std::int64_t m_length = 0;
    std::int64_t m_position = 0;
};

// The movie reader's sound: delivered at the requested rate and depth, with
// the track's channel count.
class CQtAudioDec : public CAudioDec {
public:
    CQtAudioDec();
    ~CQtAudioDec() override;

    BOOL Open() override;
    void Close() override;
    void SetFormat(int rate, int channels, int bits) override;
    int GetChannels() override;
    std::int64_t GetLength() override;
    std::int64_t Seek(std::int64_t pos, int origin) override;
    std::int64_t GetPosition() override { return m_position; }
    std::uint8_t* Read(int* count) override;

private:
    std::unique_ptr<pixvane::media::AudioFileReader> m_reader;
    // Movie audio extraction (QuickTime 7.0.4 on) or the exporter path; kept
    // as data, both read the same way here.
    BOOL m_useExtraction = TRUE;
    double m_duration = 0.0;
    int m_trackChannels = 0;
    std::int64_t m_position = 0;
};

// Chooses a reader by extension: "mov;mp4;m4v;3gp" the movie reader,
// "mpg;mpeg" and "mpa;mp2;m2a" the MPEG reader (falling back to the
// conversion library's reader for MPEG files without MPEG audio), anything
// else the conversion library's reader.
class CAnyAudioDec : public CAudioDec {
public:
    CAnyAudioDec();
    ~CAnyAudioDec() override;

    BOOL OpenFile(const char* name) override;
    BOOL Open() override { return m_chosen->Open(); }
    void Close() override { m_chosen->Close(); }
    void SetFormat(int rate, int channels, int bits) override {
        m_chosen->SetFormat(rate, channels, bits);
    }
    int GetSampleRate() override { return m_chosen->GetSampleRate(); }
    int GetChannels() override { return m_chosen->GetChannels(); }
    int GetBitsPerSample() override { return m_chosen->GetBitsPerSample(); }
    std::int64_t GetLength() override { return m_chosen->GetLength(); }
    std::int64_t Seek(std::int64_t pos, int origin) override { return m_chosen->Seek(pos, origin); }
    std::int64_t GetPosition() override { return m_chosen->GetPosition(); }
    std::uint8_t* Read(int* count) override { return m_chosen->Read(count); }

    // The reader OpenFile chose (the conversion library's before).
    CAudioDec* GetChosen() const { return m_chosen; }
    CMclAudioDec* GetMclReader() { return &m_mcl; }
    CQtAudioDec* GetQtReader() { return &m_qt; }
    CMcAudioDec* GetMcReader() { return &m_mc; }

private:
    CMclAudioDec m_mcl;
    CQtAudioDec m_qt;
    CMcAudioDec m_mc;
    CAudioDec* m_chosen;
};
