#pragma once

// A progress bar in the shaded, rounded look of the bevelled controls: the
// done part as a raised bar in shades of one base colour. Range and
// position are the progress control's, read at each paint. In the animated
// mode diagonal stripes move over the whole bar instead, one step every
// 25 ms.

#include "platform/gdi/Pen.h"
#include "platform/ui/ProgressCtrl.h"

class CCtrlProgMac : public CProgressCtrl {
public:
    static constexpr UINT_PTR kStripeTimer = 100;
    static constexpr UINT kStripeMs = 25;

    CCtrlProgMac();
    ~CCtrlProgMac() override;

    // A new base colour: shades and pens anew, repainted at once.
    void SetBarColor(COLORREF colour);
    // Stripes instead of the done part; on, the stripes start moving.
    void SetAnimated(BOOL animated);
    BOOL IsAnimated() const { return m_animated; }
    int GetStripePhase() const { return m_phase; }

    enum Shade {
        kBase,
        kLight1,
        kLight2,
        kLight3,
        kDark1,
        kDark2,
        kDarkShadow,
        kShadowMid,
        kShadow,
        kShades
    };
    COLORREF GetShade(Shade shade) const { return m_colours[shade]; }

protected:
    void OnPaint() override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnEraseBkgnd(HDC dc) override;

private:
    enum Pen { pBase, pLight1, pLight2, pDark1, pDark2, pDarkShadow, pShadowMid, pShadow, kPens };

    void DeriveShades();
    void CreatePens();
    void DeletePens();
    // The done part of the client area (all of it when animated); empty
    // when nothing is done.
    RECT BarRect(const RECT& client) const;
    void DrawHorizontal(HDC dc, const RECT& bar);
    void DrawHorizontalStripes(HDC dc, const RECT& bar);
    void DrawVertical(HDC dc, const RECT& bar);
    void DrawVerticalStripes(HDC dc, const RECT& bar);
    void Line(HDC dc, Pen pen, int x0, int y0, int x1, int y1);
    // The pen of stripe line k (0 to 9, 5 left out).
    Pen StripePen(int k) const;

    int m_phase = 0;  // 0..19
    BOOL m_animated = FALSE;
    HPEN m_pens[kPens]{};
    COLORREF m_colours[kShades]{};
};
