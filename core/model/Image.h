#pragma once
// A still picture item, and what reading bodies older than version 15
// needs of it: the old crop rectangles and regions, captions in canvas
// pixels and the background colour, with their conversion to key frames.

#include <string>
#include <vector>

#include "core/model/AlbumItem.h"
#include "core/model/CropRegions.h"

class CImage000;

class CImage : public CAlbumItem {
    DECLARE_SERIAL(CImage)
public:
    struct LegacyCaption {
        std::string text;
        int x = 0;
        int y = 0;
    };

    explicit CImage(const char* path = nullptr) : CAlbumItem(path) {}
    explicit CImage(const std::string& path) : CAlbumItem(path.c_str()) {}
    CImage(const CImage& other) : CAlbumItem(other) { CopyImage(other); }
    ~CImage() override = default;

    void Serialize(CArchive& ar) override;
    CAlbumItem* Clone() const override { return new CImage(*this); }
    void CopyFrom(const CAlbumItem& other) override;
    int GetKind() const override { return 1; }

    COLORREF GetLegacyBackground() const { return m_crLegacyBackground; }
    void AddLegacyCaption(const std::string& text, int x, int y) {
        m_legacyCaptions.push_back({text, x, y});
    }
    void ClearLegacyCaptions() { m_legacyCaptions.clear(); }
    const std::vector<LegacyCaption>& GetLegacyCaptions() const { return m_legacyCaptions; }
    BOOL IsConverted() const { return m_bConverted; }
    CCropRegions& GetCropRegions() { return m_regions; }
    void GetLegacyRects(RECT* start, RECT* end) const {
        if (start != nullptr)
            *start = m_legacyStart;
        if (end != nullptr)
            *end = m_legacyEnd;
    }

    // Fills this new item from a record of a body older than version 10.
    void InitFromLegacy(const CImage000& record);
    // Old pan-and-zoom into key frames, for a W x H picture shown with
    // transition time T, picture time P and following transition time N.
    void ConvertOldCrop(int width, int height, double T, double P, double N);
    void RectToRegion(const RECT& rect, int width, int height, double move);
    void InterpolateRegions(double T, double P, double N);
    void RegionsToKeyFrames();

protected:
    void CopyImage(const CImage& other);

private:
    CCropRegions m_regions;
    BOOL m_bConverted = TRUE;  // nothing old left to convert
    COLORREF m_crLegacyBackground = 0;
    RECT m_legacyStart{};
    RECT m_legacyEnd{};
    std::vector<LegacyCaption> m_legacyCaptions;
};

// A numbered stand-in picture shown until the user puts a real one in its
// place. Its numbers are not stored: a sample read back is sample 1 with
// the default bitmap (-1).
class CImageSamp : public CImage {
    DECLARE_SERIAL(CImageSamp)
public:
    explicit CImageSamp(int number = 1, int picture = -1)
        : m_nNumber(number), m_nPicture(picture) {}
    CImageSamp(const CImageSamp& other)
        : CImage(other), m_nNumber(other.m_nNumber), m_nPicture(other.m_nPicture) {}
    ~CImageSamp() override = default;

    CAlbumItem* Clone() const override { return new CImageSamp(*this); }
    void CopyFrom(const CAlbumItem& other) override;
    int GetKind() const override { return 2; }

    int GetNumber() const { return m_nNumber; }
    int GetPictureNumber() const { return m_nPicture; }

private:
    int m_nNumber;
    int m_nPicture;
};
