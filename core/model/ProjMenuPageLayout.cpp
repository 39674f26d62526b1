/*
 * Works out where the items of a disc-menu page sit and supplies the layout's names and default
 * labels. The constructor divides a fixed button area into equal cells from the button count and
 * type. GetItemRect places an item in the 800 x 600 frame and then scales it to the size given to
 * SetSize, so that call has to come first. FillButtonRects paints through GetItemRect, so painted
 * and reported rectangles agree.
 */
#include "core/model/ProjMenuPageLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/model/ModelUtil.h"
#include "core/model/ProjMenuPageItem.h"
#include "services/DecoratedString.h"

namespace {

constexpr RECT kTitle{80, 60, 720, 124};
constexpr RECT kButtonArea{80, 124, 720, 476};
constexpr RECT kPrevious{80, 476, 200, 540};
constexpr RECT kNext{200, 476, 320, 540};
constexpr RECT kMainMenu{320, 476, 440, 540};
constexpr RECT kPlayAll{560, 476, 720, 540};

// The number of rows has to match kBuiltInCount: a missing one would be zero-filled and still
// handed out by GetBuiltInShape.
constexpr struct {
    int buttons, type;
} kBuiltIn[CProjMenuPageLayout::kBuiltInCount] = {
    {1, 0}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 0}, {3, 1},
    {3, 2}, {3, 3}, {3, 4}, {4, 0}, {6, 0}, {8, 0}, {9, 0}, {12, 0},
};

// Both tables are indexed by the layout type, so their order must follow the enum from kGrid to
// kDiagonalNE.
const char* const kTypeCodes[] = {"C", "L", "R", "NW", "NE"};
const unsigned kTypeTexts[] = {10178, 10208, 10236, 10190, 10189};

// Rounds to the nearest pixel for values of 0 and up: 124 at an output height of 480 gives 99.2 +
// 0.5, cut to 99. Edges are scaled, not widths, so items that touch in the frame still touch
// afterwards.
LONG Scale(LONG value, int size, int frame) {
    return static_cast<LONG>(value * (size / static_cast<double>(frame)) + 0.5);
}

}  // namespace

CProjMenuPageLayout::CProjMenuPageLayout(int buttonCount, int type)
    : m_nButtons(std::max(buttonCount, 1)), m_nType(type) {
    const int count = m_nButtons;
    switch (type) {
        case kGrid: {
            // Starts at the whole square root and steps down to a divisor of the count, so the
            // grid has no empty cell. 8 starts at 2 and gives 2 rows of 4; 12 gives 3 rows of 4; a
            // prime count ends in one row.
            int rows = static_cast<int>(std::sqrt(static_cast<double>(count)));
            while (rows > 1 && count % rows != 0)
                --rows;
            m_nRows = std::max(rows, 1);
            m_nColumns = count / m_nRows;
            break;
        }
        case kLeftColumn:
        case kRightColumn:
            m_nColumns = 3;
            m_nRows = count;
            break;
        default:  // the diagonals
            m_nColumns = count;
            m_nRows = count;
            break;
    }
    // Whole-number division can leave a strip unused: 640 / 3 gives cells of 213 and one pixel
    // over. The lower limit of 1 keeps cells from vanishing when there are very many buttons.
    m_nCellWidth = std::max(int(kButtonArea.right - kButtonArea.left) / m_nColumns, 1);
    m_nCellHeight = std::max(int(kButtonArea.bottom - kButtonArea.top) / m_nRows, 1);
}

bool CProjMenuPageLayout::GetBuiltInShape(int index, int& buttonCount, int& type) {
    if (index < 0 || index >= kBuiltInCount)
        return false;
    buttonCount = kBuiltIn[index].buttons;
    type = kBuiltIn[index].type;
    return true;
}

int CProjMenuPageLayout::GetItemCount(int kind) const {
    return kind == CProjMenuPageItem::kAlbumButton ? m_nButtons : 1;
}

// n counts from 0 and matters only for album buttons; it is not checked against the button count.
void CProjMenuPageLayout::GetItemRect(RECT* out, int kind, int n) const {
    if (out == nullptr)
        return;
    RECT r{0, 0, 0, 0};
    switch (kind) {
        case CProjMenuPageItem::kTitle:
            r = kTitle;
            break;
        case CProjMenuPageItem::kPreviousPage:
            r = kPrevious;
            break;
        case CProjMenuPageItem::kNextPage:
            r = kNext;
            break;
        case CProjMenuPageItem::kMainMenu:
            r = kMainMenu;
            break;
        case CProjMenuPageItem::kPlayAll:
            r = kPlayAll;
            break;
        case CProjMenuPageItem::kAlbumButton: {
            int column = 0, row = n;
            switch (m_nType) {
                case kGrid:
                    column = n % m_nColumns;
                    row = n / m_nColumns;
                    break;
                case kLeftColumn:
                    column = 0;
                    break;
                case kRightColumn:
                    column = 2;
                    break;
                case kDiagonalNW:
                    column = n;
                    break;
                default:
                    // Mirrors the NW diagonal: with 3 buttons, n = 0 lands in column 2 and n = 2
                    // in column 0.
                    column = m_nButtons - n - 1;
                    break;
            }
            const LONG left = column * m_nCellWidth + kButtonArea.left;
            const LONG top = row * m_nCellHeight + kButtonArea.top;
            // A 4:3 button filling at most 60 % of its cell, centred in it.
            int w = static_cast<int>(m_nCellWidth * 0.6);
            int h = static_cast<int>(m_nCellHeight * 0.6);
            // The tighter side is kept and the other derived from it. Six grid buttons have cells
            // of 213 x 176, so w = 127 and h = 105; 381 is not above 420, so h becomes 95 and
            // button 0 starts at 123, 164.
            if (3 * w > 4 * h)
                w = 4 * h / 3;
            else
                h = 3 * w / 4;
            r.left = left + (m_nCellWidth - w) / 2;
            r.top = top + (m_nCellHeight - h) / 2;
            r.right = r.left + w;
            r.bottom = r.top + h;
            break;
        }
        default:
            *out = r;
            return;
    }
    out->left = Scale(r.left, m_nWidth, CProjMenuPageItem::kFrameWidth);
    out->right = Scale(r.right, m_nWidth, CProjMenuPageItem::kFrameWidth);
    out->top = Scale(r.top, m_nHeight, CProjMenuPageItem::kFrameHeight);
    out->bottom = Scale(r.bottom, m_nHeight, CProjMenuPageItem::kFrameHeight);
}

void CProjMenuPageLayout::SetSize(int width, int height) {
    m_nWidth = width;
    m_nHeight = height;
}

void CProjMenuPageLayout::FillButtonRects(void* bits, int stride, std::uint32_t colour) const {
    if (bits == nullptr || m_nWidth < 1 || m_nHeight < 1)
        return;
    for (int n = 0; n < m_nButtons; ++n) {
        RECT r;
        GetItemRect(&r, CProjMenuPageItem::kAlbumButton, n);
        const LONG left = std::max<LONG>(r.left, 0), right = std::min<LONG>(r.right, m_nWidth);
        const LONG top = std::max<LONG>(r.top, 0), bottom = std::min<LONG>(r.bottom, m_nHeight);
        for (LONG y = top; y < bottom; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(bits) +
                                                         static_cast<std::ptrdiff_t>(y) * stride);
            // For a rectangle beyond the right edge, clipping leaves right below left; the max
            // turns that into an empty fill instead of a backward range.
            std::fill(row + left, row + std::max(left, right), colour);
        }
    }
}

std::string CProjMenuPageLayout::GetName() const {
    const int type = m_nType >= kGrid && m_nType <= kDiagonalNE ? m_nType : kGrid;
    return std::to_string(m_nButtons) + "." + kTypeCodes[type];
}

std::string CProjMenuPageLayout::GetDisplayName() const {
    const int type = m_nType >= kGrid && m_nType <= kDiagonalNE ? m_nType : kGrid;
    return std::to_string(m_nButtons) + " - " + LoadDecoratedString(kTypeTexts[type], 0);
}

CStyledString CProjMenuPageLayout::GetDefaultLabel(int kind, int n) const {
    CStyledString label;
    label.SetFace("Arial");
    label.SetSize(20);
    label.SetFlags(CStyledString::SS_BOLD | CStyledString::SS_CENTER | CStyledString::SS_MIDDLE);
    label.SetTextColor(0);
    label.SetOutlineWidth(0);
    switch (kind) {
        case CProjMenuPageItem::kTitle:
            label.SetText(LoadDecoratedString(10280, 0));
            break;
        case CProjMenuPageItem::kAlbumButton:
            // The number in the label starts at 1, while n starts at 0.
            label.SetText(FillTextArg(LoadDecoratedString(10276, 0), std::to_string(n + 1)));
            break;
        case CProjMenuPageItem::kPreviousPage:
            label.SetText(LoadDecoratedString(10275, 0));
            break;
        case CProjMenuPageItem::kNextPage:
            label.SetText(LoadDecoratedString(10278, 0));
            break;
        case CProjMenuPageItem::kMainMenu:
            label.SetText(LoadDecoratedString(10282, 0));
            break;
        case CProjMenuPageItem::kPlayAll:
            label.SetText(LoadDecoratedString(10279, 0));
            break;
        default:
            break;
    }
    return label;
}
