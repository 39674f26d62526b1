#include "core/model/Image000.h"

#include "core/model/MediaPath.h"
#include "core/model/ModelUtil.h"
#include "platform/mfc/Archive.h"

using pixvane::model::ReadElementCount;

IMPLEMENT_SERIAL(CImage000, CObject, 0)

void CImage000::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        return;  // old layout, never written
    ReadMediaPath(ar, m_strPath);
    ar >> m_strTransition;
    ar >> m_rect.left >> m_rect.top >> m_rect.right >> m_rect.bottom;
    ar >> m_nPictureTime >> m_nTransitionTime;
    // Each caption takes at least a length byte and two int32.
    int count = ReadElementCount(ar, 9, "old picture captions");
    m_captions.clear();
    for (int i = 0; i < count; ++i) {
        Caption caption;
        ar >> caption.text >> caption.x >> caption.y;
        AddCaption(caption.text, caption.x, caption.y);
    }
}
