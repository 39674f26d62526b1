#pragma once

// A picture button whose look comes from one strip of three images side by
// side: normal, pressed and hover. It lights up while the mouse rests on
// it, can be latched lit, or blink once a second while the mouse is away.
// Its tooltip is tool 1 over the client area; the button relays its mouse
// messages to it.

#include "platform/ui/Button.h"
#include "platform/ui/ToolTip.h"

class CCtrlBtnHover : public CButton {
public:
    ~CCtrlBtnHover() override;
    // From the resource library; TRUE even when the picture is missing.
    BOOL LoadStrip(UINT bitmapId);
    // Takes the strip (a 24- or 32-bit bitmap) and sizes the button to one image.
    BOOL SetStrip(HBITMAP strip);
    void SetHighlight(BOOL on);
    void SetBlink(BOOL on);
    BOOL IsBlinking() const { return m_blink; }
    BOOL IsHighlighted() const { return m_latched; }
    void SetTooltipText(const char* text, BOOL activate);
    void SetTooltip(UINT stringId, BOOL activate);
    BOOL IsHover() const { return m_hover; }
    BOOL PreTranslateMessage(MSG* msg) override;
    const CToolTipCtrl& GetToolTip() const { return m_tooltip; }

protected:
    void DrawItem(DRAWITEMSTRUCT* item) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnMouseHover(UINT flags, POINT point) override;
    void OnMouseLeave() override;
    void OnTimer(UINT_PTR id) override;

private:
    // Made on first use, inactive.
    void EnsureToolTip();
    BOOL m_hover = FALSE;
    int m_width = 0, m_height = 0;
    HBITMAP m_strip = nullptr;  // owned
    BOOL m_tracking = FALSE;
    CToolTipCtrl m_tooltip;
    BOOL m_latched = FALSE;
    BOOL m_blink = FALSE;
};
