#pragma once

// The program-wide image list of effect icons: four fixed pictures (no
// effect, no thumbnail, an effect not loaded, the empty key), then the
// thumbnail of each loaded transition, framed in black, all the size of
// the first. Built on first use from the program's effect manager.

#include <map>
#include <string>

#include "platform/gdi/ImageList.h"

class CEffectMgr;

class CCtrlEffectImgLst {
public:
    static CCtrlEffectImgLst& GetInstance();
    // A list over mgr's effects, for callers (and tests) with a manager of
    // their own.
    explicit CCtrlEffectImgLst(CEffectMgr* mgr);
    ~CCtrlEffectImgLst();
    CCtrlEffectImgLst(const CCtrlEffectImgLst&) = delete;
    CCtrlEffectImgLst& operator=(const CCtrlEffectImgLst&) = delete;

    HIMAGELIST GetImageList() const { return m_list; }
    // One of bitmaps 169 to 172, -1 for another id.
    int GetBitmapImage(unsigned id) const;
    // The empty name gives bitmap 169's image, a name not loaded 170's.
    int GetImageIndex(const std::string& name) const;

private:
    HIMAGELIST m_list = nullptr;
    std::map<unsigned, int> m_fixed;
    std::map<std::string, int> m_effects;
};
