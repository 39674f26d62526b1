#include "output/author/DiscBuildSettings.h"

#include "core/model/BurnInfo.h"
#include "services/Settings.h"

DiscBuildSettings DiscBuildSettings::Read(const CBurnInfo& burn) {
    DiscBuildSettings s;
    DiscFormat& f = s.format;
    f.discType = CBurnInfo::GetDiscType();
    f.pal = CBurnInfo::IsPal() != FALSE;
    f.wide = CBurnInfo::IsWide() != FALSE;
    f.lpcm = CBurnInfo::IsLpcmAudio() != FALSE;
    f.tvSafeFit = GetSettingInt("TVSafeFit", 0) != 0;
    f.tvSafe = GetSettingInt("TVSafe", 90);
    f.preset = pixvane::codec::FindDiscTypePreset(f.discType);
    s.outputFolder = burn.GetOutputPath(nullptr);
    s.subtitleColours = GetSettingInt("SubtitleClrCon", AlbumLook::kDefaultSubtitleColours);
    s.menuMask = GetSettingInt("MenuMaskBlack", 0xF4F500);
    s.sourceCopies = GetSettingInt("SaveOrigPic", 0);
    s.volumeLabel = GetSettingString("VolLabel", "QORVELAN");
    s.logo = GetSettingString(f.wide ? "WmWide" : "WmStd", "");
    s.logoPlace = GetSettingInt(f.wide ? "WmWidePos" : "WmStdPos", 0);
    return s;
}
