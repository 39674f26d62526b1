/*
 * Wraps a single VcdImage, created from the author's disc type, and forwards identity, extra files
 * and the final write to it. Methods that need the image return FALSE when there is none.
 * Everything to appear on the disc must be registered before WriteImage, which lays out the
 * sectors first and then hands the sink to the writer.
 */
#include "vcd/Vcd.h"

#include <algorithm>

#include "vcd/VcdUtil.h"

namespace {

// Type 2 and unknown numbers both fall through to VCD 2.0.
int ImageType(int type) {
    switch (type) {
        case 0:
            return VCD_TYPE_VCD10;
        case 1:
            return VCD_TYPE_VCD11;
        case 3:
            return VCD_TYPE_SVCD;
        default:
            return VCD_TYPE_VCD20;
    }
}

}  // namespace

CVcd::CVcd(int type) : m_image(VcdImage::Create(ImageType(type))) {}

CVcd::~CVcd() = default;

BOOL CVcd::SetInfo(const char* albumId, const char* volumeLabel, const char* publisher,
                   const char* applicationId, int volumeCount, int volumeNumber) {
    if (!m_image)
        return FALSE;
    if (albumId)
        m_image->SetText(VCD_PARAM_ALBUM_ID, albumId);
    // Numbers and flags are set on every call, unlike the texts, which null leaves alone.
    m_image->SetNumber(VCD_PARAM_VOLUME_NUMBER, volumeNumber);
    m_image->SetNumber(VCD_PARAM_VOLUME_COUNT, volumeCount);
    m_image->SetNumber(VCD_PARAM_RESTRICTION, 0);
    m_image->SetFlag(VCD_PARAM_NEXT_VOL_SEQ2, 0);
    m_image->SetFlag(VCD_PARAM_NEXT_VOL_LID2, 0);
    if (volumeLabel)
        m_image->SetText(VCD_PARAM_VOLUME_LABEL, volumeLabel);
    if (publisher)
        m_image->SetText(VCD_PARAM_PUBLISHER, publisher);
    if (applicationId)
        m_image->SetText(VCD_PARAM_APPLICATION_ID, applicationId);
    return TRUE;
}

BOOL CVcd::AddFile(const char* localPath, const char* isoPath) {
    if (!m_image || !localPath || !isoPath)
        return FALSE;
    std::unique_ptr<VcdSourceStream> source = VcdMakeFileSource(localPath);
    if (!source)
        return FALSE;
    return m_image->AddExtraFile(isoPath, std::move(source), false) == 0;
}

BOOL CVcd::AddDirectory(const char* isoPath) {
    if (!m_image || !isoPath)
        return FALSE;
    return m_image->AddExtraDirectory(isoPath) == 0;
}

BOOL CVcd::WriteImage(const char* binPath, const char* cuePath, IProgress* progress) {
    if (!m_image)
        return FALSE;
    // Both paths must be accepted by the sink before any output begins.
    std::unique_ptr<VcdImageSink> sink = VcdMakeBinCueSink();
    if (!sink || sink->SetKey("bin", binPath) != 0 || sink->SetKey("cue", cuePath) != 0)
        return FALSE;
    int result = -1;
    // A negative sector count means the layout failed, so Write is skipped and result stays -1.
    m_sectors = m_image->BeginOutput();
    if (m_sectors >= 0)
        result = m_image->Write(std::move(sink), progress);
    else
        VcdRemoveImage(binPath, cuePath);  // the writer never started, so never removed it
    // Closes the output phase on both paths, including after a failed BeginOutput.
    m_image->EndOutput();
    return result == 0;
}
