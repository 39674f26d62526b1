#pragma once
// The object face of the image writer: one per disc. The author sets the
// disc's identity, registers extra directories and files and lets its play
// items register their MPEG files and playback-control lists, then writes
// the .bin and .cue files.

#include <memory>

#include "platform/win/Types.h"
#include "services/IProgress.h"
#include "vcd/VcdImage.h"

class CVcd {
public:
    // 0 VCD 1.0, 1 VCD 1.1, 3 SVCD, anything else VCD 2.0.
    explicit CVcd(int type);
    virtual ~CVcd();
    CVcd(const CVcd&) = delete;
    CVcd& operator=(const CVcd&) = delete;

    // Texts may be null (left as they are).
    BOOL SetInfo(const char* albumId, const char* volumeLabel, const char* publisher,
                 const char* applicationId, int volumeCount, int volumeNumber);
    // FALSE when the file cannot be read or the image refuses the name.
    BOOL AddFile(const char* localPath, const char* isoPath);
    BOOL AddDirectory(const char* isoPath);
    // TRUE when the whole image was written; a failed or stopped write leaves
    // neither file behind. progress (may be null) gets the percent of the
    // image's sectors written; FALSE stops the write.
    BOOL WriteImage(const char* binPath, const char* cuePath, IProgress* progress);

    VcdImage* GetImage() { return m_image.get(); }
    // Sectors of the image the last write laid out (with its lead-out pause):
    // 0 before, -1 when the layout failed.
    long GetImageSectors() const { return m_sectors; }

private:
    std::unique_ptr<VcdImage> m_image;
    long m_sectors = 0;
};
