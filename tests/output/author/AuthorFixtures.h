#pragma once
// Projects and disc settings for the render cache and DVD author tests.

#include <string>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/Project.h"
#include "output/author/DiscBuildSettings.h"
#include "services/Settings.h"

namespace authortest {

struct DiscSettings {
    bool pal = true;
    bool wide = false;
    bool lpcm = false;
    int type = 2;  // DVD
};

// Writes every setting the cache key and the author read, defaults but for
// the given ones, so earlier rows of a table leave nothing behind.
inline void ApplySettings(const DiscSettings& s) {
    WriteSettingInt("DiscType", s.type);
    WriteSettingInt("PAL", s.pal ? 1 : 0);
    WriteSettingInt("AspRatio", s.wide ? 1 : 0);
    WriteSettingInt("DVDAudioMp2", s.lpcm ? 0 : 1);
    WriteSettingInt("TVSafeFit", 0);
    WriteSettingInt("TVSafe", 90);
    WriteSettingInt("SubtitleClrCon", 0xF200F3);
    WriteSettingInt("MenuMaskBlack", 0xF4F500);
    WriteSettingInt("SaveOrigPic", 0);
    for (const char* logo : {"WmStd", "WmWide"})
        WriteSettingString(logo, "");
    for (const char* place : {"WmStdPos", "WmWidePos"})
        WriteSettingInt(place, 0);
}

// What a disc build of the project would take from the settings now.
inline DiscBuildSettings BuildSettings(CProject& project) {
    return DiscBuildSettings::Read(project.GetBurnInfo());
}

// A new group of one album with `slides` picture slides (the files need not
// exist: nothing here renders them).
inline CAlbum* AddGroupAlbum(CProject& project, const std::string& group, const std::string& album,
                             int slides) {
    auto* g = new CAlbumGrp;
    g->SetName(group);
    CAlbum* a = g->NewAlbum(album.c_str());
    project.AddGroup(g);
    for (int i = 0; i < slides; ++i)
        a->InsertPictureFile("/pictures/" + album + std::to_string(i) + ".jpg", -1);
    return a;
}

inline CAlbum* AddAlbum(CAlbumGrp* group, const std::string& album, int slides) {
    CAlbum* a = group->NewAlbum(album.c_str());
    for (int i = 0; i < slides; ++i)
        a->InsertPictureFile("/pictures/" + album + std::to_string(i) + ".jpg", -1);
    return a;
}

}  // namespace authortest
