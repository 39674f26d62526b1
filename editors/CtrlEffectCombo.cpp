/*
 * Fills an owner-drawn combo box with a row per effect of an effect manager and pairs each name
 * with an image from the shared effect image list. Create does this once: it picks the manager,
 * makes the box, adds the optional heading row and the effects, then selects the first row. Rows
 * hold plain CEffect pointers, so the effects must outlive their use through the box.
 */
#include "editors/CtrlEffectCombo.h"

#include "controls/FontMgr.h"
#include "core/render/Effect.h"
#include "core/render/EffectMgr.h"
#include "editors/CtrlEffectImgLst.h"
#include "resources/ResourceLibrary.h"
#include "services/AppContext.h"

namespace {
constexpr UINT kTextNoEffect = 10229;
constexpr unsigned kNoEffectBitmap = 172, kNoThumbnailBitmap = 170;
}  // namespace

BOOL CCtrlEffectCombo::Create(BOOL leadingEntry, DWORD style, const RECT& rect, CWnd* parent,
                              UINT id, CEffectMgr* mgr) {
    m_leading = leadingEntry;
    m_mgr = mgr ? mgr : GetAppContext()->GetEffectMgr();
    // The images are drawn by the combo itself.
    if (!CCtrlComboBox::Create(style | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, rect, parent, id))
        return FALSE;
    const CCtrlEffectImgLst& images = CCtrlEffectImgLst::GetInstance();
    SetImageList(images.GetImageList());
    if (leadingEntry) {
        std::string text;
        pixvane::res::LoadText(kTextNoEffect, text);
        const int item = AddString(text.c_str());
        SetItemData(item, 0);
        SetItemImage(item, images.GetBitmapImage(kNoEffectBitmap));
    }
    const int count = m_mgr ? m_mgr->GetEffectCount(0, TRUE) : 0;
    for (int i = 0; i < count; ++i) {
        CEffect* effect = m_mgr->GetEffect(0, i);
        if (effect == nullptr)
            continue;
        std::string name;
        effect->GetDisplayName(name);
        // The returned row is used instead of i, since the heading row, skipped effects or a
        // sorting style make the two differ.
        const int item = AddString(name.c_str());
        SetItemData(item, reinterpret_cast<UINT_PTR>(effect));
        SetItemImage(item, effect->GetBitmap() ? images.GetImageIndex(effect->GetName())
                                               : images.GetBitmapImage(kNoThumbnailBitmap));
    }
    SetFont(CFontMgr::Instance().GetFont(1, 8, false, false));
    SetCurSel(0);
    return TRUE;
}

CEffect* CCtrlEffectCombo::GetEffect(int item) const {
    // CB_ERR marks a row that does not exist and would otherwise be returned as a bogus pointer.
    const UINT_PTR data = GetItemData(item);
    return data == UINT_PTR(CB_ERR) ? nullptr : reinterpret_cast<CEffect*>(data);
}
