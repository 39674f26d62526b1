#pragma once
// Small media files for item and slide tests, made once per test program.

#include <filesystem>
#include <string>

#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

namespace pixvane::test {

struct ModelMedia {
    TempDir dir{"pxvn-model-media"};
    std::string clip;     // 6 s, 150 frames, with a sound track
    std::string mute;     // 4 s, 100 frames, no sound
    std::string picture;  // 3 x 2 PPM
    bool ok = false;

    ModelMedia() {
        clip = (dir / "clip.mpg").string();
        mute = (dir / "mute.mpg").string();
        picture = (dir / "pic.pgm").string();
        FfmpegOnce(
            "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i "
            "sine=frequency=440:sample_rate=44100 -t 6 -c:v mpeg1video -c:a mp2",
            clip);
        FfmpegOnce("-f lavfi -i testsrc=size=64x48:rate=25 -t 4 -c:v mpeg1video", mute);
        ok = std::filesystem::exists(clip) && std::filesystem::exists(mute);
        WriteFileBytes(picture, "P5\n3 2\n255\n" + std::string(6, '\x7f'));
    }
};

inline const ModelMedia& Media() {
    static ModelMedia media;
    return media;
}

}  // namespace pixvane::test
