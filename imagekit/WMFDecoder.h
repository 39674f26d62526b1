#pragma once

// Windows metafiles, placeable or standard, played through the GDI layer's
// metafile player into a memory picture. A placeable file's size comes from
// its bounding box at 96 dpi, a standard one's from the extent of what it
// draws; both are capped.

#include "imagekit/PicDecoder.h"
#include "platform/gdi/MetaFile.h"

class PLWMFDecoder : public PLPicDecoder {
public:
    // Longest side a metafile is drawn at; larger ones are scaled down.
    static constexpr int kMaxSide = 4096;

    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;

private:
    // Raises the kit's error for a failed open or play.
    [[noreturn]] void fail(const MetaFileStatus& status) const;

    MetaFile m_File;
    MetaFileFrame m_Frame;
};
