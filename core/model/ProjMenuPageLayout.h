#pragma once
// One of the built-in button layouts of a disc-menu page: where the title,
// the album buttons and the four navigation buttons sit in the 800 x 600
// menu frame, scaled to an output size.

#include <cstdint>
#include <string>

#include "core/model/StyledString.h"
#include "platform/win/Types.h"

class CProjMenuPageLayout {
public:
    // Arrangements of the album buttons.
    enum : int { kGrid = 0, kLeftColumn = 1, kRightColumn = 2, kDiagonalNW = 3, kDiagonalNE = 4 };
    static constexpr int kBuiltInCount = 16;

    CProjMenuPageLayout(int buttonCount, int type);

    int GetButtonCount() const { return m_nButtons; }
    int GetType() const { return m_nType; }
    int GetColumns() const { return m_nColumns; }
    int GetRows() const { return m_nRows; }
    int GetCellWidth() const { return m_nCellWidth; }
    int GetCellHeight() const { return m_nCellHeight; }

    // The button count for album buttons, 1 for every other kind.
    int GetItemCount(int kind) const;
    // Item n of the kind, scaled to the output size; empty for an unknown kind.
    void GetItemRect(RECT* out, int kind, int n) const;
    // Output size; 800 x 600 until set.
    void SetSize(int width, int height);
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    // Fills every album button rectangle (at the output size) of a 32-bit
    // top-down picture of the output size; stride in bytes.
    void FillButtonRects(void* bits, int stride, std::uint32_t colour) const;

    // "4.C", "3.NW", ...: what a page records as its layout name.
    std::string GetName() const;
    // "4 - " and the arrangement's text, for the layout list.
    std::string GetDisplayName() const;
    CStyledString GetDefaultLabel(int kind, int n) const;
    // No layout brings button pictures of its own.
    std::string GetItemPicture(int, int) const { return {}; }

    // Button count and type of the built-in layout at index 0..15; false
    // outside the list.
    static bool GetBuiltInShape(int index, int& buttonCount, int& type);

private:
    int m_nButtons;
    int m_nType;
    int m_nWidth = 800;
    int m_nHeight = 600;
    int m_nCellWidth = 1;
    int m_nCellHeight = 1;
    int m_nColumns = 1;
    int m_nRows = 1;
};
