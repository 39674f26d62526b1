#pragma once

// The multi-picture effects: the common operations, the picture list, the
// two family bases (key-frame effects that only describe their motion, and
// effects that place and compose their pictures on every frame), and the
// layouts they share.

#include <cstdint>
#include <list>

#include "Effects/EffectCommon.h"

// ---- the library's random generator ----

namespace mosaro {

// The runtime's generator of this library's thread. A thread that draws
// before seeding is seeded with the time first, as the library seeds every
// thread it meets.
void Srand(std::uint32_t seed);
int Rand();
// Seeds the calling thread with the current time.
void SeedWithTime();

// The library's English texts by number; null for a number it lacks.
const char* Text(int number);

// A placement in the units of the key-frame record.
struct Place {
    double scale = 1, x = 0, y = 0, rotation = 0;
};

// Picture j of n in a grid of ceil(sqrt(n)) columns, rows from the top.
Place GridPlace(int j, int n);
// Card a of n, pivoting below the frame; spread in half turns.
Place FanPlace(int a, int n, double spread, double scale);
// A card at angle t of a fan: its rotation, x and y.
Place FanAngle(double t, double scale);
// Three draws: a scale in [smin, smax] and a place fully inside the frame.
Place RandomPlace(double smin, double smax);

}  // namespace mosaro

// What every multi-picture effect of the library shares.
class CPictureEffect : public TEffectCommon<IMosaroiDLL> {
public:
    CPictureEffect(const char* name, int displayName, int minPictures, int maxPictures);

    int GetKind() override { return 1; }
    const EffectBitmap* GetBitmap() override { return nullptr; }
    int Reset() override;

    void GetPictureRange(int* min, int* max) override;
    int GetPreferredPictureCount() override;
    int GetPictureCount() override { return static_cast<int>(m_pictures.size()); }
    int ReservedQuery() override { return -1; }
    int InsertPicture(int after, IMosaroiSrc* source) override;
    BOOL ReplacePicture(int index, IMosaroiSrc* source) override;
    BOOL RemovePicture(int index) override;
    void Release() override { delete this; }

protected:
    ~CPictureEffect() override = default;

    // The host's sources in its order; the sources stay the host's.
    std::list<IMosaroiSrc*> m_pictures;

private:
    int m_minPictures;
    int m_maxPictures;
};

// Base of the key-frame effects: nothing drawn; one key-frame setting per
// picture, made by the effect's generator and kept for the picture count
// it was made for.
class CEffKf : public CPictureEffect {
public:
    CEffKf(const char* name, int displayName) : CPictureEffect(name, displayName, 1, -1) {}

    CEffectSetting* GetSettings(int* count) override;
    int Render(int, void*, int) override { return 0; }
    CEffectSetting* GetKeyFrameSettings(int pictures, int* count) override;

    // The records of picture (of count pictures) as a new array that the
    // caller frees with delete[]; null with *keyCount 0 for none.
    virtual KeyFrame* MakeKeyFrames(int picture, int count, int* keyCount) = 0;

protected:
    ~CEffKf() override;

private:
    CEffectSetting* m_cache = nullptr;
    int m_cacheCount = 0;
};

// Base of the effects that place and compose their pictures themselves.
class CMosaroiDLL : public CPictureEffect {
public:
    using CPictureEffect::CPictureEffect;

    CEffectSetting* GetSettings(int* count) override;
    CEffectSetting* GetKeyFrameSettings(int, int* count) override { return GetSettings(count); }
    // Nothing is drawn without pictures, frames or a destination.
    int Render(int frame, void* dst, int dstStride) override;

protected:
    ~CMosaroiDLL() override = default;

    // The frame's work, with at least one picture and one frame.
    virtual void Draw(int frame, BYTE* dst, int dstStride) = 0;

    // Lays the source's placed picture over the destination.
    void Compose(IMosaroiSrc* source, int frame, BYTE* dst, int dstStride) const;
    // Every picture in its grid cell with that rotation and opacity;
    // composed right after placing (except skip) when dst is given.
    void PlaceGrid(double rotation, double opacity, BYTE* dst, int dstStride, int frame,
                   IMosaroiSrc* skip) const;
    // Every picture at a random place: four draws each, opacity 1; composed
    // when dst is given.
    void PlaceRandom(double smin, double smax, double rmin, double rmax, BYTE* dst, int dstStride,
                     int frame) const;

    // The effect's parameter record (the effects with one), filled by the
    // factory.
    CEffectSetting m_setting;
    bool m_hasSetting = false;
};

// The effects of the table by index, or null (also when memory runs out).
IEffect* MakeKeyFrameEffect(int index);  // 0 .. 16
IEffect* MakeComposeEffect(int index);   // 17 .. 21
