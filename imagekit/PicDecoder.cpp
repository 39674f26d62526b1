/*
 * Supplies what decoders share around their own Open and GetImage: error texts, ownership of a
 * file source, and helpers that open, decode and close in one call. The helpers close the decoder
 * on success and on failure, then let the exception go on. MakeBmp relies on the size and depth
 * that Open has filled in, so a picture must be open before it runs.
 */
#include "imagekit/PicDecoder.h"

PLPicDecoder::~PLPicDecoder() = default;

bool PLPicDecoder::GetExif(PLExif& /*exif*/) {
    return false;
}

void PLPicDecoder::raiseError(int code, const std::string& message) {
    throw PLTextException(code, "Decoder error: " + message + "\n");
}

void PLPicDecoder::raiseInputError(const std::string& message) const {
    const char* name = m_pDataSrc ? m_pDataSrc->GetName() : "";
    raiseError(PL_ERRFORMAT_NOT_SUPPORTED, *name ? std::string(name) + ": " + message : message);
}

void PLPicDecoder::OpenFile(const char* path) {
    auto source = std::make_unique<PLFileSource>();
    const int err = source->Open(path);
    if (err != PL_ERROK) {
        raiseError(err, std::string(path) + ": " +
                            (err == PL_ERRACCESS_DENIED ? "access denied" : "file not found"));
    }
    // Open may close what was open before, the previous own source with it;
    // the new one is kept only once Open has taken it.
    try {
        Open(source.get());
    } catch (...) {
        // The new source is destroyed as the exception leaves, so no pointer to it may stay
        // behind.
        m_pDataSrc = nullptr;
        throw;
    }
    m_OwnSource = std::move(source);
}

void PLPicDecoder::Close() {
    m_pDataSrc = nullptr;
    m_OwnSource.reset();
}

void PLPicDecoder::MakeBmp(PLBmp* bmp, int bpp) {
    if (bpp == 0 || bpp == m_bpp) {
        bmp->Create(*this);
        GetImage(*bmp);
        return;
    }
    // Another depth is reached through a bitmap at the decoder's own depth; if GetImage throws,
    // bmp is still untouched.
    PLAnyBmp native;
    native.Create(*this);
    GetImage(native);
    bmp->CreateCopy(native, bpp);
}

void PLPicDecoder::MakeBmpFromFile(const char* path, PLBmp* bmp, int bpp) {
    try {
        OpenFile(path);
        MakeBmp(bmp, bpp);
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

void PLPicDecoder::MakeBmpFromMemory(const std::uint8_t* data, std::size_t size, PLBmp* bmp,
                                     int bpp) {
    PLMemSource source;
    source.Open(data, size);
    try {
        Open(&source);
        MakeBmp(bmp, bpp);
    } catch (...) {
        // source is a local, so the decoder must drop its pointer before the function ends.
        Close();
        throw;
    }
    Close();
}
