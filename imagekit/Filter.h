#pragma once

// Filter base of the image kit and its contrast and rotate filters.

#include "imagekit/Bmp.h"

class PLFilter {
public:
    PLFilter() = default;
    virtual ~PLFilter() = default;
    virtual void AssertValid() const {}
    // Defaults written in terms of each other: every filter overrides one.
    virtual void ApplyInPlace(PLBmp* bmp) const;
    virtual void Apply(PLBmp* source, PLBmp* destination) const;
};

// Each colour channel v becomes 125 + contrast * (v + offset - 250),
// truncated and clamped; alpha is copied. 32-bit pictures.
class PLFilterContrast : public PLFilter {
public:
    PLFilterContrast(double contrast, std::uint8_t offset)
        : m_Contrast(contrast), m_Offset(offset) {}
    void Apply(PLBmp* source, PLBmp* destination) const override;

protected:
    double m_Contrast;
    std::uint8_t m_Offset;
};

// Turns by 90 (clockwise), 180 or 270 degrees.
class PLFilterRotate : public PLFilter {
public:
    explicit PLFilterRotate(int angle) : m_Angle(angle) {}
    void Apply(PLBmp* source, PLBmp* destination) const override;

private:
    int m_Angle;
};
