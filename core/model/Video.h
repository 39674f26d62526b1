#pragma once
// A video clip item; its sound is normally the clip's own sound track.

#include "core/model/AlbumItem.h"

class CVideo : public CAlbumItem {
    DECLARE_SERIAL(CVideo)
public:
    explicit CVideo(const char* path = nullptr) : CAlbumItem(path) {}
    explicit CVideo(const std::string& path) : CAlbumItem(path.c_str()) {}
    CVideo(const CVideo& other) : CAlbumItem(other), m_bNoOwnSound(other.m_bNoOwnSound) {}
    ~CVideo() override = default;

    void Serialize(CArchive& ar) override;
    CAlbumItem* Clone() const override { return new CVideo(*this); }
    void CopyFrom(const CAlbumItem& other) override;
    int GetKind() const override { return 3; }
    double GetMediaDuration() const override;
    CMusicFile& GetSound(int* separateFile) override;

    // From the clip's file information; 0 when there is none.
    int GetFrameCount() const;

private:
    BOOL m_bNoOwnSound = FALSE;  // the clip's file gave no usable sound
};
