#pragma once

// A picture (or a clip's still) scaled into a window, and the same view
// with a crop rectangle that the mouse moves and resizes, kept to an aspect
// ratio when one is set. The scaled picture is built for one client size,
// in device pixels; after a resize the view rebuilds it 100 ms after the
// first paint at the new size. The crop travels as fractions of the
// picture: its centre's offset from the picture's centre and its size (the
// whole picture is 0, 0, 1, 1).

#include <string>

#include "imagekit/Bmp.h"
#include "media/picture/AnyDecoder.h"
#include "platform/ui/Wnd.h"

class CCtrlPicView : public CWnd {
public:
    static constexpr UINT_PTR kBuildTimer = 1;

    CCtrlPicView();
    ~CCtrlPicView() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, const char* text,
                BOOL keepAspect);
    // The caller repaints.
    void SetBkColor(COLORREF colour);
    void SetShowText(BOOL show);
    // Null or empty shows nothing (1); 0 when the file cannot be read, and
    // then the path is empty.
    BOOL SetPicture(const char* path);
    const std::string& GetPath() const;
    // Builds the scaled picture for a client rectangle; FALSE for an empty
    // rectangle, no picture, or a picture that does not decode.
    virtual BOOL SetViewRect(int left, int top, int right, int bottom);

    // The scaled picture's size in logical pixels, where it sits in the
    // client area now, and the client size it was built for (0, 0: not).
    SIZE GetScaledSize() const { return SIZE{m_bmpWidth, m_bmpHeight}; }
    POINT GetPictureOrigin() const;
    SIZE GetBuiltSize() const { return SIZE{m_builtWidth, m_builtHeight}; }

protected:
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnPaint() override;
    void OnTimer(UINT_PTR id) override;
    virtual void Draw(HDC dc);
    void DrawEmptyText(HDC dc);
    // A picture that opened but does not decode: shown as no picture.
    void Unreadable();
    BOOL IsBuiltForClient() const;
    // Copies part of a scaled bitmap to dc at (x, y), logical pixels.
    static void CopyBitmap(HDC dc, int x, int y, int width, int height, PLDIBSection& from, int sx,
                           int sy);

    std::string m_path;
    std::string m_text;
    BOOL m_showText = TRUE;
    BOOL m_keepAspect = TRUE;
    COLORREF m_bkColor = 0;
    PLDIBSection m_bmp;
    int m_bmpWidth = 0, m_bmpHeight = 0;
    int m_builtWidth = 0, m_builtHeight = 0;
    double m_scale = 1;  // device pixels per logical pixel of the bitmaps
    PLAnyDecoder m_decoder;
};

class CCtrlPicViewCrop : public CCtrlPicView {
public:
    static constexpr int kMinWidth = 10, kMinHeight = 10, kHandleSize = 8;
    enum : int { kIdle = 1, kMoving = 2, kResizing = 4, kMoved = 0x400 };

    CCtrlPicViewCrop();
    ~CCtrlPicViewCrop() override;

    void SetAspectRatio(double ratio);
    double GetAspectRatio() const { return m_aspect; }
    void GetCropFractions(double* cx, double* cy, double* w, double* h) const;
    void SetCropRect(double cx, double cy, double w, double h);
    BOOL SetViewRect(int left, int top, int right, int bottom) override;

    // In scaled-picture pixels.
    const RECT& GetCropRect() const { return m_crop; }
    // Moves the rectangle, kept inside the picture.
    void MoveBy(int dx, int dy);
    // Drags a corner (1 top-left, 2 top-right, 3 bottom-right, 4
    // bottom-left) by delta, kept to the minimum size, the aspect ratio and
    // the picture; delta becomes how far the corner really moved.
    void ResizeBy(int handle, POINT& delta);
    // A point in client coordinates: -1 outside the rectangle, 1..4 in a
    // corner's handle, else 0.
    int HitTest(POINT point) const;
    int GetMouseState() const { return m_mouseState; }

    // Tests of the arithmetic without a picture: the scaled size as if one
    // were shown.
    void SetScaledSizeForTest(int width, int height);

protected:
    void Draw(HDC dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnCaptureChanged(CWnd* newCapture) override;

private:
    void Repaint();
    // The crop's fractions for the size it was set with, applied anew.
    void ResetCrop();
    void SetHandleCursor(int hit);
    int ShownHit(POINT point) const;

    double m_aspect = 0;
    RECT m_crop{};
    int m_cropWidth = 0, m_cropHeight = 0;  // scaled size the rectangle was set for
    // Fractions given while no scaled picture existed, applied once one does.
    double m_pending[4] = {0, 0, 1, 1};
    PLDIBSection m_light;
    int m_mouseState = kIdle;
    int m_handle = 0;
    POINT m_down{}, m_last{};
};
