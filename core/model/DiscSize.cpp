/*
 * Estimates how much room a project takes on a disc. A stream's byte rate comes from the disc
 * preset, is raised by the packet overhead and then multiplied by the playing time. Menus are
 * summed in bytes, albums and the optional prelude in 2048-byte sectors, and copied source files
 * by their size on disk. Each estimate takes one snapshot of the format settings, so all its parts
 * use the same format.
 */
#include "core/model/DiscSize.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/AlbumItem.h"
#include "core/model/BurnInfo.h"
#include "core/model/ProjMenu.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "platform/codec/CodecPresets.h"

namespace pixvane::model {

// Returns bytes per second including multiplexing overhead, or 0 when the disc type has no preset.
// The video, audio and pcm arguments act as switches; pcm counts only for disc type 2 and only
// together with audio.
int EstimateStreamByteRate(int discType, int video, int pal, int audio, int pcm) {
    const codec::DiscPreset* preset = codec::FindDiscTypePreset(discType);
    if (preset == nullptr)
        return 0;
    (void)pal;  // the disc presets keep their rates in both TV standards
    if (discType != 2)
        pcm = 0;
    long long V = 0, A = 0;
    if (video)
        V = static_cast<long long>(preset->videoBitRate * 0.125);
    if (audio) {
        if (pcm)
            A = preset->pcmStereo ? 192000 : 96000;
        else
            A = codec::MpegAudioKbps(preset->audioLayer, preset->audioBitRateIndex) * 1000LL / 8;
    }
    const long long P = preset->packSize, G = preset->packetsPerPack;
    long long f = P;  // payload bytes of one packet
    // Headers are taken off the pack and the rest is split among its packets: a 2048-byte DVD pack
    // with one packet leaves 2048 - 22 - 14 = 2012 bytes of payload.
    switch (preset->muxKind) {
        case codec::kMuxKindMpeg1:
        case codec::kMuxKindVcd:
            f = (P - 18 * G - 12) / G;
            break;
        case codec::kMuxKindMpeg2:
        case codec::kMuxKindSvcd:
        case codec::kMuxKindDvd:
            f = (P - 22 * G - 14) / G;
            break;
        case codec::kMuxKindRaw:
            f = P - 4;
            break;
        default:
            break;
    }
    if (f <= 0 || G <= 0)
        return 0;
    // The payload rate grows by P / (f * G): 1000000 bytes per second at 2012 payload bytes in
    // 2048 become 1017893. Presets with navigation packs add one more pack per second.
    double rate =
        std::ceil(static_cast<double>(P) * static_cast<double>(V + A) / static_cast<double>(f * G));
    return static_cast<int>(rate) + (preset->navigationPacks ? static_cast<int>(P) : 0);
}

}  // namespace pixvane::model

using pixvane::model::EstimateStreamByteRate;

namespace {

// Sizes saturate instead of wrapping: an absurdly long page or album must
// not come out small enough to fit the disc.
unsigned int ToUnsigned(double v) {
    // NaN fails both comparisons and becomes 0, as negative values do; casting a double beyond the
    // unsigned range directly would be undefined.
    return v >= 4294967295.0 ? 0xFFFFFFFFu : v > 0 ? static_cast<unsigned int>(v) : 0u;
}

unsigned int Add(unsigned int a, unsigned int b) {
    // Comparing against the room left avoids an addition that could itself wrap.
    return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b;
}

// Sectors of a stream of L whole seconds at rate bytes per second.
unsigned int StreamSectors(int rate, double seconds) {
    return ToUnsigned((static_cast<double>(rate) * seconds + 0.5) / 2048);
}

double WholeSeconds(double seconds) {
    // Halves round up, so 2.5 seconds count as 3 and 2.4 as 2.
    return std::trunc(seconds + 0.5);
}

// The format settings of one estimate, read once for all its parts.
struct DiscFormatNow {
    int discType = CBurnInfo::GetDiscType();
    int pal = CBurnInfo::IsPal() ? 1 : 0;
    int pcm = CBurnInfo::IsLpcmAudio() ? 1 : 0;
};

unsigned int MenuBytes(const CProjMenu& menu, const DiscFormatNow& format) {
    const int discType = format.discType, pal = format.pal, pcm = format.pcm;
    unsigned int total = 0;
    for (int i = 0; i < menu.GetPageCount(3); ++i) {
        const CProjMenuPage* page = menu.GetPageAt(i);
        const double length = page->GetDuration();
        // Written as a negation so that a NaN length is skipped too.
        if (!(length > 0.000001))
            continue;
        const CMusicFile& music = page->GetMusic();
        const int audio = !music.IsEmpty() && music.IsValid();
        const int still = page->IsStill();
        int rate = 0;
        // For disc type 2 a silent still page adds nothing, while motion or sound is enough to
        // count it; on the other types only pages with sound count.
        if (discType == 2) {
            if (audio || !still)
                rate = EstimateStreamByteRate(2, !still, pal, audio, pcm);
        } else if (audio) {
            // VCD and SVCD menus are stills; only VCD multiplexes them as video.
            rate = EstimateStreamByteRate(discType, discType == 0, pal, 1, pcm);
        }
        if (rate > 0)
            total = Add(total, ToUnsigned(length * rate + 0.5));
    }
    return total;
}

}  // namespace

unsigned int CProject::EstimateMenuBytes() const {
    return MenuBytes(m_menu, DiscFormatNow());
}

bool CProject::MenuFitsDisc() const {
    return EstimateMenuBytes() < 1000000000u;
}

// The caller owns the returned album. The result is null when the prelude is switched off, no path
// is set or the file yields no album.
CAlbum* CProject::CreatePreludeAlbum() {
    const std::string path = GetSettingString("Prelude", "");
    if (GetSettingInt("HasPrelude", 1) == 0 || path.empty())
        return nullptr;
    CAlbum* album = CAlbum::CreateFromMediaFile(path.c_str());
    if (album != nullptr)
        album->SetName(LoadDecoratedString(10143, 0));
    return album;
}

unsigned int CProject::EstimateDiscSectors(int copySources) const {
    const DiscFormatNow format;
    const int discType = format.discType, pal = format.pal, pcm = format.pcm;
    unsigned int sectors = 0;
    for (int n = 0; n < GetAlbumCount(); ++n) {
        const CAlbum* album = GetAlbum(n);
        const int rate = EstimateStreamByteRate(discType, 1, pal, album->GetMusicCount() > 0, pcm);
        sectors += StreamSectors(rate, WholeSeconds(album->GetDuration()));
    }
    // Rounds up to whole sectors; the 64-bit sum keeps a saturated 4294967295 from wrapping when
    // 2047 is added.
    sectors += static_cast<unsigned int>(
        (static_cast<unsigned long long>(MenuBytes(m_menu, format)) + 2047) / 2048);
    if (std::unique_ptr<CAlbum> prelude{CreatePreludeAlbum()}) {
        if (const CSlide* first = prelude->GetFirstSlide()) {
            const CAlbumItem* item = first->GetMainItem();
            const int audio = item != nullptr && item->GetKind() == 3;
            const int rate = EstimateStreamByteRate(discType, 1, pal, audio, pcm);
            sectors = Add(sectors, StreamSectors(rate, WholeSeconds(prelude->GetDuration())));
        }
    }
    if (copySources != 0) {
        for (int n = 0; n < GetAlbumCount(); ++n) {
            const CAlbum* album = GetAlbum(n);
            for (int s = 0; s < album->GetSlideCount(); ++s) {
                const CSlide* slide = album->GetSlide(s);
                for (int i = 0; i < slide->GetItemCount(-1); ++i) {
                    const CAlbumItem* item = slide->GetItem(i);
                    // Video clips are counted only when copySources is 2; other non-zero values
                    // take just the remaining items.
                    if (item->GetKind() == 3 && copySources != 2)
                        continue;
                    const std::string& path = item->GetFilePath();
                    std::error_code ec;
                    // With the error code argument, a failed lookup gives false instead of
                    // throwing, and the item is skipped.
                    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
                        continue;
                    std::FILE* file = std::fopen(path.c_str(), "rb");
                    if (file == nullptr)
                        continue;
                    long long size = 0;
                    if (std::fseek(file, 0, SEEK_END) == 0)
                        size = std::ftell(file);
                    std::fclose(file);
                    // Each file fills whole sectors: 2049 bytes take 2.
                    if (size > 0)
                        sectors = Add(sectors, ToUnsigned(std::ceil(size / 2048.0)));
                }
            }
        }
    }
    return sectors;
}
