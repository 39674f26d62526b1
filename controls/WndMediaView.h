#pragma once

// One picture or one frame of a video clip scaled into the window over a
// background colour, or a centred text while nothing is loaded. The clip
// does the opening, cropping, orienting and fitting; the view gives it the
// window's size (once a burst of resizes has settled) and shows what it
// renders.

#include <memory>
#include <string>

#include "core/display/DibDisplay.h"
#include "core/render/ClipMedia.h"
#include "platform/ui/Wnd.h"
#include "util/ImageView.h"

class CWndMediaView : public CWnd {
public:
    CWndMediaView();
    ~CWndMediaView() override;

    BOOL Create(const char* name, COLORREF background, const char* emptyText, CWnd* parent,
                const RECT& rect, DWORD style, UINT id);
    // An empty path succeeds and shows the empty text.
    BOOL SetMediaFile(const std::string& path);
    int GetFrameCount() const { return m_frameCount; }
    // Seconds; 0 for a picture, -1 when nothing is loaded.
    double GetLength() const;
    void SetFrame(int frame);
    void SetFramePosition(double fraction);
    int GetFrame() const { return m_frame; }
    // Fractions of the picture.
    void SetCropRect(double left, double top, double right, double bottom);
    void SetOrientation(int code);
    void SetFitMode(int mode);
    BOOL IsEmpty() const { return m_empty; }
    // The render target, null until the first resize has settled.
    const ImageView* GetImageView() const { return m_view.get(); }

protected:
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;

private:
    void Rebuild();
    void FreeBuffer();

    COLORREF m_background = 0x000000;
    DWORD m_backgroundPixel = 0xFF000000;
    std::string m_emptyText;
    CClipMedia m_clip{0.0};
    BYTE* m_bits = nullptr;
    std::unique_ptr<ImageView> m_view;
    DibDisplay m_display;
    BOOL m_empty = TRUE;
    int m_frameCount = 0;
    double m_frameRate = -1.0;
    int m_frame = 0;
    int m_width = 0, m_height = 0;
};
