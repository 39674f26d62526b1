/*
 * Shows a clip's current frame through a buffer as large as the window. Setters only change the
 * clip or the frame number and invalidate; OnPaint does the rendering. Resizing starts a timer,
 * and when it fires Rebuild replaces the buffer, the view over it and the display's format
 * together. Without a buffer or a loaded clip, painting falls back to the centred text.
 */
#include "controls/WndMediaView.h"

#include <cmath>

#include "Simdora/CPU.h"
#include "controls/MemDC.h"
#include "platform/gdi/TextLayout.h"

namespace {
constexpr UINT_PTR kResizeTimer = 1;
constexpr UINT kResizeSettleMs = 100;
}  // namespace

CWndMediaView::CWndMediaView() = default;

CWndMediaView::~CWndMediaView() {
    m_display.ResetFormat();
    FreeBuffer();
}

// The view goes first because it points into m_bits, which it does not own.
void CWndMediaView::FreeBuffer() {
    m_view.reset();
    if (m_bits)
        CCPU::ippiFree(m_bits);
    m_bits = nullptr;
}

BOOL CWndMediaView::Create(const char* name, COLORREF background, const char* emptyText,
                           CWnd* parent, const RECT& rect, DWORD style, UINT id) {
    m_background = background;
    // A COLORREF keeps red in its low byte, the buffer's pixels keep blue there: RGB(255, 128, 0)
    // becomes 0xFFFF8000.
    m_backgroundPixel = 0xFF000000u + GetRValue(background) * 65536u +
                        GetGValue(background) * 256u + GetBValue(background);
    m_emptyText = emptyText ? emptyText : "";
    return CWnd::Create(name, style, rect, parent, id);
}

BOOL CWndMediaView::SetMediaFile(const std::string& path) {
    m_frame = 0;
    const BOOL opened = m_clip.Open(path.c_str(), nullptr);
    // Crop, orientation and fit of the previous file must not carry over to the new one; the crop
    // is given as corner and size, here the whole picture.
    m_clip.SetCropRect(0, 0, 1, 1);
    m_clip.SetOrientation(0);
    m_clip.SetFit(1, 0);
    if (!path.empty() && opened) {
        m_empty = FALSE;
        m_frameCount = m_clip.GetFrameCount(TRUE);
        m_frameRate = m_clip.GetSourceFrameRate();
    } else {
        m_empty = TRUE;
        m_frameCount = 0;
        m_frameRate = -1.0;
    }
    if (opened && GetSafeHwnd())
        Invalidate();
    return opened;
}

// 300 frames at 25 per second give 12 seconds. The rate is tested first, so a rate of 0 never
// reaches the division.
double CWndMediaView::GetLength() const {
    if (std::fabs(m_frameRate) < 1e-6)
        return 0;
    if (m_frameCount < 2)
        return -1;
    return m_frameCount / m_frameRate;
}

void CWndMediaView::SetFrame(int frame) {
    m_frame = frame;
    Invalidate();
}

void CWndMediaView::SetFramePosition(double fraction) {
    m_frame = static_cast<int>(m_frameCount * fraction);
    Invalidate();
}

void CWndMediaView::SetCropRect(double left, double top, double right, double bottom) {
    // The clip takes the corner and the size.
    m_clip.SetCropRect(left, top, right - left, bottom - top);
    Invalidate();
}

void CWndMediaView::SetOrientation(int code) {
    m_clip.SetOrientation(code);
    Invalidate();
}

void CWndMediaView::SetFitMode(int mode) {
    m_clip.SetFit(mode, 0);
    Invalidate();
}

void CWndMediaView::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    m_width = cx;
    m_height = cy;
    // A burst of sizes rebuilds the buffer once it settles.
    SetTimer(kResizeTimer, kResizeSettleMs);
}

// Setting a timer again under the same id restarts its countdown, so this runs once, 100 ms after
// the last size change.
void CWndMediaView::OnTimer(UINT_PTR id) {
    if (id != kResizeTimer)
        return;
    KillTimer(kResizeTimer);
    Rebuild();
    Invalidate();
}

void CWndMediaView::Rebuild() {
    const int size[2] = {m_width, m_height};
    const BOOL accepted = m_clip.SetOutput(size, 1, 1.0);
    // The display lets go of its format before the memory goes, and Begin is called only once the
    // new view is attached. On an early return m_view stays null, which OnPaint takes as nothing
    // to render.
    m_display.ResetFormat();
    FreeBuffer();
    if (!accepted || m_width <= 0 || m_height <= 0)
        return;
    int step = 0;
    m_bits = CCPU::ippiMalloc_8u_C4(m_width, m_height, &step);
    if (!m_bits)
        return;
    m_view = std::make_unique<ImageView>();
    m_view->Attach(m_bits, m_width, m_height, -step);
    m_display.Begin(m_view.get());
}

void CWndMediaView::OnPaint() {
    PAINTSTRUCT ps{};
    HDC paint = BeginPaint(&ps);
    if (!m_empty && m_view) {
        m_view->Fill(m_backgroundPixel);
        m_clip.Draw(m_frame, m_view.get());
        m_display.Draw(this, m_view.get());
    } else {
        // This object copies its bitmap to the window at the closing brace of the block, and so
        // before EndPaint releases the context it draws on.
        CMemDC dc(paint);
        RECT client{};
        GetClientRect(&client);
        FillSolidRect(dc, client, m_background);
        SetBkMode(dc, TRANSPARENT);
        // Inverting the background keeps the text readable on very dark or very light colours:
        // black gives white.
        SetTextColor(dc, m_background ^ 0xFFFFFF);
        HGDIOBJ old = SelectObject(dc, GetFont());
        DrawText(dc, m_emptyText.c_str(), -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, old);
    }
    EndPaint(&ps);
}
