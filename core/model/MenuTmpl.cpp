/*
 * Steps over a stored menu template field by field, so that the archive stands at whatever follows
 * it. Serialize leaves at once when storing; when loading it picks the layout by body version and
 * drops what the skip helpers read.
 */
#include "core/model/MenuTmpl.h"

#include "core/model/ModelUtil.h"
#include "platform/mfc/Archive.h"

using pixvane::model::CheckBodyVersion;
using pixvane::model::ReadElementCount;

IMPLEMENT_SERIAL(CMenuTmpl, CObject, 0)

namespace {

void Skip(CArchive& ar, std::size_t bytes, const char* what) {
    ar.EnsureRemaining(bytes, what);
    BYTE block[16];
    while (bytes > 0) {
        std::size_t n = bytes < sizeof block ? bytes : sizeof block;
        ar.ReadExact(block, n);
        bytes -= n;
    }
}

void SkipText(CArchive& ar) {
    std::string text;
    ar >> text;
}

void SkipInts(CArchive& ar, int count) {
    int value;
    for (int i = 0; i < count; ++i)
        ar >> value;
}

}  // namespace

void CMenuTmpl::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        return;
    double v = CheckBodyVersion(ar, "menu template");
    for (int i = 0; i < 3; ++i)
        SkipText(ar);
    if (v < 3)
        return;
    SkipInts(ar, v >= 10 ? 2 : 1);
    SkipInts(ar, 3);
    for (int i = 0; i < 2; ++i) {
        SkipText(ar);
        SkipInts(ar, 2);
    }
    Skip(ar, v >= 12 ? 24 : 16, "menu template doubles");
    int c = ReadElementCount(ar, 40, "menu template blocks");
    // The count has been checked at 40 bytes a block, so this product fits in what remains.
    Skip(ar, static_cast<std::size_t>(c) * 40, "menu template blocks");
    // Nine bytes is the least a group can take: a one-byte text length and two 4-byte ints.
    int d = ReadElementCount(ar, 9, "menu template groups");
    for (int i = 0; i < d; ++i) {
        SkipText(ar);
        SkipInts(ar, 2);
    }
}
