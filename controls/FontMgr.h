#pragma once

// The process-wide cache of the user-interface fonts: one shared font per
// (face number, size in points, bold, underline), kept until the program
// ends. Callers never delete these fonts.

#include <map>

#include "platform/gdi/Font.h"

class CFontMgr {
public:
    virtual ~CFontMgr();
    static CFontMgr& Instance();
    // Face 2 is Arial, every other number Verdana. A font that cannot be
    // made is cached and returned all the same as null.
    HFONT GetFont(int face, int points, bool bold, bool underline);
    // The key two requests share a font under.
    static int Key(int face, int points, bool bold, bool underline);

private:
    CFontMgr() = default;
    std::map<int, HFONT> m_fonts;  // user-interface thread only
};
