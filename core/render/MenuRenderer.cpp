/*
 * Draws the two kinds of menu content, a page's background and an item's picture with its caption,
 * each through a media clip. The base class keeps the frame geometry and fit, and builds the clip
 * from what the derived class reports through GetContent. Nothing is opened while the frame is
 * empty, so a source may be set first and its file opened by Layout. Item rectangles are in menu
 * units and are turned into fractions of the frame for placing. For an item the clip is built
 * before the caption, because GetContent also decides which caption style applies.
 */
#include "core/render/MenuRenderer.h"

#include "core/model/ProjMenuPage.h"
#include "core/model/ProjMenuPageItem.h"
#include "core/render/ClipMedia.h"
#include "core/render/TxtRender.h"

namespace {

// Item rectangles are measured in this space, not in output pixels.
constexpr int kMenuW = CProjMenuPageItem::kFrameWidth;
constexpr int kMenuH = CProjMenuPageItem::kFrameHeight;

bool IsEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

}  // namespace

// --- CMenuRenderer -----------------------------------------------------

CMenuRenderer::CMenuRenderer(double frameRate) : m_frameRate(frameRate) {}

CMenuRenderer::~CMenuRenderer() {
    Reset(TRUE);
}

// With FALSE only the clip goes; frame, row order, aspect and fit stay, so that Build can open
// another file for the same layout.
void CMenuRenderer::Reset(BOOL all) {
    m_clip.reset();
    if (all) {
        m_frame = RECT{0, 0, 0, 0};
        m_pixelAspect = 1.0;
        m_bottomUp = 1;
        m_fitMode = 2;
        m_fitRef = 0;
    }
}

BOOL CMenuRenderer::Rebuild() {
    Reset(FALSE);
    return Build();
}

// The geometry is stored before anything else because Build reads it. An existing clip is resized
// without reopening its file; without one, each call tries to build again.
BOOL CMenuRenderer::Layout(const RECT* frame, int bottomUp, double pixelAspect) {
    m_frame = frame ? *frame : RECT{0, 0, 0, 0};
    m_bottomUp = bottomUp;
    m_pixelAspect = pixelAspect;
    if (!m_clip)
        return Build();
    const int size[2] = {int(m_frame.right - m_frame.left), int(m_frame.bottom - m_frame.top)};
    if (!m_clip->SetOutput(size, m_bottomUp, m_pixelAspect))
        return FALSE;
    return m_clip->SetFit(m_fitMode, m_fitRef);
}

// Remembered even without a clip. A later Build keeps fitRef but replaces the mode by the one its
// content asks for.
BOOL CMenuRenderer::SetFit(int mode, int fitRef) {
    m_fitMode = mode;
    m_fitRef = fitRef;
    return m_clip ? m_clip->SetFit(mode, fitRef) : TRUE;
}

// An empty frame or no file counts as success and leaves m_clip null, so TRUE does not mean there
// is a picture. FALSE means that a step of setting up the clip failed.
BOOL CMenuRenderer::Build() {
    if (IsEmpty(m_frame))
        return TRUE;
    std::string path, frameFile, maskFile;
    int size[2] = {0, 0};
    double start = 0, length = 0;
    int fit = 0, rotation = 0, shadow = 0;
    if (!GetContent(&path, size, &start, &length, &fit, &rotation, &frameFile, &maskFile,
                    &shadow) ||
        path.empty())
        return TRUE;
    // Values outside 1 to 3 are treated as no rotation.
    if (rotation < 1 || rotation > 3)
        rotation = 0;
    // Content fit 0 becomes clip mode 1, 1 becomes 3, and any other value becomes 2.
    m_fitMode = fit == 0 ? 1 : fit == 1 ? 3 : 2;

    m_clip = std::make_unique<CClipMedia>(m_frameRate);
    const int out[2] = {int(m_frame.right - m_frame.left), int(m_frame.bottom - m_frame.top)};
    // The size limit is passed only if both sides are at least 1. A button so narrow that its
    // width rounds down to 0 is opened without a limit.
    const bool limited = size[0] >= 1 && size[1] >= 1;
    // The steps stop at the first failure. After them, content of two or more frames gets its
    // range: start 5 and length 10 play from 5 to 15.
    bool ok = m_clip->SetOutput(out, m_bottomUp, m_pixelAspect) &&
              m_clip->Open(path.c_str(), limited ? size : nullptr) &&
              m_clip->SetFit(m_fitMode, m_fitRef) && m_clip->SetOrientation(rotation) &&
              m_clip->SetOverlayFiles(frameFile.empty() ? nullptr : frameFile.c_str(),
                                      maskFile.empty() ? nullptr : maskFile.c_str()) &&
              m_clip->SetShadow(shadow);
    // The used part of a video plays over and over.
    if (ok && m_clip->GetFrameCount(TRUE) >= 2)
        ok = m_clip->SetVideoRange(start, start + length, 0.0, -1.0, 1, 0);
    // A clip that is only partly set up is dropped, so a non-null m_clip has passed every step.
    if (!ok) {
        Reset(FALSE);
        return FALSE;
    }
    return TRUE;
}

// --- CMenuBkgndRenderer --------------------------------------------------

CMenuBkgndRenderer::CMenuBkgndRenderer(double frameRate) : CMenuRenderer(frameRate) {}

// The page is kept, not copied, and GetContent reads it again whenever a clip is built, also from
// a later Layout.
BOOL CMenuBkgndRenderer::SetSource(CProjMenuPage* page) {
    m_page = page;
    return Rebuild();
}

// Without a clip this reports failure, so a caller that accepts a page without a picture checks
// GetClip first, as CMenuFrameSrc does.
BOOL CMenuBkgndRenderer::Draw(ImageView* target, int frame) {
    return m_clip ? m_clip->Draw(frame, target) : FALSE;
}

BOOL CMenuBkgndRenderer::GetContent(std::string* path, int size[2], double* start, double* length,
                                    int* fit, int* rotation, std::string* frameFile,
                                    std::string* maskFile, int* shadow) {
    // The background is decoded no larger than the frame. Its fit of 1 becomes clip mode 3 in
    // Build.
    size[0] = int(m_frame.right - m_frame.left);
    size[1] = int(m_frame.bottom - m_frame.top);
    *fit = 1;
    *rotation = 0;
    frameFile->clear();
    maskFile->clear();
    *shadow = 0;
    if (!m_page) {
        path->clear();
        *start = *length = 0;
        return FALSE;
    }
    *path = m_page->GetBackgroundFile();
    m_page->GetBackgroundRange(start, length);
    return !path->empty();
}

// --- CMenuItemRenderer ---------------------------------------------------

CMenuItemRenderer::CMenuItemRenderer(double frameRate, const char* text)
    : CMenuRenderer(frameRate) {
    // This style is what shows when there is no item or the button has no album; otherwise
    // GetCaptionStyle replaces its text, face, size, colours and flags.
    m_defaultStyle.SetText(text);
    m_defaultStyle.SetFace("Arial");
    m_defaultStyle.SetSize(20);
    m_defaultStyle.SetFlags(CStyledString::SS_CENTER | CStyledString::SS_MIDDLE);
    m_defaultStyle.SetTextColor(0x808080);
    m_defaultStyle.SetOutlineWidth(0);
}

CMenuItemRenderer::~CMenuItemRenderer() = default;

// Rebuild has to come first: through GetContent it may set m_noAlbum, which the caption's style
// depends on. The flag is cleared beforehand because GetContent is not reached with an empty frame
// and leaves the flag alone for other kinds of item.
BOOL CMenuItemRenderer::SetItem(CProjMenuPageItem* item) {
    m_item = item;
    m_noAlbum = 0;
    return Rebuild() && RebuildCaption();
}

BOOL CMenuItemRenderer::Layout(const RECT* frame, int bottomUp, double pixelAspect) {
    const BOOL ok = CMenuRenderer::Layout(frame, bottomUp, pixelAspect);
    // The caption takes frame size, row order and aspect when it is constructed, so a new layout
    // needs a new one.
    DeleteCaption();
    CreateCaption();
    if (!ok)
        return FALSE;
    PlaceAll();
    return TRUE;
}

BOOL CMenuItemRenderer::SetFit(int mode, int fitRef) {
    // Compared before the base call, which overwrites both fields.
    const bool changed = mode != m_fitMode || fitRef != m_fitRef;
    if (!CMenuRenderer::SetFit(mode, fitRef))
        return FALSE;
    // The placement's box depends on the fit; keep it in step.
    if (changed && m_clip && m_item)
        PlaceAll();
    return TRUE;
}

// The picture is drawn first and the caption over it. Either may be missing, but an item with
// neither fails.
BOOL CMenuItemRenderer::Draw(ImageView* target, int frame) {
    if (!m_clip && !m_caption)
        return FALSE;
    if (m_clip && !m_clip->Draw(frame, target))
        return FALSE;
    return m_caption ? m_caption->Render(frame, target) : TRUE;
}

BOOL CMenuItemRenderer::RebuildCaption() {
    DeleteCaption();
    if (!m_item)
        return TRUE;
    CreateCaption();
    return PlaceAll();
}

void CMenuItemRenderer::CreateCaption() {
    if (IsEmpty(m_frame) || !m_item)
        return;
    const int size[2] = {int(m_frame.right - m_frame.left), int(m_frame.bottom - m_frame.top)};
    m_caption = std::make_unique<CTxtRender>(size, m_bottomUp, m_pixelAspect, 0.0, 0.0, 600);
    // The largest int as end frame keeps the caption going on a page of any length.
    m_caption->SetEndFrame(0x7FFFFFFF);
}

void CMenuItemRenderer::DeleteCaption() {
    m_caption.reset();
}

// Needed after every new clip or caption, since the caption gets its text here as well as its
// position. Having nothing to place is success.
BOOL CMenuItemRenderer::PlaceAll() {
    if (!m_item || (!m_clip && !m_caption))
        return TRUE;
    RECT r;
    m_item->GetRect(&r, 0, 0);
    if (m_clip)
        PlaceClip(r);
    if (m_caption)
        PlaceCaption(r);
    return TRUE;
}

BOOL CMenuItemRenderer::PosterHasFile() const {
    return m_item && !m_item->GetPoster().GetFilePath().empty();
}

BOOL CMenuItemRenderer::GetContent(std::string* path, int size[2], double* start, double* length,
                                   int* fit, int* rotation, std::string* frameFile,
                                   std::string* maskFile, int* shadow) {
    const int width = int(m_frame.right - m_frame.left);
    const int height = int(m_frame.bottom - m_frame.top);
    size[0] = width;
    size[1] = height;
    *start = *length = 0;
    if (!m_item || m_item->GetKind() != CProjMenuPageItem::kAlbumButton)
        return FALSE;
    // An album button without an album shows no picture, and the flag makes the caption fall back
    // to the default style.
    if (m_item->GetAlbumIndex() < 0) {
        m_noAlbum = 1;
        return FALSE;
    }
    const CPoster& poster = m_item->GetPoster();
    *path = poster.GetFilePath();
    poster.GetVideoRange(start, length);
    *fit = poster.GetFitMode();
    *rotation = poster.GetRotation();
    *frameFile = poster.GetFrameFile() ? poster.GetFrameFile() : "";
    *maskFile = poster.GetMaskFile() ? poster.GetMaskFile() : "";
    *shadow = poster.GetOwnerFlags();
    if (width > 0 && height > 0) {
        // Decoded no larger than the button is shown.
        RECT r;
        m_item->GetRect(&r, 0, 0);
        // Converts menu units to output pixels, multiplying before dividing so the fraction is not
        // lost early. A button half the menu's width in a 720 pixel wide frame gives 360.
        const int e = int((r.right - r.left) * width / kMenuW);
        const int f = int((r.bottom - r.top) * height / kMenuH);
        if (*fit == 0) {
            size[0] = e;
            size[1] = f;
        } else {
            // Any other fit gets a square limit with the longer side: 200 by 150 becomes 200 by
            // 200.
            size[0] = size[1] = e > f ? e : f;
        }
    }
    // Undoes the flag of an earlier pass in which the item had no album.
    m_noAlbum = 0;
    return TRUE;
}

// The position is the distance of the button's centre from the menu's centre in fractions of the
// menu, with y upwards: a centre a quarter of the height above the middle gives 0.25. The scale is
// the button's share of the menu, so half the width gives 0.5.
void CMenuItemRenderer::PlaceClip(const RECT& r) {
    const double position[2] = {double((r.left + r.right) / 2 - kMenuW / 2) / kMenuW,
                                double(kMenuH / 2 - (r.top + r.bottom) / 2) / kMenuH};
    const double scale[2] = {double(r.right - r.left) / kMenuW, double(r.bottom - r.top) / kMenuH};
    m_clip->SetPlacement(position, scale, 0.0, 1.0);
}

// Starts from the default style, so whatever is not overwritten below keeps its default. The text
// comes from the item, the look from the label of its poster.
void CMenuItemRenderer::GetCaptionStyle(CStyledString* out) const {
    *out = m_defaultStyle;
    if (!m_item || m_noAlbum)
        return;
    out->SetText(m_item->GetLabelText());
    const CPoster& poster = m_item->GetPoster();
    const CStyledString& label = poster.GetLabel();
    int flags = label.GetFlags();
    out->SetFace(label.GetFace());
    out->SetSize(label.GetSize());
    out->SetTextColor(label.GetTextColor());
    COLORREF outline = 0;
    int outlineWidth = 0;
    label.GetOutline(&outline, &outlineWidth);
    out->SetOutlineWidth(outlineWidth);
    out->SetOutlineColor(outline);
    if (PosterHasFile()) {
        // The caption sits beside the picture on the label's side.
        static const struct {
            // In each row clear and set together cover exactly the bits 0x3F0, so the side
            // replaces all of those and leaves the others alone. For side 0, flags 0x201 become
            // 0x001 and then 0x141.
            int clear, set;
        } sides[4] = {{0x2B0, 0x140}, {0x2E0, 0x110}, {0x1D0, 0x220}, {0x350, 0xA0}};
        const int pos = poster.GetLabelPos();
        // A position outside the table leaves the label's own flags as they are.
        if (pos >= 0 && pos < 4)
            flags = (flags & ~sides[pos].clear) | sides[pos].set;
    }
    out->SetFlags(flags);
}

// Moves the caption to the button's centre or, if the poster has a file, to the middle of one
// edge. With cx 100 and a width of 80, halfW is 40, so position 0 gives x 60 and position 1 gives
// 140; 2 and 3 take the top and bottom edges.
void CMenuItemRenderer::PlaceCaption(const RECT& r) {
    const int cx = int((r.left + r.right) / 2 - kMenuW / 2);
    const int cy = int((r.top + r.bottom) / 2 - kMenuH / 2);
    const int halfW = int((r.right - r.left + 1) / 2);
    const int halfH = int((r.bottom - r.top + 1) / 2);
    int x = cx, y = cy;
    if (PosterHasFile()) {
        switch (m_item->GetPoster().GetLabelPos()) {
            case 0:
                x = cx - halfW;
                break;
            case 1:
                x = cx + halfW;
                break;
            case 2:
                y = cy - halfH;
                break;
            case 3:
                y = cy + halfH;
                break;
            default:
                break;
        }
    }
    CStyledString style;
    GetCaptionStyle(&style);
    m_caption->SetText(style);
    // Menu y grows downwards while the offset counts upwards, as in PlaceClip, hence the minus
    // sign.
    m_caption->Move(double(x) / kMenuW, -double(y) / kMenuH);
}
