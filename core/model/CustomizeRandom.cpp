/*
 * Consumes the old random-effect data on loading so that the archive stands at whatever follows
 * it; storing writes nothing.
 */
#include "core/model/CustomizeRandom.h"

#include "core/model/ModelUtil.h"
#include "platform/mfc/Archive.h"

using pixvane::model::ReadElementCount;

IMPLEMENT_SERIAL(CCustomizeRandom, CObject, 0)

namespace {

void SkipText(CArchive& ar) {
    std::string text;
    ar >> text;
}

}  // namespace

void CCustomizeRandom::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        return;
    int dropped = 0;
    ar >> dropped;
    int n = ReadElementCount(ar, 5, "random customisation");
    // Each entry is a text, a count, then that many pairs of text and number, which must be read
    // in this order.
    for (int i = 0; i < n; ++i) {
        SkipText(ar);
        int k = ReadElementCount(ar, 5, "random customisation entry");
        for (int j = 0; j < k; ++j) {
            SkipText(ar);
            ar >> dropped;
        }
    }
    int m = ReadElementCount(ar, 1, "random customisation texts");
    for (int i = 0; i < m; ++i)
        SkipText(ar);
}
