#pragma once

// Filters applied to decoded pictures (32-bit B, G, R, A). Colours given to
// constructors are Windows colour values (0x00BBGGRR).

#include <cstdint>

#include "imagekit/Filter.h"
#include "platform/win/Types.h"

class PLFilterFill2 : public PLFilter {
public:
    explicit PLFilterFill2(COLORREF colour);
    // Colour channels of every pixel; alpha is left alone.
    void ApplyInPlace(PLBmp* bmp) const override;

private:
    std::uint8_t m_Blue, m_Green, m_Red;
};

class PLFilterResize2 : public PLFilter {
public:
    PLFilterResize2(int width, int height, bool letterbox = false, COLORREF border = 0);
    void Apply(PLBmp* source, PLBmp* destination) const override;

private:
    int m_Width, m_Height;
    bool m_bLetterbox;
    COLORREF m_Border;
};

class PLFilterLight : public PLFilter {
public:
    // Positive offsets lighten, others darken, by at most 255.
    explicit PLFilterLight(int offset);
    void Apply(PLBmp* source, PLBmp* destination) const override;

private:
    std::uint8_t m_Magnitude;
    bool m_bAdd;
};

class PLFilterContLight : public PLFilterContrast {
public:
    PLFilterContLight(double contrast, std::uint8_t offset, int lightness);
    void Apply(PLBmp* source, PLBmp* destination) const override;

private:
    std::uint8_t m_Magnitude;
    bool m_bAdd;
};

class PLFilterAutoLev : public PLFilter {
public:
    void ApplyInPlace(PLBmp* bmp) const override;
};

class PLFilterRotateFlip : public PLFilter {
public:
    // angle 0, 90, 180 or 270 (clockwise); both mirrors together are a half turn.
    PLFilterRotateFlip(int angle, bool mirrorLeftRight, bool mirrorTopBottom);
    // Apply goes through RotateFlip, so the kit's defaults never call each other endlessly.
    void Apply(PLBmp* source, PLBmp* destination) const override;
    virtual void RotateFlip(PLBmp* source, PLBmp* destination) const;

    int GetAngle() const { return m_Angle; }
    int GetMirror() const { return m_Mirror; }

private:
    int m_Angle;
    int m_Mirror;  // 0 none, 1 left-right, 2 top-bottom
};
