#pragma once

// The disc-capacity gauge along the bottom of the bar manager: how much of
// the target disc the project fills, on a scale that follows the disc type
// (a CD for VCD and SVCD, a 4.7 GB or 8.5 GB DVD), with the ticks and size
// labels of that scale painted under the bar. Beside it, the DVD size and
// whether copies of the project's media go onto the disc ("SaveOrigPic"),
// which the estimate counts in.

#include "controls/CtrlComboBox.h"
#include "controls/CtrlProgMac.h"
#include "platform/ui/Wnd.h"

class CObject;

class CBarSize : public CWnd {
public:
    enum : UINT {
        kId = 4183,
        kGaugeId = 4256,
        kMediaCopyId = 4257,
        kDiscSizeId = 4258,
    };
    // The scale maxima, in 2048-byte sectors.
    static constexpr int kCdSectors = 405000;
    static constexpr int kDvdSectors = 2441600;
    static constexpr int kDualLayerSectors = 4393050;

    CBarSize();
    ~CBarSize() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id = kId);
    // Hints 0, 0x2100 and 0x2102 to 0x2107 refresh the gauge.
    void OnUpdate(LPARAM hint, CObject* sender);
    // The scale of the disc type, the media-copy choice of the settings and
    // a new estimate of the current project.
    void Refresh();

    unsigned int GetEstimate() const { return m_estimate; }
    BOOL IsDvdScale() const { return m_dvdScale; }
    CCtrlProgMac& GetGauge() { return m_gauge; }
    CCtrlComboBox& GetDiscSizeList() { return m_discSize; }
    CCtrlComboBox& GetMediaCopyList() { return m_mediaCopy; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnOrigPicChanged();
    void OnDiscSizeChanged();
    // The current project's estimate with that media-copy choice, shown.
    void ShowEstimate(int mediaCopy);

    CCtrlProgMac m_gauge;
    CCtrlComboBox m_discSize;
    CCtrlComboBox m_mediaCopy;
    unsigned int m_estimate = 0;
    BOOL m_dvdScale = FALSE;
};
