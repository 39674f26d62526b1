// The slide preview's edit facade: each edit goes to its layer and the frame
// is composed at once. Edits that rebuild clips or captions run with the
// audio clock held; those that only move the selected clip's geometry run
// while it plays.
#include <string>

#include "core/model/Slide.h"
#include "core/render/AlbumTextBuilder.h"
#include "core/render/RenderModelBuilder.h"
#include "editors/CtrlSlidePreview.h"
#include "media/audio/AudioPlay.h"

// Runs the edit between a stop and a restart of the audio clock. The Hold lives until return, so
// Compose also runs with the clock stopped, and the destructor restarts it only if m_playing is
// set. The frame is composed even when the edit fails, so whatever part of it took effect is
// shown, and the edit's own result is returned.
template <class F>
BOOL CCtrlSlidePreview::Held(F edit) {
    Hold hold(*this);
    const BOOL ok = edit();
    Compose();
    return ok;
}

// Same as Held but without a Hold, so clock ticks can arrive during the edit. Use it only for
// layer calls that can bear that.
template <class F>
BOOL CCtrlSlidePreview::Live(F edit) {
    const BOOL ok = edit();
    Compose();
    return ok;
}

BOOL CCtrlSlidePreview::AddItems(CAlbumItem* const* items, int count) {
    return Held([&] {
        // A null array with a positive count fails, while a count of zero or less succeeds and
        // still applies the key frames. One failed item does not end the loop: the others are
        // still added, but the result is FALSE and ApplyKeyFrames is skipped.
        BOOL all = items != nullptr || count <= 0;
        for (int i = 0; i < count && items; ++i) {
            // A new clip goes after the selected one: the last, for the end.
            m_pictures->SelectClip(-1);
            if (m_pictures->AddItemClip(items[i], nullptr, FALSE, -1.0, -1.0) == -1)
                all = FALSE;
        }
        return all && m_pictures->ApplyKeyFrames();
    });
}

BOOL CCtrlSlidePreview::RemoveItems(const int* indexes, int count) {
    return Held([&] {
        BOOL all = indexes != nullptr || count <= 0;
        // Indexes are used in the order given and are not adjusted after a removal. If SelectClip
        // refuses an index, the short circuit skips RemoveClip, which would otherwise act on
        // whichever clip was selected before.
        for (int i = 0; i < count && indexes; ++i)
            if (!m_pictures->SelectClip(indexes[i]) || !m_pictures->RemoveClip(FALSE))
                all = FALSE;
        return all && m_pictures->ApplyKeyFrames();
    });
}

BOOL CCtrlSlidePreview::SetDuration(double seconds) {
    return Held([&] {
        // Adding 0.5 before the cast rounds to the nearest frame: at 20 frames a second, 2.53 s
        // gives 50.6 and so 51 frames. The clock gets the count and the picture layer the seconds,
        // so both have to be set together to end at the same point.
        m_frameCount = int(m_audioClock.GetFrameRate() * seconds + 0.5);
        m_audioClock.SetFrameCount(m_frameCount);
        m_pictures->SetDuration(seconds);
        return TRUE;
    });
}

BOOL CCtrlSlidePreview::SetBackground(const char* path, int kind) {
    return Held([&] { return m_pictures->SetBackgroundPicture(path, kind, nullptr); });
}

BOOL CCtrlSlidePreview::SetBackgroundColor(COLORREF colour) {
    return Held([&] {
        m_pictures->SetBackgroundColor(colour);
        return TRUE;
    });
}

BOOL CCtrlSlidePreview::SetEditMode(int mode) {
    return Held([&] { return m_pictures->SetEditMode(mode); });
}

BOOL CCtrlSlidePreview::ReplaceItem(CAlbumItem* item) {
    return Held([&] { return m_pictures->ReplaceItemClip(item, nullptr); });
}

BOOL CCtrlSlidePreview::SetItemCrop(double cx, double cy, double w, double h) {
    return Live([&] { return m_pictures->SetClipCrop(cx, cy, w, h); });
}

BOOL CCtrlSlidePreview::SetItemOrientation(int rotation, BOOL flipH, BOOL flipV) {
    return Live([&] { return m_pictures->SetClipOrientation(rotation, flipH, flipV); });
}

BOOL CCtrlSlidePreview::SetItemMode(int mode) {
    return Live([&] { return m_pictures->SetClipFit(mode); });
}

BOOL CCtrlSlidePreview::SetShadow(BOOL on) {
    return Held([&] { return m_pictures->SetShadowAll(on); });
}

BOOL CCtrlSlidePreview::SetFrameMask(const char* frame, const char* mask) {
    return Held([&] { return m_pictures->SetClipOverlayFiles(frame, mask); });
}

BOOL CCtrlSlidePreview::SetKeyFrame(int index, const KeyFrame& record) {
    return Live([&] { return m_pictures->ReplaceKey(index, record); });
}

BOOL CCtrlSlidePreview::InsertKeyFrame(int index, const KeyFrame& record) {
    return Live([&] { return m_pictures->InsertKey(index, record); });
}

BOOL CCtrlSlidePreview::DeleteKeyFrame(int index) {
    return Live([&] { return m_pictures->RemoveKey(index); });
}

BOOL CCtrlSlidePreview::SetImageAdjust(BOOL autoLevels, double contrast, double brightness) {
    // The layer takes brightness before contrast, the reverse of this method's own order.
    return Held([&] { return m_pictures->SetClipAdjust(autoLevels, brightness, contrast); });
}

BOOL CCtrlSlidePreview::SetVideoTrim(double start, double length, double seek, double fourth, int a,
                                     int b) {
    return Held([&] {
        // The layer takes the range by its end; a negative length runs to the
        // end of the clip.
        const double end = length < 0 ? -1.0 : start + length;
        const BOOL ok = m_pictures->SetClipVideoRange(start, end, seek, fourth, a, b);
        // The clip's sound ends with its range, as the album plays it.
        m_crop.SetRange(start, length > 0 ? length : 0);
        // The player moves to the same time the layer was given, so sound and picture go on from
        // one point. This and the crop happen even if the layer refused the range; only the
        // layer's answer is returned.
        m_player->SeekTime(seek);
        return ok;
    });
}

// AddItems and RemoveItems call the layer's ApplyKeyFrames themselves. The set, insert and delete
// calls for single keys do not, so this is the separate step for them.
BOOL CCtrlSlidePreview::ApplyKeyFrames() {
    return Held([&] { return m_pictures->ApplyKeyFrames(); });
}

BOOL CCtrlSlidePreview::AddCaption(const CStyledString& text, double x, double y, double start,
                                   double duration, double inOut, const char* effect) {
    return Held([&] {
        // Macros are expanded in a copy, so the caller's text keeps them. With no slide set, the
        // text goes in unexpanded.
        CStyledString expanded = text;
        if (m_slide)
            m_slide->ExpandCaptionMacros(expanded);
        // A std::string must not be built from a null pointer, so a null effect is passed as an
        // empty string.
        return m_captions->AddCaption(expanded, x, y, start, duration, inOut,
                                      effect ? std::string(effect) : std::string());
    });
}

BOOL CCtrlSlidePreview::ReorderCaptions(const int* order, int count) {
    return Held([&] { return m_captions->ReorderCaptions(order, count); });
}

BOOL CCtrlSlidePreview::SelectCaption(int index) {
    return Live([&] { return m_captions->SelectCaption(index); });
}

BOOL CCtrlSlidePreview::SetCaptionText(const CStyledString& text) {
    return Held([&] {
        // The same expansion as in AddCaption, so a caption reads alike whether it was added or
        // edited.
        CStyledString expanded = text;
        if (m_slide)
            m_slide->ExpandCaptionMacros(expanded);
        return m_captions->SetCaptionText(expanded);
    });
}

BOOL CCtrlSlidePreview::SetCaptionPos(double x, double y) {
    return Held([&] { return m_captions->SetCaptionPos(x, y); });
}

BOOL CCtrlSlidePreview::SetCaptionTiming(double start, double duration) {
    return Held([&] { return m_captions->SetCaptionTiming(start, duration); });
}

BOOL CCtrlSlidePreview::SetCaptionEffect(const char* effect, double inOut) {
    return Held([&] {
        // The layer's SetCaptionEffect is called in either case and its outcome is not looked at.
        // Success means that a caption was selected beforehand, so the selection is read first.
        const BOOL selected = m_captions->GetSelectedCaption() >= 0;
        m_captions->SetCaptionEffect(effect ? std::string(effect) : std::string(), inOut);
        return selected;
    });
}

BOOL CCtrlSlidePreview::SetEditCaption(int on) {
    return Held([&] {
        m_captions->SetCaptionSelected(on != 0);
        return TRUE;
    });
}

BOOL CCtrlSlidePreview::RemoveCaption() {
    return Held([&] { return m_captions->RemoveCaption(); });
}

BOOL CCtrlSlidePreview::SetSubtitle(int on) {
    return Held([&] {
        m_captions->SetSubtitle(on != 0);
        return TRUE;
    });
}

BOOL CCtrlSlidePreview::SetSubtitleText(const CStyledString& text) {
    return Held([&] { return m_captions->SetSubtitleText(text); });
}
