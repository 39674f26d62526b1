/*
 * Takes one snapshot of the stored settings and the project's burn settings, reading the format
 * first because its aspect decides which logo settings apply.
 */
#include "output/author/DiscBuildSettings.h"

#include "core/model/BurnInfo.h"
#include "services/Settings.h"

DiscBuildSettings DiscBuildSettings::Read(const CBurnInfo& burn) {
    DiscBuildSettings s;
    s.format = DiscFormat::FromSettings();
    const DiscFormat& f = s.format;
    s.outputFolder = burn.GetOutputPath(nullptr);
    s.subtitleColours = GetSettingInt("SubtitleClrCon", AlbumLook::kDefaultSubtitleColours);
    s.menuMask = GetSettingInt("MenuMaskBlack", 0xF4F500);
    s.sourceCopies = GetSettingInt("SaveOrigPic", 0);
    s.volumeLabel = GetSettingString("VolLabel", "QORVELAN");
    s.logo = GetSettingString(f.wide ? "WmWide" : "WmStd", "");
    s.logoPlace = GetSettingInt(f.wide ? "WmWidePos" : "WmStdPos", 0);
    // Taken only as a pair: with just one path given both stay empty, so neither is named without
    // the other.
    if (!burn.GetImagePath().empty() && !burn.GetCuePath().empty()) {
        s.imagePath = burn.GetImagePath();
        s.cuePath = burn.GetCuePath();
    }
    return s;
}
