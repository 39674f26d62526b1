/*
 * Copies, archives and describes the media and label behind a disc-menu button. A full copy takes
 * media, label and custom flags, while CopyMediaFrom leaves the label side alone. Neither touches
 * the owning page, which is set through SetOwner and also holds the owner flags.
 */
#include "core/model/Poster.h"

#include "core/model/PictureSize.h"
#include "core/model/ProjMenuPage.h"
#include "platform/mfc/Archive.h"
#include "util/FileUtil.h"

IMPLEMENT_SERIAL(CPoster, CAlbumItem, 0)

CPoster::CPoster(const CPoster& other)
    : CAlbumItem(other),
      m_label(other.m_label),
      m_nLabelFlags(other.m_nLabelFlags),
      m_nLabelPos(other.m_nLabelPos),
      m_bCustomPicture(other.m_bCustomPicture),
      m_bCustomLabel(other.m_bCustomLabel) {}

void CPoster::CopyFrom(const CAlbumItem& other) {
    if (this == &other)
        return;
    CopyBase(other);
    // Other kinds of album item have no label or custom flags, so the poster then keeps its own.
    if (const auto* poster = dynamic_cast<const CPoster*>(&other)) {
        m_label = poster->m_label;
        m_nLabelFlags = poster->m_nLabelFlags;
        m_nLabelPos = poster->m_nLabelPos;
        m_bCustomPicture = poster->m_bCustomPicture;
        m_bCustomLabel = poster->m_bCustomLabel;
    }
}

int CPoster::GetKind() const {
    // Clips are tested first, so an extension found in both lists counts as a clip.
    if (IsExtensionInList(m_strPath, kVideoExtensions))
        return 3;
    if (IsExtensionInList(m_strPath, kPictureExtensions))
        return 1;
    return 0;
}

int CPoster::GetOwnerFlags() const {
    return m_pPage != nullptr ? m_pPage->GetButtonShadow() : 0;
}

void CPoster::SetOwnerFlags(int flags) {
    if (m_pPage != nullptr)
        m_pPage->SetButtonShadow(flags);
}

double CPoster::GetMediaDuration() const {
    if (GetKind() != 3)
        return 0;
    double duration = 0;
    int frames = 0;
    // The result needs no check: duration is 0 on failure.
    pixvane::model::GetVideoFileInfo(m_strPath, duration, frames);
    return duration;
}

void CPoster::GetVideoRange(double* start, double* length) const {
    if (start != nullptr)
        *start = m_trimStart;
    if (length != nullptr)
        *length = GetPlayLength(FALSE);
}

void CPoster::CopyMediaFrom(const CAlbumItem& other) {
    if (this == &other)
        return;
    m_strPath = other.GetFilePath();
    other.GetTrim(&m_trimStart, &m_trimLength);
    m_nFit = other.GetFitMode();
    m_nRotation = other.GetRotation();
    m_bMirror = other.GetFlip(TRUE);
    m_bFlip = other.GetFlip(FALSE);
    m_brightness = other.GetBrightness();
    m_contrast = other.GetContrast();
    m_bAutoLevel = other.GetAutoLevel();
}

// Reading must follow the order of writing. The custom flags are not archived; CProjMenu works
// them out again for album buttons after loading.
void CPoster::Serialize(CArchive& ar) {
    CAlbumItem::Serialize(ar);
    m_label.Serialize(ar);
    if (ar.IsStoring())
        ar << m_nLabelFlags << m_nLabelPos;
    else
        ar >> m_nLabelFlags >> m_nLabelPos;
}
