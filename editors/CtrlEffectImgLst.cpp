/*
 * Builds one image list from a few bitmap resources and the scaled thumbnails of a manager's
 * effects, and keeps two maps from resource id and effect name to image index. The constructor
 * does all the building, so effects loaded later are not found and get the fallback image.
 */
#include "editors/CtrlEffectImgLst.h"

#include <QPainter>

#include "controls/ResourcePictures.h"
#include "core/render/Effect.h"
#include "core/render/EffectMgr.h"
#include "services/AppContext.h"

CCtrlEffectImgLst& CCtrlEffectImgLst::GetInstance() {
    // Built by the first call, so the effects should be loaded by then.
    static CCtrlEffectImgLst list(GetAppContext()->GetEffectMgr());
    return list;
}

CCtrlEffectImgLst::CCtrlEffectImgLst(CEffectMgr* mgr) {
    QImage first;
    for (unsigned id : {172u, 171u, 170u, 169u}) {
        HBITMAP bitmap = LoadResourceBitmap(id);
        if (bitmap == nullptr)
            continue;
        // The first bitmap that loads fixes the cell size.
        if (m_list == nullptr) {
            BITMAP info{};
            GetObject(bitmap, sizeof info, &info);
            m_list = ImageList_Create(info.bmWidth, info.bmHeight, ILC_COLOR32, 4, 10);
        }
        m_fixed[id] = ImageList_Add(m_list, bitmap, nullptr);
        DeleteObject(bitmap);
    }
    if (m_list == nullptr || mgr == nullptr)
        return;
    int cx = 0, cy = 0;
    ImageList_GetIconSize(m_list, &cx, &cy);
    for (int i = 0, n = mgr->GetEffectCount(0, TRUE); i < n; ++i) {
        CEffect* effect = mgr->GetEffect(0, i);
        const EffectBitmap* thumb = effect ? effect->GetBitmap() : nullptr;
        if (thumb == nullptr || thumb->bits == nullptr || thumb->width <= 0 || thumb->height <= 0)
            continue;
        const int stride = thumb->stride < 0 ? -thumb->stride : thumb->stride;
        const auto* top = static_cast<const uchar*>(thumb->bits);
        // A negative stride means that bits points at the top row and later rows lie at lower
        // addresses. For height 3 and stride -400 the start moves back 800 bytes, QImage reads the
        // rows bottom first, and mirrored turns them upright.
        if (thumb->stride < 0)
            top -= std::ptrdiff_t(stride) * (thumb->height - 1);
        QImage source(top, thumb->width, thumb->height, stride, QImage::Format_RGB32);
        if (thumb->stride < 0)
            source = source.mirrored(false, true);
        QImage icon = source.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_ARGB32);
        QPainter p(&icon);
        p.setPen(QColor(0, 0, 0));
        // The pen adds a pixel, so cx - 1 and cy - 1 reach the last column and row.
        p.drawRect(0, 0, cx - 1, cy - 1);
        p.end();
        m_effects[effect->GetName()] = ImageList_AddImage(m_list, icon);
    }
}

CCtrlEffectImgLst::~CCtrlEffectImgLst() {
    if (m_list)
        ImageList_Destroy(m_list);
}

int CCtrlEffectImgLst::GetBitmapImage(unsigned id) const {
    const auto it = m_fixed.find(id);
    return it != m_fixed.end() ? it->second : -1;
}

int CCtrlEffectImgLst::GetImageIndex(const std::string& name) const {
    if (name.empty())
        return GetBitmapImage(169);
    const auto it = m_effects.find(name);
    return it != m_effects.end() ? it->second : GetBitmapImage(170);
}
