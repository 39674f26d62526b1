/*
 * Makes a font the first time a combination is asked for and hands out the same handle afterwards,
 * until the static manager's destructor deletes them.
 */
#include "controls/FontMgr.h"

#include <cstdio>
#include <cstdlib>

CFontMgr::~CFontMgr() {
    for (auto& [key, font] : m_fonts)
        if (font)
            DeleteObject(font);
    m_fonts.clear();
}

CFontMgr& CFontMgr::Instance() {
    static CFontMgr manager;
    return manager;
}

int CFontMgr::Key(int face, int points, bool bold, bool underline) {
    return (points + 100 * face) * (bold ? -1 : 1) * (underline ? 2 : 1);
}

HFONT CFontMgr::GetFont(int face, int points, bool bold, bool underline) {
    const int key = Key(face, points, bold, underline);
    if (auto it = m_fonts.find(key); it != m_fonts.end())
        return it->second;
    // 12 points give MulDiv(120, 96, 720) = 16, stored as -16: a negative height asks for the
    // character height, a positive one for the cell height.
    LOGFONT lf{};
    // A point font for the screen: tenths of a point to pixels at 96 dpi.
    lf.lfHeight = -std::abs(MulDiv(points * 10, kGdiDpi, 720));
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = underline ? 1 : 0;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face == 2 ? "Arial" : "Verdana");
    HFONT font = CreateFontIndirect(&lf);
    m_fonts[key] = font;
    return font;
}
