#pragma once

// The program's buttons: always owner-drawn, a rounded face with a bevel in
// the system colours, drawn in one memory bitmap. One class draws four
// looks, chosen by its kind: push button, check box, radio button and the
// more/less button. Check boxes and radio buttons keep their check state
// and pressed look themselves and tell the parent with BN_CLICKED.

#include <initializer_list>

#include "platform/gdi/Drawing.h"
#include "platform/ui/Button.h"

constexpr int BTNMAC_PUSH = 0, BTNMAC_CHECK = 1, BTNMAC_RADIO = 2, BTNMAC_MORE = 3;

COLORREF LightenColor(COLORREF colour, int amount);
COLORREF DarkenColor(COLORREF colour, int amount);

class CCtrlBtnMac : public CButton {
public:
    CCtrlBtnMac();
    ~CCtrlBtnMac() override;

    int SetCheck(int state);
    int GetCheck() const { return m_check; }
    // Shown in place of the caption (not owned); the icon wins over the
    // bitmap. The image size becomes twice the icon's hot spot; a null icon
    // keeps the last size and also clears the bitmap.
    void SetIcon(HICON icon);
    void SetBitmap(HBITMAP bitmap);
    void SetSwatchColor(COLORREF colour);
    void SetOwnBkgnd(BOOL own) { m_ownBkgnd = own; }
    // Places and draws the caption; on return rect is the caption's box.
    void DrawCaption(HDC dc, RECT* rect, const std::string& text, DWORD style, UINT state);
    void InvalidateGlyph();
    int GetKind() const { return m_kind; }
    BOOL IsPressed() const { return m_pressed; }
    // BM_GETCHECK and BM_SETCHECK reach the check state.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Check boxes and radio buttons by their kind, with their check state.
    long GetAccessibleRole(long element) override;
    DWORD GetAccessibleState(long element) override;

    // Set by owners before the button is drawn; read at every draw.
    COLORREF m_textColor = COLORREF(-1);  // negative: the DC's own
    BOOL m_bold = FALSE;
    int m_checkStyle = 0;  // check boxes: 0 tick, 1 cross
    int m_imageFrame = 0;  // 0 none, 1 raised, 2 sunken

protected:
    enum Colour { HIGHLIGHT, LIGHT, FACE, FACE_SHADOW, SHADOW, DARK_SHADOW, SHADOW_DARK, COLOURS };

    void PreSubclassWindow() override;
    void DrawItem(DRAWITEMSTRUCT* item) override;
    virtual void DrawCheckGlyph(HDC dc, RECT glyph, DWORD style, UINT state);
    void OnSysColorChange() override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    // Push buttons, check boxes and radio buttons to the dialog manager,
    // whatever the owner draw made of the button type.
    UINT OnGetDlgCode() override;

    // Pen moves and lines: the first point is a move, each next one a line
    // that leaves out its end point.
    static void Stroke(HDC dc, HPEN pen, std::initializer_list<POINT> points);
    // The mouse and space bar press of check boxes and radio buttons.
    void BeginPress();
    void FollowPress(POINT point);
    // Lets go of the capture; whether the point is over the button.
    bool EndPress(POINT point);
    void SpaceDown(UINT key);
    void Release();

    void UpdateColors();
    void CreatePens();
    void DeletePens();
    HPEN Pen(Colour c) const { return m_pens[c]; }
    // The glyph box of a check box or radio button in the client rectangle.
    RECT GetGlyphRect(const RECT& client, DWORD style) const;
    // Redraws what the check state and pressed look change.
    void Refresh();
    // With the window font, in bold when asked; the bold copy is the
    // caller's to delete (null when none was made).
    HFONT SelectCaptionFont(HDC dc, HFONT* bold);
    void DrawPushFace(HDC dc, const RECT& r, DWORD style, UINT state);
    void DrawPushLikeFace(HDC dc, const RECT& r, DWORD style, UINT state);
    void DrawRaisedBevel(HDC dc, const RECT& r);
    void DrawSunkenBevel(HDC dc, const RECT& r);
    void DrawCornerPixels(HDC dc, const RECT& r);
    void DrawRadioGlyph(HDC dc, const RECT& glyph, DWORD style, UINT state);
    // Returns the image box (after its frame).
    RECT DrawImage(HDC dc, const RECT& r, DWORD style, UINT state);

    COLORREF m_swatch = COLORREF(-1);
    BOOL m_ownBkgnd = FALSE;
    int m_kind = BTNMAC_PUSH;
    int m_imageWidth = 0, m_imageHeight = 0;
    HICON m_icon = nullptr;
    HBITMAP m_bitmap = nullptr;
    BOOL m_pressed = FALSE;
    int m_check = 0;
    COLORREF m_colors[COLOURS] = {};
    HPEN m_pens[COLOURS] = {};
};

class CCtrlCheckBoxMac : public CCtrlBtnMac {
public:
    CCtrlCheckBoxMac();
    SIZE CalcIdealSize();

protected:
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
};

class CCtrlBtnMacRadio : public CCtrlBtnMac {
public:
    CCtrlBtnMacRadio();
    SIZE CalcIdealSize();
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void UncheckGroup();
};
