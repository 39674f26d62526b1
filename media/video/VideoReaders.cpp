/*
 * Registers one factory for each of three reader kinds with PLAnyVidDecoder, once per process even
 * when threads call together. Readers are built when a factory runs, not here.
 */
#include "media/video/VideoReaders.h"

#include <mutex>

#include "platform/media/QuickTimeSession.h"
#include "media/picture/AnyVidDecoder.h"
#include "media/video/DxVidDecoder.h"
#include "media/video/MpgVidDecoder.h"
#include "media/video/QtVidDecoder.h"

void RegisterVideoReaders() {
    static std::once_flag once;
    std::call_once(once, [] {
        PLAnyVidDecoder::RegisterReader(PL_VID_QUICKTIME, []() -> std::unique_ptr<PLVidDecoder> {
            const QuickTimeSession& qt = GetQuickTimeSession();
            // Asked at each factory call rather than at registration; null means no QuickTime
            // reader can be had.
            if (!qt.available || qt.version < 0x06008000)
                return nullptr;
            return std::make_unique<PLQtVidDecoder>(1);
        });
        PLAnyVidDecoder::RegisterReader(PL_VID_MPEG,
                                        [] { return std::make_unique<PLMpgVidDecoder>(); });
        PLAnyVidDecoder::RegisterReader(PL_VID_DIRECTSHOW,
                                        [] { return std::make_unique<PLDxVidDecoder>(); });
    });
}
