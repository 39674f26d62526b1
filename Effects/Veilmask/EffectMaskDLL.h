#pragma once

// The mask transitions: the new picture replaces the old one pixel by pixel
// in the order of a grey mask's levels, dark first, with a soft band of the
// width the user sets. One effect per built-in mask, then one per picture
// file of the "Masks" folder beside the library.

#include <memory>
#include <string>
#include <vector>

#include "Effects/FramePairEffect.h"
#include "Effects/Veilmask/MaskPicture.h"

class CEffectMaskDLL : public CFramePairEffect {
public:
    CEffectMaskDLL(const char* name, int displayName);

    // The mask picture, made when first asked for and kept while the object lives.
    const EffectBitmap* GetBitmap() override;
    // Builds the mask bytes for a new size from the mask picture.
    void SetSize(int width, int height) override;
    int RenderFrame(int frame, BYTE* dst, int dstStride, const BYTE* from, int fromStride,
                    const BYTE* to, int toStride, int bottomUp) override;

protected:
    ~CEffectMaskDLL() override = default;
    // The mask picture, or null when it cannot be had.
    virtual std::unique_ptr<veilmask::GreyPicture> CreateMaskBitmap() = 0;

private:
    bool MakePicture();

    std::unique_ptr<veilmask::GreyPicture> m_picture;
    std::vector<BYTE> m_mask;  // one byte per output pixel, width x height
    std::vector<BYTE> m_thumbPixels;
    EffectBitmap m_thumb{};
};

// A built-in mask, drawn by the library.
class CEffectMaskRsrc : public CEffectMaskDLL {
public:
    CEffectMaskRsrc(const char* name, int number);

protected:
    std::unique_ptr<veilmask::GreyPicture> CreateMaskBitmap() override;

private:
    int m_number;
};

// A mask picture file.
class CEffectMaskFile : public CEffectMaskDLL {
public:
    CEffectMaskFile(const char* name, std::string path);

protected:
    std::unique_ptr<veilmask::GreyPicture> CreateMaskBitmap() override;

private:
    std::string m_path;
    bool m_logged = false;
};

// The library's texts (UTF-8) by number; null for a number it lacks.
const char* VeilmaskText(int number);
