#include "core/model/MusicFile.h"

#include "core/model/MediaPath.h"
#include "core/model/ModelUtil.h"
#include "core/services/DecoratedString.h"
#include "platform/mfc/Archive.h"
#include "util/FileUtil.h"
#include "util/MD5.h"

IMPLEMENT_SERIAL(CMusicFile, CObject, 0)

CMusicFile::CMusicFile(const char* path) {
    if (path != nullptr)
        SetFile(path, TRUE);
}

void CMusicFile::Copy(const CMusicFile& other) {
    m_strPath = other.m_strPath;
    m_start = other.m_start;
    m_length = other.m_length;
    m_fadeIn = other.m_fadeIn;
    m_fadeOut = other.m_fadeOut;
    m_bNormalize = other.m_bNormalize;
    m_bValid = other.m_bValid;
    m_nFileRate = other.m_nFileRate;
    m_nFileFrames = other.m_nFileFrames;
}

void CMusicFile::SetFile(const std::string& path, BOOL reset) {
    m_strError.clear();
    if (reset) {
        m_bNormalize = FALSE;
        m_fadeIn = m_fadeOut = 0;
        m_start = 0;
        m_length = -1;
    }
    m_strPath = path;
    if (path.empty()) {
        m_bValid = TRUE;
        m_length = 60.0;
        return;
    }
    m_bValid = IsFileReadable(path);
    if (!m_bValid)
        m_strError = LoadDecoratedString(10111, 0);
}

double CMusicFile::GetDuration() const {
    if (m_strPath.empty() || m_nFileRate <= 0)
        return 0;
    return static_cast<double>(m_nFileFrames) / m_nFileRate;
}

double CMusicFile::GetLength() const {
    if (m_length >= -0.000001)
        return m_length;
    return GetDuration() - m_start;
}

BOOL CMusicFile::SetRange(double start, double length) {
    double duration = GetDuration();
    if (!(duration > start + length))
        length = duration - start;
    m_start = start;
    m_length = length;
    return TRUE;
}

void CMusicFile::AddToDigest(MD5& md5) const {
    md5.update(m_strPath);
    md5.update(m_start);
    md5.update(m_length);
    md5.update(m_fadeIn);
    md5.update(m_fadeOut);
}

void CMusicFile::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        WriteMediaPath(ar, m_strPath);
        ar << m_start << m_length << m_fadeIn << m_fadeOut;
        return;
    }
    double v = pixvane::model::CheckBodyVersion(ar, "music track");
    std::string path;
    ReadMediaPath(ar, path);
    SetFile(path, TRUE);
    if (v >= 15) {
        ar >> m_start >> m_length;
        if (v < 19 && m_length < 0.000001)
            m_length = -1;
    }
    if (v >= 18)
        ar >> m_fadeIn >> m_fadeOut;
}
