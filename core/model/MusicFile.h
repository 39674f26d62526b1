#pragma once
// One sound track: a file and the part of it that plays, with fades.
//
// So far this holds the track's fields, its body and the length rules; the
// audio source (XAudioSrc) and opening the file through the audio decoder
// come with the music issue. Until then a track with a path is valid when
// the file is readable, and its duration is unknown (0).

#include <string>

#include "platform/mfc/Object.h"

class MD5;

class CMusicFile : public CObject {
    DECLARE_SERIAL(CMusicFile)
public:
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

    void AddToDigest(MD5& md5) const;

private:
    std::string m_strPath;
    double m_start = 0;
    double m_length = -1;
    double m_fadeIn = 0;
    double m_fadeOut = 0;
    BOOL m_bValid = FALSE;
    std::string m_strError;
    BOOL m_bNormalize = FALSE;
    // Format facts of the last successful open (kept across copies).
    int m_nFileRate = 0;
    long long m_nFileFrames = 0;
};
