#pragma once
// One sound track: a file and the part of it that plays, with fades, and the
// audio source through which every consumer reads it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/audio/AudioDec.h"
#include "platform/mfc/Object.h"

class IProgress;
class MD5;

class CMusicFile : public CObject {
    DECLARE_SERIAL(CMusicFile)
public:
    // The track's audio source: exactly the chosen part of the file with the
    // fades and the loudness gain applied, or silence in the requested
    // format for a track without a file. Open, read, Close; the track's
    // settings must not change while it is open.
    class XAudioSrc : public IAudioSrc {
    public:
        explicit XAudioSrc(CMusicFile* owner) : m_owner(owner) {}
        ~XAudioSrc() override;
        XAudioSrc(const XAudioSrc&) = delete;
        XAudioSrc& operator=(const XAudioSrc&) = delete;

        BOOL Open() override;
        void Close() override;
        int GetSampleRate() override;
        int GetChannels() override;
        int GetBitsPerSample() override;
        std::int64_t GetLength() override;
        std::int64_t Seek(std::int64_t pos, int origin) override;
        std::int64_t GetPosition() override { return m_position - m_startOffset; }
        std::uint8_t* Read(int* count) override;

        // Why the last open failed ("<file>: <cause>").
        const std::string& GetOpenError() const { return m_openError; }

    private:
        friend class CMusicFile;

        void ApplyGain(std::uint8_t* data, int frames, double gain) const;
        void ApplyFades(std::uint8_t* data, int frames, std::int64_t first);

        CMusicFile* m_owner;
        std::unique_ptr<CAnyAudioDec> m_decoder;
        std::vector<std::uint8_t> m_silence;
        std::int64_t m_windowLength = 0;
        std::int64_t m_startOffset = 0;
        std::int64_t m_position = 0;  // from the start of the file
        // The file's format from the last successful open; kept after Close
        // so that a track knows its duration.
        int m_fileRate = 0;
        int m_fileChannels = 0;
        int m_fileBits = 0;
        std::int64_t m_fileLength = 0;
        std::string m_openError;
    };

    CMusicFile() = default;
    explicit CMusicFile(const char* path);
    CMusicFile(const CMusicFile& other) : CObject() { Copy(other); }
    CMusicFile& operator=(const CMusicFile& other) {
        if (this != &other)
            Copy(other);
        return *this;
    }
    ~CMusicFile() override = default;

    void Serialize(CArchive& ar) override;

    void Copy(const CMusicFile& other);
    void SetFile(const std::string& path, BOOL reset);
    const std::string& GetPath() const { return m_strPath; }
    std::string GetFileName() const;
    BOOL IsEmpty() const { return m_strPath.empty(); }
    BOOL IsValid() const { return m_bValid; }
    const std::string& GetErrorText() const { return m_strError; }

    void GetTrim(double* start, double* length) const {
        if (start != nullptr)
            *start = m_start;
        if (length != nullptr)
            *length = m_length;
    }
    double GetFade(BOOL fadeIn) const { return fadeIn ? m_fadeIn : m_fadeOut; }
    void SetFade(BOOL fadeIn, double seconds) { (fadeIn ? m_fadeIn : m_fadeOut) = seconds; }
    BOOL GetNormalize() const { return m_bNormalize; }
    void SetNormalize(BOOL on) { m_bNormalize = on ? TRUE : FALSE; }

    double GetDuration() const;
    double GetLength() const;
    BOOL SetRange(double start, double length);
    // The play length as it stands; a silence's only measure.
    void SetLength(double seconds) { m_length = seconds; }
    BOOL IsTrimmed() const;
    // Sets the range to the audible part of the file; TRUE when it changed it.
    BOOL TrimSilence();
    void RelinkPath(const std::map<std::string, std::string>& map);

    void AddToDigest(MD5& md5) const;

    // Makes sure the level store holds this track's gain; returns it.
    double AnalyzeLoudness(IProgress* progress);
    BOOL HasLoudnessGain() const;

    XAudioSrc& GetAudioSrc() { return m_source; }

private:
    std::string m_strPath;
    double m_start = 0;
    double m_length = -1;
    double m_fadeIn = 0;
    double m_fadeOut = 0;
    BOOL m_bValid = FALSE;
    std::string m_strError;
    BOOL m_bNormalize = FALSE;
    XAudioSrc m_source{this};
};
