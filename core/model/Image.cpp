#include "core/model/Image.h"

#include "core/model/Image000.h"
#include "platform/mfc/Archive.h"

IMPLEMENT_SERIAL(CImage, CAlbumItem, 0)

void CImage::InitFromLegacy(const CImage000& record) {
    SetFilePath(record.GetPath());
    int p = 0, t = 0;
    record.GetTimes(&p, &t);
    auto remap = [](int x) { return x == 0 ? -1 : (x == -1 ? 0 : x); };
    m_legacyPictureTime = remap(p);
    m_legacyTransitionTime = remap(t);
    m_strLegacyTransition = record.GetTransition();
    m_bLegacy = TRUE;
    ClearLegacyCaptions();
    for (const auto& caption : record.GetCaptions())
        AddLegacyCaption(caption.text, caption.x, caption.y);
}
