/*
 * Loads one slide into one of two layers and passes later edits on to them. LoadSlide empties both
 * layers, asks GetMultiEffect whether an effect composes the pictures itself, makes the
 * multi-picture or the pan-and-zoom layer active accordingly, then sets duration and background,
 * adds the clips and feeds the key frames. Clips are added in item order, so clip i belongs to
 * item i, and ApplyKeyFrames relies on that. Much of the work acts on the layer's selected clip,
 * so the order of adding, selecting and setting matters.
 */
#include "core/render/RenderModelBuilder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/model/AssetLoader.h"
#include "core/model/Image.h"
#include "core/model/Slide.h"
#include "core/render/AsyncSlideLoader.h"
#include "core/render/EffectMgr.h"
#include "services/AppContext.h"
#include "services/Settings.h"

namespace {

// Used for a kind 2 item that is no CImageSamp or whose picture number is negative; number 0 is a
// valid one.
constexpr int kDefaultSampleBitmap = 194;

// Largest and smallest scale of a run of key frames; -1 for both without any.
void ScaleRange(const KeyFrame* records, int count, double* maxScale, double* minScale) {
    *maxScale = *minScale = -1.0;
    // Null records skip the loop, so the caller gets -1 for both ends just as with a count of 0.
    for (int i = 0; records && i < count; ++i) {
        const double s = records[i].scale;
        *maxScale = i == 0 ? s : std::max(*maxScale, s);
        *minScale = i == 0 ? s : std::min(*minScale, s);
    }
}

// The item holds its key frames by pointer while ScaleRange walks a plain array, so they are
// copied into one first.
void ItemScaleRange(const CAlbumItem* item, double* maxScale, double* minScale) {
    std::vector<KeyFrame> records;
    for (const auto& k : item->GetKeyFrames())
        records.push_back(*k);
    ScaleRange(records.data(), int(records.size()), maxScale, minScale);
}

// The defaults stand for an uncropped picture: centre at 0, 0 and full width and height.
struct Crop {
    double cx = 0, cy = 0, w = 1, h = 1;
};

Crop CropOf(const CAlbumItem* item) {
    Crop c;
    item->GetCropRect(&c.cx, &c.cy, &c.w, &c.h);
    return c;
}

int OrientationOf(const CAlbumItem* item) {
    return CRenderModelBuilder::OrientationCode(item->GetRotation(), item->GetFlip(TRUE),
                                                item->GetFlip(FALSE));
}

// The asset's bytes, owned here; empty when the loader has none.
struct Asset {
    void* data = nullptr;
    int size = 0;
    // Any result other than 1 counts as no asset. The pointer is then cleared, so the destructor
    // frees nothing and the callers fall back to opening the path themselves.
    Asset(IAssetLoader* loader, const char* name) {
        if (!loader || loader->LoadAsset(name, &data, &size) != 1)
            data = nullptr;
    }
    // The bytes are released with delete[] as BYTE, so a loader has to allocate them with new
    // BYTE[].
    ~Asset() { delete[] static_cast<BYTE*>(data); }
    // A copy would free the same bytes a second time.
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;
};

}  // namespace

// m_active can only be set in the body, once the pan-and-zoom layer exists. The loader is made
// last because it is given this builder, whose layers must be ready by then.
CRenderModelBuilder::CRenderModelBuilder(FrameSet* frames, double pixelAspect, CTimerBase* clock)
    : m_multi(std::make_unique<CSlideClipsAdj>(frames, pixelAspect, clock)),
      m_pz(std::make_unique<CSlideClipsPZ>(frames, pixelAspect, clock)) {
    m_active = m_pz.get();
    m_loader = std::make_unique<CAsyncSlideLoader>(this, frames);
}

// The loader goes first, because its worker drives this builder and its layers. Reset(FALSE) then
// takes the effect out of the multi-picture layer and deletes the clone while that layer still
// exists.
CRenderModelBuilder::~CRenderModelBuilder() {
    m_loader.reset();
    Reset(FALSE);
    m_multi.reset();
    m_pz.reset();
}

// A vertical flip equals a horizontal flip plus a half turn, so it adds 2 quarter turns, and two
// flips cancel to a pure rotation. Rotation 1 with a vertical flip gives 3 + 16 = 19; rotation 3
// with both flips gives 5 mod 4 = 1 and no flip. The second + 4 and % 4 bring negative rotations
// into range: -1 becomes 3.
int CRenderModelBuilder::OrientationCode(int rotation, BOOL horizontal, BOOL vertical) {
    const int h = horizontal ? 1 : 0, v = vertical ? 1 : 0;
    return ((rotation + 2 * v) % 4 + 4) % 4 + 16 * (h ^ v);
}

int CRenderModelBuilder::FitModeOf(int fitSetting) {
    return fitSetting == 1 ? 3 : 1;
}

// The clone may be held without being in the layer, as when the effect works by key frames, hence
// the comparison before the layer's effect is taken away.
void CRenderModelBuilder::ReleaseEffect() {
    if (!m_effect)
        return;
    // The layer lets go of the object before it ends.
    if (m_multi->GetEffect() == m_effect->AsMulti())
        m_multi->SetEffect(nullptr);
    // Clearing the origin along with the clone makes the next GetMultiEffect clone again, even for
    // the same effect.
    m_effect->DeleteClone();
    m_effect = nullptr;
    m_effectOrigin = nullptr;
}

// The layers are cleared before the effect is released, because the multi-picture layer still
// calls its effect while clearing. Afterwards the pan-and-zoom layer is active, which LoadSlide
// counts on when it finds no composing effect.
void CRenderModelBuilder::Reset(BOOL wait) {
    if (wait && m_loader)
        m_loader->WaitAll();
    m_pz->Clear();
    m_multi->Clear();
    ReleaseEffect();
    m_active = m_pz.get();
    m_slide = nullptr;
    m_itemList = FALSE;
}

// There are three outcomes: an object, for an effect that composes; null with settings, for one
// that works by key frames; null without settings, for no usable effect. The caller owns none of
// it. Key-frame settings point into m_keyRecords and go stale at the next call that refills it.
IMosaroi* CRenderModelBuilder::GetMultiEffect(CSlide* slide, CEffectSetting** settings,
                                              int* count) {
    *settings = nullptr;
    *count = 0;
    if (!slide || slide->GetMultiEffect().empty())
        return nullptr;
    CEffectMgr* mgr = GetAppContext()->GetEffectMgr();
    CEffect* found = mgr ? mgr->FindEffect(1, slide->GetMultiEffect(), TRUE) : nullptr;
    if (!found)
        return nullptr;
    // The clone is kept while the slide's effect stays the same, so the repeated call from
    // ApplyKeyFrames returns the very object the layer is drawing with.
    if (found != m_effectOrigin) {
        ReleaseEffect();
        m_effect = found->Clone();
        if (!m_effect)
            return nullptr;
        m_effectOrigin = found;
    }
    IMosaroi* object = m_effect->AsMulti();
    int n = 0;
    CEffectSetting* records = m_effect->GetKeyFrameSettings(slide->GetItemCount(-1), &n);
    if (records && n > 0) {
        if (records[0].m_nType == CEffectSetting::kKeyFrames) {
            // Its animation becomes key frames of the pan-and-zoom layer. They
            // come from the shared effect, whose cache keeps random layouts, so
            // the preview, the disc and every reload show the same one.
            m_keyRecords = found->CopyKeyFrameSettings(slide->GetItemCount(-1));
            if (m_keyRecords.empty())
                return nullptr;
            *settings = m_keyRecords.data();
            *count = int(m_keyRecords.size());
            return nullptr;
        }
        // Always the slide's own list: the user's stored effect settings
        // have no lock and are not to be read here, on a loader's worker.
        m_effect->ApplySettings(&slide->GetMultiEffectSettings());
        *settings = m_effect->GetSettings(count);
    }
    return object;
}

// The first clip that fails ends the loading and skips the key frames. Clips added before it stay
// in the layer, and clip 0 is selected either way.
BOOL CRenderModelBuilder::LoadSlide(CSlide* slide, IAssetLoader* loader, BOOL itemList,
                                    BOOL fitScale, BOOL waitLoader) {
    Reset(waitLoader);
    if (!slide) {
        m_active->SelectClip(0);
        return TRUE;
    }
    m_slide = slide;
    m_itemList = itemList;
    CEffectSetting* keySettings = nullptr;
    int keyCount = 0;
    IMosaroi* effect = nullptr;
    if (itemList) {
        effect = GetMultiEffect(slide, &keySettings, &keyCount);
        // For a composing effect the settings are already applied to the object. They are dropped
        // here so that, from now on, non-null keySettings means an effect that works by key
        // frames. The layer is switched and given its effect before any clip is added, so that
        // each clip is handed to the effect as it comes in.
        if (effect) {
            keySettings = nullptr;
            keyCount = 0;
            m_active = m_multi.get();
            m_multi->SetEffect(effect);
        }
    }
    m_active->SetDuration(slide->GetDuration());
    const int kind = slide->GetBackgroundKind();
    if (kind == 1 || kind == 2)
        SetBackgroundPicture(slide->GetBackgroundPicture().c_str(), kind, loader);
    else
        SetBackgroundColor(slide->GetBackgroundColor());

    BOOL ok = TRUE;
    double maxScale = -1.0, minScale = -1.0;
    if (itemList) {
        const int n = slide->GetItemCount(-1);
        for (int i = 0; i < n && ok; ++i) {
            CAlbumItem* item = slide->GetItem(i);
            // An effect's motion takes precedence over the item's own key frames. A composing
            // effect counts as scale 1.0. A key-frame effect uses its record for picture i; with 3
            // records the item at index 3 gets -1, an unknown range.
            if (fitScale) {
                if (effect)
                    maxScale = minScale = 1.0;
                else if (keySettings)
                    ScaleRange(i < keyCount ? keySettings[i].GetKeyFrames() : nullptr,
                               i < keyCount ? keySettings[i].m_nCount : 0, &maxScale, &minScale);
                else
                    ItemScaleRange(item, &maxScale, &minScale);
            } else {
                // Without fitScale no key frames are examined. The -1 for a plain slide passes
                // through LoadScale unchanged.
                maxScale = minScale = effect || keySettings ? 1.0 : -1.0;
            }
            // Keys are not applied per clip: ApplyKeyFrames selects a clip for every item, and
            // they do not all exist yet. It would also refill m_keyRecords, which keySettings
            // still points into.
            ok = AddItemClip(item, loader, FALSE, maxScale, minScale) != -1;
        }
    } else if (CAlbumItem* item = slide->GetMainItem()) {
        if (fitScale)
            ItemScaleRange(item, &maxScale, &minScale);
        ok = AddItemClip(item, loader, FALSE, maxScale, minScale) != -1;
    }
    ok = ok && ApplyKeyFrames();
    m_active->SelectClip(0);
    return ok;
}

void CRenderModelBuilder::LoadSlideAsync(CSlide* slide, IAssetLoader* loader, BOOL itemList,
                                         int slideStart) {
    m_loader->Request(slide, loader, itemList, slideStart);
}

BOOL CRenderModelBuilder::Start(int frameOffset) {
    return m_active->Start(frameOffset);
}

// Both layers draw into the same frame set, so both are stopped, whichever is active.
void CRenderModelBuilder::Stop() {
    m_pz->Stop();
    m_multi->Stop();
}

// The point is interpolated between the logarithms of the two scales. For scales 1 to 4 and a
// factor of 0.75 it is exp(0.75 * ln 4), about 2.83. A range of exactly two to one, such as 1 to
// 2, still returns the maximum. The tests for positive values keep -1 out of the logarithms.
double CRenderModelBuilder::LoadScale(double maxScale, double minScale) {
    if (maxScale > 0 && minScale > 0 && minScale != maxScale &&
        std::log(maxScale) - std::log(minScale) > std::log(2.0)) {
        // A zoom range wider than two to one is decoded for a point between
        // its ends, not for its largest scale.
        const double f = GetSettingFloat("AALoadFactor", 0.75f);
        return std::exp(std::log(minScale) + f * (std::log(maxScale) - std::log(minScale)));
    }
    return maxScale;
}

int CRenderModelBuilder::AddItemClip(CAlbumItem* item, IAssetLoader* loader, BOOL applyKeys,
                                     double maxScale, double minScale) {
    if (!item)
        return -1;
    const Crop c = CropOf(item);
    const int orientation = OrientationOf(item);
    const int fit = FitModeOf(item->GetFitMode());
    const char* path = item->GetFilePath().c_str();
    int index = -1;
    switch (item->GetKind()) {
        case 3: {
            double start = 0, length = -1;
            item->GetTrim(&start, &length);
            // A negative length is passed on as end -1, while start 2 with length 3 ends at 5. The
            // small tolerance lets a length that rounding has pushed just below zero count as
            // zero.
            const double end = length < -0.000001 ? -1.0 : start + length;
            index = m_active->AddVideoClip(path, start, end, 0.0, -1.0, 0, 1, c.cx, c.cy, c.w, c.h,
                                           orientation, fit, applyKeys);
            break;
        }
        case 1: {
            const double loadScale = LoadScale(maxScale, minScale);
            // The bytes live only until this case ends, just after the clip is added.
            const Asset asset(loader, path);
            index = asset.data ? m_active->AddPictureClipData(
                                     asset.data, asset.size, item->GetAutoLevel(),
                                     item->GetBrightness(), item->GetContrast(), c.cx, c.cy, c.w,
                                     c.h, orientation, fit, loadScale, applyKeys)
                               : m_active->AddPictureClip(path, item->GetAutoLevel(),
                                                          item->GetBrightness(),
                                                          item->GetContrast(), c.cx, c.cy, c.w, c.h,
                                                          orientation, fit, loadScale, applyKeys);
            break;
        }
        case 2: {
            const auto* sample = dynamic_cast<const CImageSamp*>(item);
            const int id = sample ? sample->GetPictureNumber() : -1;
            index = m_active->AddBitmapClip(id < 0 ? kDefaultSampleBitmap : id, c.cx, c.cy, c.w,
                                            c.h, orientation, fit, applyKeys);
            break;
        }
        default:
            return -1;
    }
    if (index > -1) {
        // The new clip is now the selected one, which is what these calls act on. Any owner flag
        // at all turns the shadow on.
        m_active->SetClipShadow(item->GetOwnerFlags() != 0);
        m_active->SetClipOverlayFiles(item->GetFrameFile(), item->GetMaskFile());
        if (applyKeys)
            ApplyKeyFrames();
    }
    return index;
}

// Replaces the selected clip. Kinds other than 1 and 3 return FALSE before the layer is touched.
// Picture data is passed with load scale -1, as no zoom range is worked out here.
BOOL CRenderModelBuilder::ReplaceItemClip(CAlbumItem* item, IAssetLoader* loader) {
    if (!item)
        return FALSE;
    const Crop c = CropOf(item);
    const int orientation = OrientationOf(item);
    const int fit = FitModeOf(item->GetFitMode());
    const char* path = item->GetFilePath().c_str();
    BOOL ok = FALSE;
    switch (item->GetKind()) {
        case 3:
            ok = m_active->ReplaceWithVideoClip(path, 0, -1, 0, -1, 0, 1, c.cx, c.cy, c.w, c.h,
                                                orientation, fit);
            break;
        case 1: {
            const Asset asset(loader, path);
            ok = asset.data
                     ? m_active->ReplaceWithPictureClipData(
                           asset.data, asset.size, item->GetAutoLevel(), item->GetBrightness(),
                           item->GetContrast(), c.cx, c.cy, c.w, c.h, orientation, fit, -1.0)
                     : m_active->ReplaceWithPictureClip(path, item->GetAutoLevel(),
                                                        item->GetBrightness(), item->GetContrast(),
                                                        c.cx, c.cy, c.w, c.h, orientation, fit);
            break;
        }
        default:
            return FALSE;
    }
    if (ok)
        ApplyKeyFrames();
    return ok;
}

// With reapplyKeys on an item list, the item must already be gone from the slide. Otherwise the
// clips behind the removed one would be paired with the wrong items' keys.
BOOL CRenderModelBuilder::RemoveClip(BOOL reapplyKeys) {
    const BOOL ok = m_active->RemoveSelectedClip(TRUE);
    if (ok && reapplyKeys)
        ApplyKeyFrames();
    return ok;
}

// A composing effect needs no keys, so only the redraw happens then. If the slide's effect cannot
// be found, settings stay null and the items' own key frames are used. The redraw also follows a
// failure.
BOOL CRenderModelBuilder::ApplyKeyFrames() {
    BOOL ok = TRUE;
    if (m_itemList) {
        CEffectSetting* settings = nullptr;
        int count = 0;
        if (!GetMultiEffect(m_slide, &settings, &count)) {
            const int n = m_slide ? m_slide->GetItemCount(-1) : 0;
            // An effect's key-frame settings must match the items one to one, or no clip is
            // changed.
            ok = !settings || count == n;
            // Keys go to the selected clip, so the loop moves the selection. It is put back only
            // on success; after a failure it stays where the loop stopped.
            const int remembered = m_active->GetSelectedIndex();
            for (int i = 0; i < n && ok; ++i) {
                ok = m_active->SelectClip(i);
                if (ok)
                    ok = settings ? SetKeyFrames(settings[i].GetKeyFrames(), settings[i].m_nCount)
                                  : SetItemKeyFrames(m_slide->GetItem(i));
            }
            // -1 would select the last clip.
            if (ok)
                m_active->SelectClip(remembered < 0 ? -2 : remembered);
        }
    } else {
        CAlbumItem* item = m_slide ? m_slide->GetMainItem() : nullptr;
        // A slide without a main item has nothing to feed and counts as success.
        ok = item ? SetItemKeyFrames(item) : TRUE;
    }
    m_active->Redraw();
    return ok;
}

BOOL CRenderModelBuilder::SetItemKeyFrames(const CAlbumItem* item) {
    if (!PZActive() || !item)
        return FALSE;
    std::vector<KeyFrame> records;
    for (const auto& k : item->GetKeyFrames())
        records.push_back(*k);
    return SetKeyFrames(records.data(), int(records.size()));
}

BOOL CRenderModelBuilder::SetKeyFrames(const KeyFrame* records, int count) {
    if (!PZActive())
        return FALSE;
    KeyFrame pair[2];
    if (!records || count < 2) {
        // Nothing laid out (the automatic layout may leave an item, or an
        // effect a picture, without motion): the slide still shows it for
        // its whole length, held where its one key puts it, else centred
        // and fitted.
        if (records && count == 1)
            pair[0] = pair[1] = records[0];
        // The times are overwritten even for a copied record: a single key at 0.4 becomes two
        // equal keys at 0 and 1, which hold the picture still.
        pair[0].time = 0;
        pair[1].time = 1;
        records = pair;
        count = 2;
    }
    // The two keys left by the reset take the first and last records, then the inner ones go in
    // between in order. With 4 records, keys 0 and 1 get records 0 and 3, record 1 is inserted
    // behind key 0 and record 2 behind key 1.
    if (!m_pz->ResetKeys() || !ReplaceKey(0, records[0]) || !ReplaceKey(1, records[count - 1]))
        return FALSE;
    for (int i = 1; i <= count - 2; ++i)
        if (!InsertKey(i - 1, records[i]))
            return FALSE;
    return TRUE;
}

// ---- forwarding ----

void CRenderModelBuilder::SetDuration(double seconds) {
    m_active->SetDuration(seconds);
}

BOOL CRenderModelBuilder::SetBackgroundPicture(const char* path, int mode, IAssetLoader* loader) {
    if (mode != 1 && mode != 2) {
        m_active->SetBackgroundColor(0xFF000000u);
        return TRUE;
    }
    // Mode 1 uses fit 3, the same stretch that FitModeOf gives for setting 1. Any mode but 1 and 2
    // has already ended above as opaque black.
    const int fit = mode == 1 ? 3 : 2;
    const Asset asset(loader, path);
    return asset.data ? m_active->SetBackgroundPictureData(asset.data, asset.size, fit)
                      : m_active->SetBackgroundPicture(path, fit);
}

// COLORREF keeps red in its lowest byte, while the layer takes alpha, red, green, blue from the
// top down. RGB(255, 128, 0), stored as 0x000080FF, becomes 0xFFFF8000.
void CRenderModelBuilder::SetBackgroundColor(COLORREF colour) {
    m_active->SetBackgroundColor(0xFF000000u | DWORD(GetRValue(colour)) << 16 |
                                 DWORD(GetGValue(colour)) << 8 | GetBValue(colour));
}

BOOL CRenderModelBuilder::SelectClip(int index) {
    return m_active->SelectClip(index);
}

// An unknown mode falls back to 0. The call goes to the pan-and-zoom layer even while the other
// one is active.
BOOL CRenderModelBuilder::SetEditMode(int mode) {
    return m_pz->SetEditMode(mode == 1 || mode == 2 ? mode : 0);
}

BOOL CRenderModelBuilder::SetClipCrop(double cx, double cy, double w, double h) {
    return m_active->SetClipCrop(cx, cy, w, h);
}

BOOL CRenderModelBuilder::SetClipOrientation(int rotation, BOOL horizontal, BOOL vertical) {
    return m_active->SetClipOrientation(OrientationCode(rotation, horizontal, vertical));
}

BOOL CRenderModelBuilder::SetClipFit(int fitSetting) {
    return m_active->SetClipFit(FitModeOf(fitSetting));
}

BOOL CRenderModelBuilder::SetShadowAll(BOOL on) {
    return m_active->SetShadowAll(on);
}

BOOL CRenderModelBuilder::SetClipShadow(BOOL on) {
    return m_active->SetClipShadow(on);
}

BOOL CRenderModelBuilder::SetClipOverlayFiles(const char* frameFile, const char* maskFile) {
    return m_active->SetClipOverlayFiles(frameFile, maskFile);
}

BOOL CRenderModelBuilder::SetClipAdjust(int autoLevels, double brightness, double contrast) {
    return m_active->SetClipAdjust(autoLevels, brightness, contrast);
}

BOOL CRenderModelBuilder::SetClipVideoRange(double start, double end, double offset,
                                            double duration, int loop, int extra) {
    return m_active->SetClipVideoRange(start, end, offset, duration, loop, extra);
}

// Unlike SetKeyFrames, the key operations do not test which layer is active.
BOOL CRenderModelBuilder::ReplaceKey(int index, const KeyFrame& record) {
    return m_pz->ReplaceKey(index, UserKeyOf(record));
}

BOOL CRenderModelBuilder::InsertKey(int index, const KeyFrame& record) {
    return m_pz->InsertKey(index, UserKeyOf(record));
}

BOOL CRenderModelBuilder::RemoveKey(int index) {
    return m_pz->RemoveKey(index);
}
