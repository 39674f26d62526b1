#pragma once
// Base of the media items a slide shows.
//
// So far: the file path, the owner slide and the timing that old bodies
// carry (legacy fields), enough for albums and slides to hold items. The
// item body, crop, trim, key frames, faces and sound come with the media
// item issue; until then an item body can be neither written nor read, and
// trying raises the archive exception rather than producing a wrong file.

#include <map>
#include <memory>
#include <string>

#include "core/model/ProjItem.h"

class CSlide;

class CAlbumItem : public CProjItem {
    DECLARE_SERIAL_ABSTRACT(CAlbumItem)
public:
    ~CAlbumItem() override = default;

    // 0 none, 1 picture, 2 sample picture, 3 video clip.
    virtual int GetKind() const = 0;
    virtual CAlbumItem* Clone() const = 0;
    void Serialize(CArchive& ar) override;

    const std::string& GetFilePath() const { return m_strPath; }
    void SetFilePath(const std::string& path) { m_strPath = path; }
    BOOL FileExists() const;
    CSlide* GetOwnerSlide() const { return m_pSlide; }
    void SetOwnerSlide(CSlide* slide) { m_pSlide = slide; }

    // Trim length (or media duration minus trim start), plus the extra time.
    double GetPlayLength(BOOL withExtra) const;
    double GetMediaDuration() const { return m_mediaDuration; }

    virtual void CollectMediaPaths(std::map<std::string, int>& map) const;

    // Timing taken from bodies older than version 15.
    BOOL m_bLegacy = FALSE;
    std::string m_strLegacyTransition;
    double m_legacyPictureTime = -1;
    double m_legacyTransitionTime = -1;
    int m_nLegacyMusicLevel = 100;
    double m_legacyRampEnd = 0;
    double m_legacyRampStart = 0;

protected:
    CAlbumItem() = default;
    CAlbumItem(const CAlbumItem& other) = default;

    std::string m_strPath;
    CSlide* m_pSlide = nullptr;
    double m_trimStart = 0;
    double m_trimLength = -1;
    double m_extraTime = 0;
    double m_mediaDuration = 0;
};
