/*
 * Implements one item of a menu page: where it sits, the text and frame it shows, and the action
 * it carries. The rectangle is stored in output frame units; GetRect scales it to a requested
 * size, GetFittedRect narrows it to the picture's shape, and DrawHighlightFrame draws around the
 * result. The page pointer and the poster's owner must name the same page, so constructors,
 * SetPage and loading set both. Label numbers and page counters are worked out from the page on
 * request, not stored in the text.
 */
#include "core/model/ProjMenuPageItem.h"

#include <algorithm>
#include <cstring>

#include "core/model/MediaPath.h"
#include "core/model/ModelUtil.h"
#include "core/model/ProjMenuPage.h"
#include "core/model/Project.h"
#include "services/AppContext.h"
#include "services/Settings.h"
#include "media/picture/AnyDecoder.h"
#include "media/video/VideoReaders.h"
#include "platform/gdi/Bitmap.h"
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
    // The copy still names the source's page. Code that puts it into another page has to call
    // SetPage afterwards, as CProjMenuPage does.
    m_poster.SetOwner(m_pPage);
}

void CProjMenuPageItem::SetPage(CProjMenuPage* page) {
    m_pPage = page;
    m_poster.SetOwner(page);
}

BOOL CProjMenuPageItem::IsSameRole(const CProjMenuPageItem& other) const {
    // The four navigation kinds count as one role, so a previous button matches a play-all button,
    // while a title matches only a title and an album button only an album button.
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
    // With either size below 1 the caller gets the stored rectangle as it is.
    if (width < 1 || height < 1)
        return;
    auto scale = [](LONG value, int size, int frame) {
        // Adding 0.5 before the cut to an integer rounds to the nearest unit for positive values.
        // At half the frame's width, 101 becomes 50.5, then 51.
        return static_cast<LONG>(value * (size / static_cast<double>(frame)) + 0.5);
    };
    out->left = scale(m_rect.left, width, kFrameWidth);
    out->right = scale(m_rect.right, width, kFrameWidth);
    out->top = scale(m_rect.top, height, kFrameHeight);
    out->bottom = scale(m_rect.bottom, height, kFrameHeight);
}

void CProjMenuPageItem::GetFittedRect(RECT* out, int width, int height) const {
    GetRect(out, width, height);
    // Only fit mode 0 shrinks the rectangle. In the other modes, without a file, or when the
    // picture's data can't be read, the full scaled rectangle stands.
    if (out == nullptr || m_poster.GetFilePath().empty() || m_poster.GetFitMode() != 0)
        return;
    RegisterVideoReaders();
    auto info = PLAnyDecoder::GetInfo(m_poster.GetFilePath().c_str());
    if (!info)
        return;
    const double w0 = info->m_Width, h0 = info->m_Height, aspect = info->m_PixelAspect;
    // Keeps zero out of the divisions below; written as a negation, it also turns away values that
    // are not numbers.
    if (!(w0 > 0 && h0 > 0 && aspect > 1e-6))
        return;
    const int turns = m_poster.GetRotation();
    // One or three quarter turns swap the sides. A 720 by 576 picture with square pixels has ratio
    // 1.25 upright and 0.8 on its side.
    double ratio = turns == 1 || turns == 3 ? h0 / (aspect * w0) : aspect * w0 / h0;
    // The wide frame is shown a third wider than it is stored.
    if (GetSettingInt("AspRatio", 0) == 1)
        ratio = ratio * 3 * 0.25;
    const double W = out->right - out->left, H = out->bottom - out->top;
    // Trims the longer direction equally on both sides, so the picture stays centred. For 400 by
    // 200 and ratio 1.5, the width should be 300, so 50 comes off left and right. For 200 by 200
    // and ratio 1.25, the height should be 160, so 20 comes off top and bottom.
    if (W > H * ratio) {
        const LONG cut = static_cast<LONG>((W - H * ratio) * 0.5 + 0.5);
        out->left += cut;
        out->right -= cut;
    } else {
        const LONG cut = static_cast<LONG>((H - W / ratio) * 0.5 + 0.5);
        out->top += cut;
        out->bottom -= cut;
    }
}

std::string CProjMenuPageItem::GetLabelText() const {
    std::string prefix, suffix;
    const int flags = m_poster.GetLabelFlags();
    if ((flags & CPoster::kLabelNumber) && m_pPage != nullptr &&
        (m_nKind == kAlbumButton || m_nKind == kPlayAll)) {
        // Numbered among the visible album buttons; play-all takes the next number.
        int n = 1;
        bool found = false;
        for (int i = 0; i < m_pPage->GetItemCount() && !found; ++i) {
            const CProjMenuPageItem* item = m_pPage->GetItem(i);
            if (item->m_nKind != kAlbumButton)
                continue;
            // Tested before the hidden flag, so a hidden button still finds its own place.
            // Play-all is never matched here, so the loop runs through the whole list: with three
            // visible album buttons it gets "4. ".
            if (item == this)
                found = true;
            else if (!item->m_bHidden)
                ++n;
        }
        // An album button that is not in its page's list gets no number.
        if (found || m_nKind == kPlayAll)
            prefix = std::to_string(n) + ". ";
    }
    // Page 2 of 5 adds " 2/5" after the text.
    if ((flags & CPoster::kLabelPageCounter) && m_pPage != nullptr)
        suffix = " " + std::to_string(m_pPage->GetPageNumber()) + "/" +
                 std::to_string(m_pPage->GetPageCount());
    return prefix + m_poster.GetLabel().GetText() + suffix;
}

void CProjMenuPageItem::DrawHighlightFrame(HBITMAP dib) const {
    if (dib == nullptr || dib->bitCount() != 32 || !IsEnabled())
        return;
    RECT r;
    // Uses the fitted rectangle, so the frame follows the visible picture and not the empty bars
    // beside it.
    GetFittedRect(&r, dib->width(), dib->height());
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // B, G, R, A in memory; opaque, as the drawing layer paints a solid brush.
    const BYTE pixel[4] = {GetBValue(m_crFrame), GetGValue(m_crFrame), GetRValue(m_crFrame), 0xFF};
    std::uint32_t value;
    std::memcpy(&value, pixel, 4);
    // Paints x0 up to but not including x1 in one row. Rows outside the bitmap are skipped and the
    // ends are clamped, so a rectangle partly off the bitmap can't write outside it.
    auto span = [&](LONG y, LONG x0, LONG x1) {
        if (y < 0 || y >= dib->height())
            return;
        x0 = std::max<LONG>(x0, 0);
        x1 = std::min<LONG>(x1, dib->width());
        auto* row = reinterpret_cast<std::uint32_t*>(dib->row(y));
        for (LONG x = x0; x < x1; ++x)
            row[x] = value;
    };
    // Three one-pixel frames, each inside the last; a frame keeps to the
    // rectangle's inside (right and bottom edges excluded).
    for (int ring = 0; ring < 3 && r.right > r.left && r.bottom > r.top; ++ring) {
        span(r.top, r.left, r.right);
        span(r.bottom - 1, r.left, r.right);
        // The top and bottom rows are already painted, so the sides cover just the rows between.
        for (LONG y = r.top + 1; y < r.bottom - 1; ++y) {
            span(y, r.left, r.left + 1);
            span(y, r.right - 1, r.right);
        }
        r.left += 1;
        r.top += 1;
        r.right -= 1;
        r.bottom -= 1;
    }
}

void CProjMenuPageItem::StoreInMenu() {
    // The item knows its page but not the menu, so it reaches the menu through the open project.
    // Without a project nothing is stored.
    if (CProject* project = GetAppContext()->GetProject())
        project->GetMenu().StoreButtonPoster(this);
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
    // Target and extra are read according to the type: for kActionMainPage they are a page index
    // and the button to select there. Nothing is checked here.
    m_nActionType = type;
    m_nActionTarget = target;
    m_nActionExtra = extra;
}

void CProjMenuPageItem::CollectMediaPaths(std::map<std::string, int>& map) const {
    m_poster.CollectMediaTypes(map);
}

void CProjMenuPageItem::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The page reference comes first in the body, and loading reads it before any other field.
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
    // Starts from a fresh poster, since the older branch fills in only some of its settings.
    m_poster.CopyFrom(CPoster());
    if (v >= 19) {
        ar >> m_nAlbumIndex >> m_nActionType >> m_nActionTarget >> m_nActionExtra;
        m_poster.Serialize(ar);
    } else {
        std::string path;
        ReadMediaPath(ar, path);
        m_poster.SetFilePath(path);
        int dropped = 0, labelPos = 0, labelFlags = 0;
        // The first value has no place in the item any more, but it must be read to reach the
        // label fields behind it.
        ar >> dropped >> labelPos >> labelFlags;
        m_poster.SetLabelPos(labelPos);
        m_poster.SetLabelFlags(labelFlags);
        // Mode 0 is the one GetFittedRect shrinks to the picture's shape, so items from older
        // files get frames that fit their pictures.
        m_poster.SetFitMode(0);
        ar >> m_nAlbumIndex >> m_nActionType >> m_nActionTarget >> m_nActionExtra;
        m_poster.GetLabel().Serialize(ar);
    }
    // Done last because both the page pointer and the poster have been replaced since the start of
    // the load.
    m_poster.SetOwner(m_pPage);
}
