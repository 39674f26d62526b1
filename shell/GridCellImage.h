#pragma once

// The cells of the slide timing grid. A slide cell shows the slide's
// transition (effect icon and transition duration) in a narrow column on the
// left and the slide's name, thumbnail and picture duration on the right;
// the closing cell shows only the album's own closing transition.
//
// Parts: 0 the picture duration, 1 the transition duration, 2 the effect
// icon. A click on a part hands the part and its value to the grid's
// part-edit hook.

#include <string>

#include "platform/ui/GridCtrl.h"

class CSlide;

class CGridCellImage : public CGridCell {
public:
    CGridCellImage();

    BOOL Draw(HDC dc, int row, int col, RECT rect, BOOL erase = TRUE) override;
    SIZE GetCellExtent(HDC dc) override;
    BOOL Edit(int row, int col, RECT rect, POINT point, UINT id, UINT key) override;
    int GetPartCount() override { return 3; }
    BOOL GetPartRect(RECT* rect, int part) override;
    void DrawContent(HDC dc, int row, int col, RECT* rect) override;
    // The stacked-items badge of a slide with more than one item.
    void DrawOverImage(HDC dc, const RECT& image) override;

    virtual void CopyFrom(const CGridCellImage& cell);
    virtual BOOL AllowsPictureDuration() const;
    virtual BOOL AllowsEffectDuration() const { return TRUE; }
    virtual double GetPictureSeconds() const { return m_pictureSeconds; }
    virtual double GetEffectSeconds() const { return m_effectSeconds; }

    // The part under the point (cell rectangle already inside the margin),
    // -1 for none.
    int HitTestPart(int row, int col, const RECT& rect, POINT point);
    double GetTotalSeconds() const { return GetEffectSeconds() + GetPictureSeconds(); }
    // E: the margin plus the effect icon's width; 0 without effect icons.
    int GetTransitionPartWidth() const;
    int GetPicturePartWidth() const;
    void SetPictureSeconds(double seconds);
    void SetEffectSeconds(double seconds);
    void SetName(const char* name) { m_name = name ? name : ""; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetEffectKey() const { return m_effectKey; }
    void SetEffectKey(const char* key) { m_effectKey = key ? key : ""; }
    void GetTransition(std::string* key, double* seconds) const;
    void SetEffectImage(int image) { m_effectImage = image; }
    int GetEffectImage() const { return m_effectImage; }
    CSlide* GetSlide() const { return reinterpret_cast<CSlide*>(GetData()); }

protected:
    int m_pictureBox = 1;

private:
    // The effect icons' size plus one, (0, 0) without the list.
    SIZE EffectSize() const;
    SIZE ThumbSize() const;
    int TextHeight() const;

    std::string m_name;
    int m_effectImage = -1;
    double m_pictureSeconds;
    double m_effectSeconds;
    std::string m_effectSecondsText;
    std::string m_effectKey;
};

class CGridCellEnd : public CGridCellImage {
public:
    CGridCellEnd() { m_pictureBox = 0; }
    void DrawContent(HDC dc, int row, int col, RECT* rect) override;
    BOOL AllowsPictureDuration() const override { return FALSE; }
    double GetPictureSeconds() const override { return 0; }
};
