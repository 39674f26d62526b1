/*
 * Represents a video clip whose length and frame count come from its file, and whose own track
 * serves as its sound, trimmed like the picture. Loading converts the frame-based trim of older
 * bodies into seconds.
 */
#include "core/model/Video.h"

#include "core/model/ModelUtil.h"
#include "core/model/PictureSize.h"
#include "platform/mfc/Archive.h"

using pixvane::model::CheckBodyVersion;

IMPLEMENT_SERIAL(CVideo, CAlbumItem, 0)

void CVideo::CopyFrom(const CAlbumItem& other) {
    if (this == &other)
        return;
    CopyBase(other);
    if (other.GetKind() == GetKind())
        if (const auto* video = dynamic_cast<const CVideo*>(&other))
            m_bNoOwnSound = video->m_bNoOwnSound;
}

double CVideo::GetMediaDuration() const {
    double duration = 0;
    int frames = 0;
    pixvane::model::GetVideoFileInfo(m_strPath, duration, frames);
    return duration;
}

int CVideo::GetFrameCount() const {
    double duration = 0;
    int frames = 0;
    pixvane::model::GetVideoFileInfo(m_strPath, duration, frames);
    return frames;
}

CMusicFile& CVideo::GetSound(int* separateFile) {
    bool own = false;
    if (!m_bNoOwnSound && m_sound.GetPath().empty()) {
        // A failed attempt sets m_bNoOwnSound, so later calls do not try the file again.
        m_sound.SetFile(m_strPath, TRUE);
        if (m_sound.IsEmpty() || !m_sound.IsValid()) {
            m_bNoOwnSound = TRUE;
            m_sound.SetFile("", TRUE);
        }
        own = true;
    } else if (pixvane::model::EqualsNoCase(m_sound.GetPath(), m_strPath)) {
        own = true;
    }
    if (separateFile != nullptr)
        *separateFile = own ? 0 : 1;
    // Set on every call so that the clip's own sound follows a changed trim; a separate file keeps
    // its range.
    if (own)
        m_sound.SetRange(m_trimStart, m_trimLength);
    return m_sound;
}

void CVideo::Serialize(CArchive& ar) {
    CAlbumItem::Serialize(ar);
    if (ar.IsStoring())
        return;
    double v = CheckBodyVersion(ar, "video clip");
    if (v >= 15)
        return;
    int volume, start, end;
    ar >> volume >> start >> end;
    m_soundVolume = volume / 100.0;
    if (start > 0 || end > 0) {
        unsigned frames = static_cast<unsigned>(GetFrameCount());
        double duration = GetMediaDuration();
        // Without file facts the frame range cannot be turned into seconds.
        if (frames > 0) {
            m_trimStart = duration * start / frames;
            // With 300 frames over 10 seconds, start 30 and end 150 give a start of 1 second and a
            // length of 4. An end of 299 or more gives -1, as does a negative one, which turns
            // into a huge unsigned value.
            m_trimLength =
                static_cast<unsigned>(end) < frames - 1 ? duration * (end - start) / frames : -1;
        }
    }
    if (v >= 13) {
        int ignored;
        ar >> m_nLegacyMusicLevel >> m_fadeIn >> m_fadeOut >> m_legacyRampEnd >>
            m_legacyRampStart >> ignored;
        m_nFit = 0;
    }
}
