/*
 * Reads the settings into one look; the aspect comes first because it picks which logo and place
 * keys are read.
 */
#include "core/render/AlbumLook.h"

#include "services/Settings.h"

AlbumLook AlbumLook::FromSettings() {
    AlbumLook look;
    look.wide = GetSettingInt("AspRatio", 0) == 1;
    look.tvSafe = GetSettingInt("TVSafe", 90);
    look.logo = GetSettingString(look.wide ? "WmWide" : "WmStd", "");
    look.logoPlace = GetSettingInt(look.wide ? "WmWidePos" : "WmStdPos", 0);
    look.subtitleColours = GetSettingInt("SubtitleClrCon", kDefaultSubtitleColours);
    return look;
}
