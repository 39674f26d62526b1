#include "core/model/ProjMenuPageItem.h"

#include "core/model/MediaPath.h"
#include "core/model/ModelUtil.h"
#include "core/model/ProjMenuPage.h"
#include "platform/mfc/Archive.h"

using namespace pixvane::model;

IMPLEMENT_SERIAL(CProjMenuPageItem, CObject, 0)

CProjMenuPageItem::CProjMenuPageItem(CProjMenuPage* page, int kind) : m_pPage(page), m_nKind(kind) {
    m_poster.SetFitMode(2);
    m_poster.SetOwner(page);
}

CProjMenuPageItem::CProjMenuPageItem(const CProjMenuPageItem& other)
    : CObject(),
      m_pPage(other.m_pPage),
      m_nKind(other.m_nKind),
      m_bHidden(other.m_bHidden),
      m_rect(other.m_rect),
      m_poster(other.m_poster),
      m_crFrame(other.m_crFrame),
      m_nAlbumIndex(other.m_nAlbumIndex),
      m_nActionType(other.m_nActionType),
      m_nActionTarget(other.m_nActionTarget),
      m_nActionExtra(other.m_nActionExtra) {
    m_poster.SetOwner(m_pPage);
}

void CProjMenuPageItem::SetPage(CProjMenuPage* page) {
    m_pPage = page;
    m_poster.SetOwner(page);
}

BOOL CProjMenuPageItem::IsSameRole(const CProjMenuPageItem& other) const {
    auto navigation = [](int kind) { return kind >= kPreviousPage && kind <= kPlayAll; };
    if (m_nKind == kTitle || m_nKind == kAlbumButton)
        return other.m_nKind == m_nKind;
    return navigation(m_nKind) && navigation(other.m_nKind);
}

void CProjMenuPageItem::SetRect(const RECT* rect) {
    if (rect != nullptr)
        m_rect = *rect;
}

void CProjMenuPageItem::GetRect(RECT* out, int width, int height) const {
    if (out == nullptr)
        return;
    *out = m_rect;
    if (width < 1 || height < 1)
        return;
    auto scale = [](LONG value, int size, int frame) {
        return static_cast<LONG>(value * (size / static_cast<double>(frame)) + 0.5);
    };
    out->left = scale(m_rect.left, width, kFrameWidth);
    out->right = scale(m_rect.right, width, kFrameWidth);
    out->top = scale(m_rect.top, height, kFrameHeight);
    out->bottom = scale(m_rect.bottom, height, kFrameHeight);
}

BOOL CProjMenuPageItem::IsStill() const {
    return m_poster.GetPlayLength(FALSE) < 0.000001;
}

void CProjMenuPageItem::GetAction(int* type, int* target, int* extra) const {
    if (type != nullptr)
        *type = m_nActionType;
    if (target != nullptr)
        *target = m_nActionTarget;
    if (extra != nullptr)
        *extra = m_nActionExtra;
}

void CProjMenuPageItem::SetAction(int type, int target, int extra) {
    m_nActionType = type;
    m_nActionTarget = target;
    m_nActionExtra = extra;
}

void CProjMenuPageItem::CollectMediaPaths(std::map<std::string, int>& map) const {
    m_poster.CollectMediaTypes(map);
}

void CProjMenuPageItem::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteObject(m_pPage);
        ar << m_nKind << m_bHidden;
        ar << m_rect.left << m_rect.top << m_rect.right << m_rect.bottom;
        ar << m_nAlbumIndex << m_nActionType << m_nActionTarget << m_nActionExtra;
        m_poster.Serialize(ar);
        return;
    }
    double v = CheckBodyVersion(ar, "menu item");
    ObjectReadScope scope;
    // Normally the page whose body holds this item; any other page named
    // here is not taken as the owner.
    CObject* page =
        ObjectReadScope::ReadReference(ar, RUNTIME_CLASS(CProjMenuPage), "menu item page");
    m_pPage = page != nullptr && ObjectReadScope::IsBeingRead(page)
                  ? static_cast<CProjMenuPage*>(page)
                  : nullptr;
    ar >> m_nKind >> m_bHidden;
    // Later code looks kinds up in fixed tables.
    if (m_nKind < kTitle || m_nKind > kPlayAll)
        ThrowArchive(ar, CArchiveException::genericException,
                     "menu item: kind " + std::to_string(m_nKind) + " outside 0..5");
    ar >> m_rect.left >> m_rect.top >> m_rect.right >> m_rect.bottom;
    m_poster.CopyFrom(CPoster());
    if (v >= 19) {
        ar >> m_nAlbumIndex >> m_nActionType >> m_nActionTarget >> m_nActionExtra;
        m_poster.Serialize(ar);
    } else {
        std::string path;
        ReadMediaPath(ar, path);
        m_poster.SetFilePath(path);
        int dropped = 0, labelPos = 0, labelFlags = 0;
        ar >> dropped >> labelPos >> labelFlags;
        m_poster.SetLabelPos(labelPos);
        m_poster.SetLabelFlags(labelFlags);
        m_poster.SetFitMode(0);
        ar >> m_nAlbumIndex >> m_nActionType >> m_nActionTarget >> m_nActionExtra;
        m_poster.GetLabel().Serialize(ar);
    }
    m_poster.SetOwner(m_pPage);
}
