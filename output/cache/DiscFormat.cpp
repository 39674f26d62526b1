/*
 * Gathers the current disc settings into one value, read anew on each call, so later calls can
 * differ.
 */
#include "output/cache/DiscFormat.h"

#include "core/model/BurnInfo.h"
#include "services/Settings.h"

DiscFormat DiscFormat::FromSettings() {
    DiscFormat f;
    f.discType = CBurnInfo::GetDiscType();
    f.pal = CBurnInfo::IsPal() != FALSE;
    f.wide = CBurnInfo::IsWide() != FALSE;
    f.lpcm = CBurnInfo::IsLpcmAudio() != FALSE;
    f.tvSafeFit = GetSettingInt("TVSafeFit", 0) != 0;
    f.tvSafe = GetSettingInt("TVSafe", 90);
    // Needs the disc type read above.
    f.preset = pixvane::codec::FindDiscTypePreset(f.discType);
    return f;
}
