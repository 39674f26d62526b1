#pragma once

// CReBar: the class library's band bar, a window of ours. Bands lie in one
// row from the left, each holding a child window (moved into the bar); the
// last band reaches the bar's right edge. A band with RBBS_USECHEVRON that
// is narrower than its ideal width shows a chevron at its right end, and
// its child is cut off before it; pressing the chevron sends
// RBN_CHEVRONPUSHED (NMREBARCHEVRON) to the parent, offered back to the bar
// first.

#include <vector>

#include "platform/ui/ToolBar.h"
#include "platform/ui/Wnd.h"

constexpr UINT RBBS_BREAK = 0x0001, RBBS_FIXEDSIZE = 0x0002, RBBS_CHILDEDGE = 0x0004,
               RBBS_HIDDEN = 0x0008, RBBS_FIXEDBMP = 0x0020, RBBS_NOGRIPPER = 0x0100,
               RBBS_USECHEVRON = 0x0200, RBBS_GRIPPERALWAYS = 0x0080;
constexpr UINT RBBIM_STYLE = 0x0001, RBBIM_TEXT = 0x0004, RBBIM_CHILD = 0x0010,
               RBBIM_CHILDSIZE = 0x0020, RBBIM_SIZE = 0x0040, RBBIM_ID = 0x0100,
               RBBIM_IDEALSIZE = 0x0200, RBBIM_LPARAM = 0x0400;
constexpr DWORD RBS_BANDBORDERS = 0x0400;
constexpr UINT RBN_FIRST = 0u - 831u;
constexpr UINT RBN_CHEVRONPUSHED = RBN_FIRST - 10u;
constexpr UINT AFX_IDW_REBAR = 0xE804;

struct REBARBANDINFO {
    UINT cbSize = sizeof(REBARBANDINFO);
    UINT fMask = 0;
    UINT fStyle = 0;
    const char* lpText = nullptr;
    HWND hwndChild = nullptr;
    UINT cxMinChild = 0;
    UINT cyMinChild = 0;
    UINT cx = 0;  // the band's width
    UINT wID = 0;
    UINT cxIdeal = 0;
    LPARAM lParam = 0;
};

struct NMREBARCHEVRON {
    NMHDR hdr;
    UINT uBand;
    UINT wID;
    LPARAM lParam;
    RECT rc;  // the chevron, in the bar's client coordinates
    LPARAM lParamNM;
};

class CReBar : public CWnd {
public:
    static constexpr int kChevronWidth = 14;

    CReBar();
    ~CReBar() override;

    BOOL Create(CWnd* parent, DWORD ctrlStyle = RBS_BANDBORDERS,
                DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_TOP,
                UINT id = AFX_IDW_REBAR);
    // A band at the end holding bar, which becomes the bar's child; its
    // height is the child's present height. FALSE without a child window.
    BOOL AddBar(CWnd* bar, const char* text = nullptr, void* bitmap = nullptr,
                DWORD style = RBBS_GRIPPERALWAYS | RBBS_FIXEDBMP);

    CReBar& GetReBarCtrl() { return *this; }
    UINT GetBandCount() const { return UINT(m_bands.size()); }
    BOOL GetBandInfo(UINT band, REBARBANDINFO* info) const;
    BOOL SetBandInfo(UINT band, const REBARBANDINFO* info);
    // The band's rectangle in client coordinates.
    BOOL GetRect(UINT band, RECT* rect) const;
    // The chevron's rectangle, FALSE when the band shows none.
    BOOL GetChevronRect(UINT band, RECT* rect) const;

    // The bar's size along the top of its parent: the parent's width with
    // stretch, the tallest band's height.
    SIZE CalcFixedLayout(BOOL stretch, BOOL horizontal);

protected:
    struct Band {
        REBARBANDINFO info;
        RECT rect{};
        bool chevron = false;
    };
    void Layout();
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT point) override;

    std::vector<Band> m_bands;
    DWORD m_ctrlStyle = 0;
};
