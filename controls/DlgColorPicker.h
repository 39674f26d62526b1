#pragma once

// The program's colour chooser: a two-dimensional colour field beside a
// one-dimensional bar, six buttons choosing which component the bar holds
// (R, G, B, H, S, V) and which two span the field, number fields for the
// six components, a hexadecimal field and a swatch of the colour chosen.
//
// The field, the bar and the swatch tell each other of a change with
// WM_COLORPICKER_NOTIFY; a receiver reads the linked window's state rather
// than the record. The field keeps each component in fixed units: R, G, B
// 0..255, H in tenths of a degree 0..3599, S and V in tenths of a percent
// 0..1000.

#include <memory>
#include <vector>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlEditMasked.h"
#include "controls/CtrlEditNumeric.h"
#include "platform/gdi/Bitmap.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Dialog.h"

constexpr UINT WM_COLORPICKER_NOTIFY = WM_USER + 270;

struct COLORPICKERNOTIFY {
    CWnd* sender;
    UINT id;
    LPARAM value;
};

// H in degrees 0..360, the others 0..1; false for inputs outside those.
bool ColorPickerHsvToRgb(double h, double s, double v, double* r, double* g, double* b);
// Each channel ceil(c * 255 - 0.5); 0 when the conversion fails.
COLORREF ColorPickerHsvToColorRef(double h, double s, double v);
bool ColorPickerRgbToHsv(double r, double g, double b, double* h, double* s, double* v);

class CDlgColorPicker_DrawHelper {
public:
    virtual ~CDlgColorPicker_DrawHelper() = default;
    // Flag 2 sunken (shadow on the left and top), else raised; flag 4 also
    // a black frame one pixel inside.
    virtual void DrawEdge(HDC dc, int left, int top, int right, int bottom, UINT flags);
    // Directions 1 apex left, 2 up, 3 right, 4 down, 5..8 right-angled
    // corners; the triangle spans size - 1 pixels from its apex.
    virtual void DrawTriangle(HDC dc, int x, int y, int direction, int size, COLORREF pen,
                              COLORREF fill);
    void DrawEdge(HDC dc, const RECT& r, UINT flags) {
        DrawEdge(dc, r.left, r.top, r.right, r.bottom, flags);
    }
};

class CDlgColorPicker_ColorSlider;
class CDlgColorPicker_ColorWell;
class CDlgColorPicker;

// A 32-bit bottom-up DIB section as large as a window.
struct ColorPickerDib {
    HBITMAP bitmap = nullptr;
    BITMAPINFO info{};
    void* bits = nullptr;
    ~ColorPickerDib() { Free(); }
    void Make(int width, int height);
    void Free();
    DWORD* Row(int y) const;  // y from the top
};

class CDlgColorPicker_ColorSelector : public CWnd {
public:
    CDlgColorPicker_ColorSelector();

    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    // The mode with or without 0x80; its maxima. The next SetColor always
    // re-expresses the colour.
    void SetMode(int mode);
    void SetColor(COLORREF colour);
    // The colour from the state, computed now.
    COLORREF GetColor() const;
    COLORREF GetCurrentColor() const { return m_color; }
    void Link(CDlgColorPicker_ColorSlider* slider, CDlgColorPicker_ColorWell* well) {
        m_slider = slider;
        m_well = well;
    }
    virtual void Notify(COLORREF colour);

    int GetMode() const { return m_mode; }
    int GetBarValue() const { return m_value; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetXMax() const { return m_xMax; }
    int GetYMax() const { return m_yMax; }
    int GetBarMax() const;
    // The marker's centre in client coordinates.
    POINT GetMarkerPoint() const;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnEraseBkgnd(HDC) override { return TRUE; }
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMButtonDown(UINT flags, POINT point) override;
    void OnRButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    UINT OnGetDlgCode() override { return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS; }
    void OnSysColorChange() override { Invalidate(FALSE); }

private:
    void Changed();
    void StartDrag(POINT point);
    void EndDrag();

    int m_mode = 0;
    int m_value = 0, m_x = 0, m_y = 0;
    int m_xMax = 255, m_yMax = 255;
    BYTE m_dragging = 0;
    COLORREF m_color = 0;
    ColorPickerDib m_dib;
    RECT m_hitRect{}, m_valueRect{}, m_client{};
    HCURSOR m_cross = nullptr;
    CDlgColorPicker_ColorSlider* m_slider = nullptr;
    CDlgColorPicker_ColorWell* m_well = nullptr;
    CDlgColorPicker_DrawHelper m_draw;
};

class CDlgColorPicker_ColorSlider : public CWnd {
public:
    CDlgColorPicker_ColorSlider();

    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    void SetMode(int mode);
    void Link(CDlgColorPicker_ColorSelector* selector) { m_selector = selector; }
    virtual void Notify(int raw);

    int GetRaw() const { return m_raw; }
    int GetMin() const { return m_min; }
    int GetMax() const { return m_max; }
    int GetMode() const { return m_mode; }
    bool IsInverted() const { return (m_mode & 0x80) != 0; }
    const std::vector<COLORREF>& GetGradient() const { return m_gradient; }
    const RECT& GetGradientRect() const { return m_gradRect; }
    // The row the markers point at.
    int GetMarkerY() const;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnEraseBkgnd(HDC) override { return TRUE; }
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMButtonDown(UINT flags, POINT point) override;
    void OnRButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnSetFocus(CWnd*) override { Invalidate(FALSE); }
    void OnKillFocus(CWnd*) override { Invalidate(FALSE); }
    UINT OnGetDlgCode() override { return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS; }
    void OnSysColorChange() override { Invalidate(FALSE); }

private:
    void FromSelector();
    void BuildGradient();
    void SetRaw(int raw);
    void Track(POINT point);

    int m_mode = 0x80;
    DWORD m_style = 0x50017280;
    int m_min = 0, m_max = 255;
    int m_raw = 0;
    int m_line = 1, m_page = 10;
    RECT m_barRect{}, m_gradRect{};
    int m_markerSize = 6;
    int m_other[2] = {0, 0};
    std::vector<COLORREF> m_gradient;
    ColorPickerDib m_dib;
    RECT m_client{}, m_frameRect{};
    BYTE m_dragging = 0;
    CDlgColorPicker_ColorSelector* m_selector = nullptr;
    CDlgColorPicker_DrawHelper m_draw;
};

class CDlgColorPicker_ColorWell : public CWnd {
public:
    explicit CDlgColorPicker_ColorWell(COLORREF colour = 0) : m_color(colour) {}

    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    void Link(CDlgColorPicker_ColorSelector* selector, CDlgColorPicker* dialog) {
        m_selector = selector;
        m_dialog = dialog;
    }
    COLORREF GetColor() const { return m_color; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnEraseBkgnd(HDC) override { return TRUE; }
    void OnPaint() override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    UINT OnGetDlgCode() override { return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS; }
    void OnSysColorChange() override { Invalidate(FALSE); }

private:
    COLORREF m_color;
    CDlgColorPicker_ColorSelector* m_selector = nullptr;
    CDlgColorPicker* m_dialog = nullptr;
    CDlgColorPicker_DrawHelper m_draw;
};

class CDlgColorPicker : public CDialog {
public:
    static constexpr UINT kTemplate = 107, kIcon = 127;
    static constexpr UINT kModeR = 703, kModeV = 708, kFieldId = 732, kBarId = 733, kSwatchId = 734,
                          kHId = 735, kSId = 736, kVId = 737, kRId = 738, kGId = 739, kBId = 740,
                          kHexId = 741;

    explicit CDlgColorPicker(COLORREF initial, CWnd* parent = nullptr);
    ~CDlgColorPicker() override;

    // The swatch's colour: the one chosen, after IDOK.
    COLORREF GetColor() const { return m_well.GetColor(); }
    // The text fields from the swatch's colour, skipping a group being typed in.
    void UpdateFields();

    CDlgColorPicker_ColorSelector& GetSelector() { return m_selector; }
    CDlgColorPicker_ColorSlider& GetSlider() { return m_slider; }
    CDlgColorPicker_ColorWell& GetWell() { return m_well; }
    CCtrlEditMasked& GetHexField() { return m_hex; }
    CCtrlEdit& GetField(UINT id);
    CCtrlBtnMacRadio& GetModeButton(int mode) { return m_modes[mode]; }

protected:
    int OnCreate() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;

private:
    void LayOut();
    void SetMode(int mode);
    void OnHsvChanged();
    void OnRgbChanged();
    void OnHexChanged();

    CCtrlEditMasked m_hex;
    CCtrlEditNumeric m_h;
    CCtrlEditInteger m_s, m_v, m_r, m_g, m_b;
    CDlgColorPicker_ColorSelector m_selector;
    CDlgColorPicker_ColorWell m_well;
    CDlgColorPicker_ColorSlider m_slider;
    HFONT m_fixedFont = nullptr;
    HICON m_icon = nullptr;
    CCtrlBtnMac m_ok, m_cancel;
    CCtrlBtnMacRadio m_modes[6];
    std::vector<std::unique_ptr<CWnd>> m_labels;
    COLORREF m_initial;
    bool m_inHsv = false, m_inRgb = false, m_inHex = false;
};
