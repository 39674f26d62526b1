/*
 * Lays out, draws and hit-tests the cells of the slide timing grid. GetPartRect is the shared
 * geometry: DrawContent frames the duration boxes with it, and Edit finds the clicked part through
 * HitTestPart and passes that part's rectangle and value to the grid's OnPartEdit. The sizes come
 * from the grid's image lists and font at each call, and a missing grid or list gives size 0,
 * which switches the transition column off. The picture duration is kept both as a number and as
 * the base class's cell text, so the setters change number and text together.
 */
#include "shell/GridCellImage.h"

#include <algorithm>
#include <cstdio>

#include "core/model/Slide.h"
#include "platform/gdi/Drawing.h"
#include "platform/ui/SysColor.h"
#include "platform/win/Profile.h"
#include "shell/TimeLineGrid.h"

namespace {

// Two decimals, so the default of 2 seconds reads "2.00".
std::string Seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

// New cells take their durations from the user's settings, or 2 seconds where none is stored. Both
// texts are made here too, so that they match the numbers before any setter is called.
CGridCellImage::CGridCellImage()
    : m_pictureSeconds(static_cast<int>(GetProfileInt("Settings", "PicDelay", 2))),
      m_effectSeconds(static_cast<int>(GetProfileInt("Settings", "EffDelay", 2))) {
    m_effectSecondsText = Seconds(m_effectSeconds);
    CGridCell::SetText(Seconds(m_pictureSeconds).c_str());
}

SIZE CGridCellImage::EffectSize() const {
    const auto* grid = dynamic_cast<const CTimeLineGrid*>(GetGrid());
    int cx = 0, cy = 0;
    if (!grid || !ImageList_GetIconSize(grid->GetEffectImageList(), &cx, &cy))
        return {0, 0};
    // One pixel more than the icon each way: 16 x 16 icons give 17 x 17. Callers take a width of 0
    // to mean that there are no effect icons.
    return {cx + 1, cy + 1};
}

SIZE CGridCellImage::ThumbSize() const {
    int cx = 0, cy = 0;
    if (!GetGrid() || !ImageList_GetIconSize(GetGrid()->GetImageList(), &cx, &cy))
        return {0, 0};
    return {cx + 1, cy + 1};
}

int CGridCellImage::TextHeight() const {
    // No window is needed to measure: a memory DC with the grid's font selected is enough. The old
    // font goes back in before the DC is deleted.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = nullptr;
    if (GetGrid())
        old = SelectObject(dc, GetGrid()->GetFont());
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, "M", 1, &size);
    if (old)
        SelectObject(dc, old);
    DeleteDC(dc);
    return size.cy;
}

int CGridCellImage::GetTransitionPartWidth() const {
    const SIZE effect = EffectSize();
    return effect.cx ? GetMargin() + effect.cx : 0;
}

// What the transition column leaves of the default cell width. With a width of 120, a margin of 4
// and 16 pixel icons this is 120 - (4 + 17) = 99.
int CGridCellImage::GetPicturePartWidth() const {
    const int width = GetGrid() ? GetGrid()->GetDefaultCellWidth() : 0;
    return width - GetTransitionPartWidth();
}

// Narrows the caller's cell rectangle to the part, in place. On FALSE the rectangle is unchanged.
BOOL CGridCellImage::GetPartRect(RECT* rect, int part) {
    if (!rect)
        return FALSE;
    const SIZE effect = EffectSize();
    switch (part) {
        case 0: {
            const SIZE thumb = ThumbSize();
            if (GetImage() < 0 || thumb.cx == 0)
                return TRUE;  // all of it
            rect->left += GetTransitionPartWidth();
            rect->top += TextHeight() + thumb.cy;
            return TRUE;
        }
        case 1:
        case 2: {
            if (effect.cx == 0)
                return FALSE;
            // The icon is centred in the height and the duration box hangs one pixel below it. For
            // a cell from 0 to 100 and an effect height of 17, the icon takes 41 to 58 and the box
            // starts at 59.
            const int iconTop = rect->top + (rect->bottom - rect->top - effect.cy) / 2;
            rect->right = rect->left + effect.cx;
            if (part == 2) {
                rect->top = iconTop;
                rect->bottom = iconTop + effect.cy;
            } else {
                rect->top = iconTop + effect.cy + 1;
                rect->bottom = rect->top + TextHeight();
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}

int CGridCellImage::HitTestPart(int, int, const RECT& rect, POINT point) {
    for (int part = 0; part < GetPartCount(); ++part) {
        // A fresh copy for each part, because GetPartRect narrows what it is given. Part 0 is
        // tried first, so in a cell without an image, where it covers everything, it takes every
        // point inside.
        RECT r = rect;
        if (GetPartRect(&r, part) && PtInRect(r, point))
            return part;
    }
    return -1;
}

BOOL CGridCellImage::Edit(int row, int col, RECT rect, POINT point, UINT, UINT key) {
    const int part = HitTestPart(row, col, rect, point);
    if (part < 0 || !GetPartRect(&rect, part))
        return FALSE;
    // Stays -1 for the effect icon, which has no duration to edit.
    double value = -1;
    if (part == 0) {
        // Read through the virtual getter, so the closing cell hands over 0 here.
        value = GetPictureSeconds();
    } else if (part == 1) {
        value = GetEffectSeconds();
        rect.right += 80;  // room for the list's arrow
    }
    GetGrid()->OnPartEdit(row, col, rect, point, key, part, value);
    return TRUE;
}

BOOL CGridCellImage::Draw(HDC dc, int row, int col, RECT rect, BOOL erase) {
    return CGridCell::Draw(dc, row, col, rect, erase);
}

// The width is the wider of thumbnail and duration text, plus the effect column and four margins:
// 97 and 30 with a margin of 4 and an effect width of 17 give 97 + 16 + 17 = 130. The height
// stacks the name line, the thumbnail and the duration text.
SIZE CGridCellImage::GetCellExtent(HDC dc) {
    const SIZE thumb = ThumbSize(), effect = EffectSize();
    SIZE text{0, 0};
    GetTextExtentPoint32(dc, GetText().c_str(), static_cast<int>(GetText().size()), &text);
    const int m = GetMargin();
    return {std::max(thumb.cx, text.cx) + 4 * m + effect.cx, TextHeight() + thumb.cy + text.cy};
}

// Moves the caller's rectangle past what is drawn here: its left edge past the transition column
// and its top below the name line. What the caller draws next has to use the changed rectangle.
void CGridCellImage::DrawContent(HDC dc, int, int, RECT* rect) {
    const auto* grid = dynamic_cast<const CTimeLineGrid*>(GetGrid());
    HIMAGELIST effects = grid ? grid->GetEffectImageList() : nullptr;
    // An image index set on the cell wins; otherwise the effect key is looked up in the grid.
    const int image =
        m_effectImage >= 0 ? m_effectImage : (grid ? grid->GetEffectImageIndex(m_effectKey) : -1);
    HBRUSH grey = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));

    RECT part = *rect;
    if (GetPartRect(&part, 1)) {
        FrameRect(dc, &part, grey);
        DrawText(dc, m_effectSecondsText.c_str(), static_cast<int>(m_effectSecondsText.size()),
                 &part, GetFormat() | DT_NOPREFIX);
    }
    if (m_pictureBox == 1) {
        part = *rect;
        if (GetPartRect(&part, 0)) {
            OffsetRect(&part, 2, 0);
            FrameRect(dc, &part, grey);
        }
    }
    const int count = effects ? ImageList_GetImageCount(effects) : 0;
    // Without a valid icon the left edge stays put and the name starts at the cell's edge. A count
    // above 0 also means that the grid exists, which the pen colour below relies on.
    if (image >= 0 && image < count) {
        const SIZE effect = EffectSize();
        ImageList_Draw(effects, image, dc, rect->left,
                       rect->top + (rect->bottom - rect->top - effect.cy) / 2, ILD_NORMAL);
        // The separator stands at the width GetTransitionPartWidth reports, and the content starts
        // one margin further: with a margin of 4 and an effect width of 17, at 21 and 25.
        rect->left += GetMargin() + effect.cx;
        HPEN pen = CreatePen(PS_SOLID, 1, GetGrid()->GetGridLineColor());
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, rect->left, rect->top, nullptr);
        LineTo(dc, rect->left, rect->bottom);
        // The pen must be out of the DC before it is deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
        rect->left += GetMargin();
    }
    const int h = TextHeight();
    RECT line{rect->left, rect->top, rect->right, rect->top + h};
    DrawText(dc, m_name.c_str(), static_cast<int>(m_name.size()), &line,
             DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    rect->top += h;
}

void CGridCellImage::DrawOverImage(HDC dc, const RECT& image) {
    const CSlide* slide = GetSlide();
    const int items = slide ? slide->GetItemCount(-1) : 0;
    if (items <= 1)
        return;
    RECT square{image.right - 20, image.bottom - 20, image.right, image.bottom};
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    HBRUSH grey = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    // Three squares, each 2 pixels further up and left, look like a stack. With the image's corner
    // at 100, 100 they span 80 to 100, 78 to 98 and 76 to 96; the last lies on top and takes the
    // number.
    for (int i = 0; i < 3; ++i) {
        if (i)
            OffsetRect(&square, -2, -2);
        FillRect(dc, &square, white);
        FrameRect(dc, &square, grey);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", items);
    const COLORREF old = SetTextColor(dc, RGB(0, 0, 0));
    DrawText(dc, text, -1, &square, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, old);
}

// Copies this class's own fields, including whether the picture box is drawn. The text, image and
// data held by the base class keep their values.
void CGridCellImage::CopyFrom(const CGridCellImage& cell) {
    m_name = cell.m_name;
    m_effectImage = cell.m_effectImage;
    m_pictureSeconds = cell.m_pictureSeconds;
    m_effectSeconds = cell.m_effectSeconds;
    m_effectSecondsText = cell.m_effectSecondsText;
    m_effectKey = cell.m_effectKey;
    m_pictureBox = cell.m_pictureBox;
}

BOOL CGridCellImage::AllowsPictureDuration() const {
    const CSlide* slide = GetSlide();
    // A cell without a slide allows a picture duration; only a video refuses it.
    return slide && slide->IsVideo() ? FALSE : TRUE;
}

void CGridCellImage::SetPictureSeconds(double seconds) {
    m_pictureSeconds = seconds;
    CGridCell::SetText(Seconds(seconds).c_str());
}

void CGridCellImage::SetEffectSeconds(double seconds) {
    m_effectSeconds = seconds;
    m_effectSecondsText = Seconds(seconds);
}

void CGridCellImage::GetTransition(std::string* key, double* seconds) const {
    // Either pointer may be null when the caller wants just the other value.
    if (key)
        *key = m_effectKey;
    if (seconds)
        *seconds = m_effectSeconds;
}

void CGridCellEnd::DrawContent(HDC dc, int row, int col, RECT* rect) {
    const auto* grid = dynamic_cast<const CTimeLineGrid*>(GetGrid());
    if (grid && grid->GetEffectImageList()) {
        // Blanks everything right of the transition column, one margin beyond the cell's
        // rectangle, before the transition is drawn.
        RECT right{rect->left + GetTransitionPartWidth(), rect->top, rect->right + GetMargin(),
                   rect->bottom};
        FillRect(dc, &right, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    if (GetState() & GVIS_SELECTED)
        OffsetRect(rect, 0, -1);
    CGridCellImage::DrawContent(dc, row, col, rect);
}
