#pragma once
// One caption on a slide: styled text, position (fractions of the frame from
// its centre, y upwards), timing within the slide and an optional caption
// effect with the share of its time that the effect's entry and exit take.

#include <string>

#include "core/model/StyledString.h"

class MD5;

class CTextCaption : public CObject {
    DECLARE_SERIAL(CTextCaption)
public:
    CTextCaption();
    // A caption of an old body: rich text at a position; the text is kept
    // as plain text, top-left aligned.
    CTextCaption(const std::string& richText, double x, double y);
    CTextCaption(const CTextCaption& other);
    CTextCaption& operator=(const CTextCaption&) = delete;
    ~CTextCaption() override = default;

    void Serialize(CArchive& ar) override;

    CStyledString& GetText() { return m_text; }
    const CStyledString& GetText() const { return m_text; }
    void SetPosition(double x, double y) {
        m_x = x;
        m_y = y;
    }
    void GetPosition(double* x, double* y) const {
        if (x != nullptr)
            *x = m_x;
        if (y != nullptr)
            *y = m_y;
    }
    void SetTiming(double start, double duration) {
        m_start = start;
        m_duration = duration;
    }
    void GetTiming(double* start, double* duration) const {
        if (start != nullptr)
            *start = m_start;
        if (duration != nullptr)
            *duration = m_duration;
    }
    const std::string& GetEffect(double* share) const {
        if (share != nullptr)
            *share = m_effectShare;
        return m_strEffect;
    }
    void SetEffect(const char* name, const double* share) {
        m_strEffect = name != nullptr ? name : "";
        if (share != nullptr)
            m_effectShare = *share;
    }
    void SetEffectShare(double share) { m_effectShare = share; }

    void AddToDigest(MD5& md5) const;

private:
    static double DefaultEffectShare();

    CStyledString m_text;
    double m_x = 0;
    double m_y = 0;
    double m_start = 0;
    double m_duration = 0;
    std::string m_strEffect;
    double m_effectShare;
};
