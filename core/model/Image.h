#pragma once
// A still picture item. So far: the legacy data of old bodies (captions in
// canvas pixels, background colour); the picture body and the old crop
// conversion come with the media item issue.

#include <string>
#include <vector>

#include "core/model/AlbumItem.h"

class CImage000;

class CImage : public CAlbumItem {
    DECLARE_SERIAL(CImage)
public:
    struct LegacyCaption {
        std::string text;
        int x = 0;
        int y = 0;
    };

    CImage() = default;
    explicit CImage(const std::string& path) { m_strPath = path; }
    CImage(const CImage&) = default;
    ~CImage() override = default;

    int GetKind() const override { return 1; }
    CAlbumItem* Clone() const override { return new CImage(*this); }

    COLORREF GetLegacyBackground() const { return m_crLegacyBackground; }
    void AddLegacyCaption(const std::string& text, int x, int y) {
        m_legacyCaptions.push_back({text, x, y});
    }
    void ClearLegacyCaptions() { m_legacyCaptions.clear(); }
    const std::vector<LegacyCaption>& GetLegacyCaptions() const { return m_legacyCaptions; }
    BOOL IsConverted() const { return m_bConverted; }

    // Fills this new item from a record of a body older than version 10.
    void InitFromLegacy(const CImage000& record);

private:
    std::vector<LegacyCaption> m_legacyCaptions;
    COLORREF m_crLegacyBackground = 0;
    BOOL m_bConverted = TRUE;  // nothing old left to convert
};
