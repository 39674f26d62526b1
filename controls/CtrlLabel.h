#pragma once

// The program's static text: its own font and colour over a solid or
// gradient background (or over its parent when transparent), an optional
// one-pixel shadow copy of the text, flashing, and a link or a clickable
// label. A click opens a link only in link mode, only an explicit http,
// https or mailto address set with SetLinkUrl, and through the desktop's
// URL handler: never the label's text, never a program.

#include <string>

#include "platform/ui/Static.h"
#include "platform/ui/Wnd.h"
// The code a clickable label sends in WM_NOTIFY.
constexpr UINT LABEL_CLICKED = 0x8200;

class CCtrlLabel : public CWnd {
public:
    CCtrlLabel();
    ~CCtrlLabel() override;

    BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetTextFont(HFONT font) { m_font = font; }
    SIZE CalcTextSize();
    void SizeToText();

    virtual CCtrlLabel& SetBkColor(COLORREF first, COLORREF second = 0, BOOL gradient = FALSE);
    virtual CCtrlLabel& SetTextColor(COLORREF colour);
    virtual CCtrlLabel& SetText(const std::string& text);
    virtual CCtrlLabel& SetSunken(BOOL sunken);
    virtual CCtrlLabel& SetBorder(BOOL border);
    virtual CCtrlLabel& SetTransparent(BOOL transparent);
    virtual CCtrlLabel& FlashText(BOOL on);
    virtual CCtrlLabel& FlashBackground(BOOL on);
    virtual CCtrlLabel& SetLinkUrl(const char* target);
    virtual CCtrlLabel& SetLink(BOOL link, BOOL notify);
    virtual CCtrlLabel& SetLinkCursor(Qt::CursorShape cursor);
    virtual CCtrlLabel& SetShadowColor(COLORREF colour);
    virtual CCtrlLabel& SetTextShadow(BOOL on, BOOL direction);

    // Whether target is an address a click may open.
    static bool IsOpenableLink(const std::string& target);

    // Static text, or a link with an address.
    long GetAccessibleRole(long element) override;
    DWORD GetAccessibleState(long element) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnTimer(UINT_PTR id) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnEnable(BOOL enable) override;
    void OnSysColorChange() override;
    // A static to the dialog manager: its '&' letter moves the focus to the
    // control after it.
    UINT OnGetDlgCode() override { return DLGC_STATIC; }

private:
    void Redraw();
    // Stops a running flash; on, starts the mode's.
    void Flash(int mode, BOOL on);
    void PaintGradient(HDC dc, const RECT& r);

    COLORREF m_textColor;
    bool m_ownTextColor = false;  // set by the owner, else the system's
    COLORREF m_shadowColor = 0xFFFFFF;
    HBRUSH m_faceBrush = nullptr;
    HBRUSH m_bkBrush = nullptr;
    COLORREF m_bk1 = 0, m_bk2 = 0;
    BOOL m_gradient = FALSE;
    BOOL m_transparent = FALSE;
    int m_flashMode = 0;  // 0 none, 1 text, 2 background
    BOOL m_flashPhase = FALSE;
    BOOL m_flashTimer = FALSE;
    BOOL m_shadow = FALSE;
    BOOL m_shadowDirection = FALSE;  // TRUE: (+1, +1); FALSE: (-1, -1)
    BOOL m_notify = FALSE;
    bool m_linkCursor = false;
    Qt::CursorShape m_cursor = Qt::PointingHandCursor;
    std::string m_link;
    HFONT m_font = nullptr;  // not owned
};
