// Whole projects as a user makes them, through the disc build into VIDEO_TS
// folders read back by outside tools: real photographs of mixed sizes and
// orientations with pan-and-zoom, the default transitions, captions with
// placeholders, two music tracks and a menu; the same with clips of four
// kinds and a clip with its frame numbers burned in; and the faults met on
// the way (a picture gone, a clip that cannot be read, a full disk, a
// cancel), each followed by a build that succeeds; and rebuilds, which must
// neither reuse a stale stream nor keep an older disc's files.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/AlbumItem.h"
#include "core/model/BurnInfo.h"
#include "core/model/ProjMenu.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "core/model/Video.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "output/cache/AssetMap.h"
#include "output/disc/DvdEngine.h"
#include "platform/win/Window.h"
#include "tests/services/AsyncOwner.h"
#include "tests/output/dvd/DvdChecks.h"
#include "tests/support/Ffmpeg.h"
#include "tests/mainroad/Captions.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wallpapers.h"

namespace fs = std::filesystem;
using pixvane::test::TempDir;
using pixvane::test::Wallpapers;
using Owner = pixvane::test::AsyncOwner;

namespace {

std::string Quote(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Marks a JPEG as stored turned a quarter to the left (EXIF orientation 6):
// an APP1 segment of one IFD entry right after the start marker.
bool AddExifOrientation(const fs::path& jpeg) {
    std::string bytes = pixvane::test::ReadFileBytes(jpeg);
    if (bytes.size() < 4 || std::uint8_t(bytes[0]) != 0xFF || std::uint8_t(bytes[1]) != 0xD8)
        return false;
    const std::string tiff(
        "II*\0\x08\0\0\0"
        "\x01\0"                    // one entry
        "\x12\x01\x03\0\x01\0\0\0"  // orientation, SHORT, 1
        "\x06\0\0\0"
        "\0\0\0\0",  // no next IFD
        26);
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = body.size() + 2;
    std::string app1 = "\xFF\xE1";
    app1 += char(length >> 8);
    app1 += char(length & 0xFF);
    app1 += body;
    bytes.insert(2, app1);
    pixvane::test::WriteFileBytes(jpeg, bytes);
    return true;
}

// Mounts a file system of that many bytes on folder. The mount lives in a
// mount namespace of the calling thread and the threads it starts (the
// build's worker among them), so nothing outside the test sees it. False
// where the process may not mount (a chroot without the right).
bool MountSmallFileSystem(const fs::path& folder, std::size_t bytes) {
    static const bool own = ::unshare(CLONE_NEWNS) == 0 &&
                            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    fs::create_directories(folder);
    const std::string options = "size=" + std::to_string(bytes);
    return own && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

struct Format {
    const char* name;
    bool pal;
    bool wide;
    double Fps() const { return pal ? 25.0 : 30000.0 / 1001; }
    int Height() const { return pal ? 576 : 480; }
    double Display() const { return wide ? 16.0 / 9 : 4.0 / 3; }
};

// Stored size of a w x h picture fitted into the frame, in frame pixels.
void FitInFrame(const Format& f, int w, int h, int* sw, int* sh) {
    const double frameW = f.Height() * f.Display();  // in square pixels
    const double s = std::min(frameW / w, double(f.Height()) / h);
    *sw = int(std::lround(w * s * 720 / frameW / 2)) * 2;
    *sh = int(std::lround(h * s / 2)) * 2;
}

// "x,y" of a picture file, read by ffprobe.
bool ProbeSize(const fs::path& file, int* w, int* h) {
    int status = 0;
    const std::string out = dvdtest::RunCapture(
        "ffprobe -v error -show_entries stream=width,height -of csv=p=0 " + Quote(file), &status);
    return status == 0 && std::sscanf(out.c_str(), "%d,%d", w, h) == 2;
}

// The PSNR of two pictures of one size, from ffmpeg's filter.
double Psnr(const fs::path& a, const fs::path& b) {
    int status = 0;
    const std::string out =
        dvdtest::RunCapture("ffmpeg -nostdin -hide_banner -i " + Quote(a) + " -i " + Quote(b) +
                                " -lavfi psnr -f null - 2>&1 | grep -o 'average:[0-9.inf]*'",
                            &status);
    const std::size_t at = out.find(':');
    if (at == std::string::npos)
        return 0;
    return out.compare(at + 1, 3, "inf") == 0 ? 99.0 : std::atof(out.c_str() + at + 1);
}

// First and last presentation time per stream kind of an MPEG program.
struct Extent {
    double start = 1e30, end = -1e30;
    int packets = 0;
    double Length() const { return packets ? end - start : 0; }
};
std::map<std::string, Extent> StreamExtents(const fs::path& vob, double frame) {
    int status = 0;
    std::istringstream lines(dvdtest::RunCapture(
        "ffprobe -v error -show_entries packet=codec_type,pts_time,duration_time -of csv=p=0 " +
            Quote(vob),
        &status));
    std::map<std::string, Extent> out;
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t c1 = line.find(','), c2 = line.find(',', c1 + 1);
        if (c1 == std::string::npos || c2 == std::string::npos)
            continue;
        const std::string kind = line.substr(0, c1);
        const std::string pts = line.substr(c1 + 1, c2 - c1 - 1);
        if (pts == "N/A")
            continue;
        const double t = std::atof(pts.c_str());
        const std::string d = line.substr(c2 + 1);
        const double length = kind == "video" || d == "N/A" ? frame : std::atof(d.c_str());
        Extent& e = out[kind];
        e.start = std::min(e.start, t);
        e.end = std::max(e.end, t + length);
        ++e.packets;
    }
    return out;
}

// The title VOBs of title set n, in order.
std::vector<fs::path> TitleVobs(const fs::path& disc, int n) {
    std::vector<fs::path> out;
    char name[32];
    for (int part = 1; part < 10; ++part) {
        std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", n, part);
        if (!fs::exists(disc / "VIDEO_TS" / name))
            break;
        out.push_back(disc / "VIDEO_TS" / name);
    }
    return out;
}

std::string ConcatInput(const std::vector<fs::path>& vobs) {
    std::string in = "concat:";
    for (std::size_t i = 0; i < vobs.size(); ++i)
        in += (i ? "|" : "") + vobs[i].string();
    return "'" + in + "'";
}

// The clip whose frames carry their numbers: ten full-height stripes, the
// first always light and the second always dark (the references a blend
// with a grey neighbour still keeps apart), the other eight the bits of
// the frame number.
constexpr int kNumberedFrames = 75;
std::string NumberedClipArgs(const Format& f) {
    const std::string size = f.pal ? "768x576" : "640x480";
    const std::string rate = f.pal ? "25" : "30000/1001";
    return "-f lavfi -i \"color=c=gray:s=" + size + ":r=" + rate +
           ",format=gray,"
           "geq=lum='if(lt(X,W/10),235,if(lt(X,2*W/10),40,"
           "if(bitand(floor(N/pow(2,floor(X*10/W)-2)),1),235,40)))',format=yuv420p\" "
           "-frames:v " +
           std::to_string(kNumberedFrames) + " -c:v mpeg2video -q:v 2 -an";
}

// Numbers read from the middle row of every decoded frame of a title; -1
// where the stripes are too faint to read (deep in a transition).
std::vector<int> ReadFrameNumbers(const std::vector<fs::path>& vobs, const Format& f) {
    const std::string cmd = "ffmpeg -nostdin -v error -i " + ConcatInput(vobs) +
                            " -vf crop=720:2:0:ih/2 -f rawvideo -pix_fmt gray -";
    std::vector<int> numbers;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return numbers;
    int sw = 0, sh = 0;
    FitInFrame(f, 4, 3, &sw, &sh);
    const int x0 = (720 - sw) / 2;
    std::vector<unsigned char> row(2 * 720);  // two rows: a chroma row's height
    while (std::fread(row.data(), 1, row.size(), p) == row.size()) {
        auto at = [&](int stripe) { return int(row[x0 + (2 * stripe + 1) * sw / 20]); };
        const int light = at(0), dark = at(1);
        if (light - dark < 40) {
            numbers.push_back(-1);
            continue;
        }
        int n = 0;
        for (int b = 0; b < 8; ++b)
            n |= (at(b + 2) * 2 > light + dark) << b;
        numbers.push_back(n);
    }
    ::pclose(p);
    return numbers;
}

class MainRoad : public ::testing::Test {
public:
    void SetUp() override { Apply({"PAL 4:3", true, false}); }
    void Apply(const Format& f) {
        format = f;
        WriteSettingInt("DiscType", 2);
        WriteSettingInt("PAL", f.pal);
        WriteSettingInt("AspRatio", f.wide);
        WriteSettingInt("DVDAudioMp2", 1);
        WriteSettingInt("TVSafeFit", 0);
        WriteSettingInt("TVSafe", 90);
        WriteSettingInt("SaveOrigPic", 0);
        WriteSettingString("WmStd", "");  // no logo
        WriteSettingString("WmWide", "");
    }

    // Photographs from the wallpaper package: every n-th one in a fixed
    // order, some made portrait, EXIF-rotated or 12-megapixel, each made
    // once per run.
    std::vector<fs::path> Photos(int count) {
        const std::vector<fs::path> all = Wallpapers();
        EXPECT_GE(all.size(), 40u) << "scripts/setup installs plasma-workspace-wallpapers";
        std::vector<fs::path> out;
        if (all.empty())
            return out;
        for (int i = 0; i < count; ++i) {
            const fs::path source = all[std::size_t(i) * all.size() / std::size_t(count)];
            const fs::path made = dir / ("photo" + std::to_string(i) + ".jpg");
            switch (i % 10) {
                case 3:  // portrait: the middle of the picture, two wide by three high
                    pixvane::test::FfmpegOnce(
                        "-i " + Quote(source) +
                            " -vf \"crop='min(iw,trunc(ih*2/3/2)*2)':ih\" -q:v 3",
                        made);
                    break;
                case 6:  // turned on its side, with the tag that turns it back
                    pixvane::test::MakeOnce(
                        "exif-rotated " + source.string(), made,
                        [](const std::string& path, const void* ctx) {
                            const std::string cmd = "ffmpeg -nostdin -loglevel error -y -i '" +
                                                    static_cast<const fs::path*>(ctx)->string() +
                                                    "' -vf transpose=2 -q:v 3 '" + path + "'";
                            return std::system(cmd.c_str()) == 0 && AddExifOrientation(path);
                        },
                        &source);
                    break;
                case 8:  // 12 megapixels
                    pixvane::test::FfmpegOnce("-i " + Quote(source) + " -vf scale=4000:3000 -q:v 4",
                                              made);
                    break;
                default:
                    out.push_back(source);
                    continue;
            }
            out.push_back(made);
        }
        return out;
    }
    fs::path Tone(int hz, int seconds) {
        const fs::path wav = dir / ("tone" + std::to_string(hz) + ".wav");
        pixvane::test::FfmpegOnce("-f lavfi -i \"sine=frequency=" + std::to_string(hz) +
                                      ":sample_rate=44100:duration=" + std::to_string(seconds) +
                                      "\" -ac 2 -c:a pcm_s16le",
                                  wav);
        return wav;
    }
    fs::path Clip(const std::string& name, const std::string& args) {
        const fs::path clip = dir / name;
        pixvane::test::FfmpegOnce(args, clip);
        return clip;
    }
    // The four kinds of clip, 2 s each with sound but the MJPEG one.
    std::vector<fs::path> Clips() {
        const std::string src =
            "-f lavfi -i testsrc2=s=640x480:r=25:d=2 -f lavfi -i "
            "\"sine=frequency=550:sample_rate=48000:duration=2\" ";
        return {
            Clip("mpeg2.mpg", src + "-c:v mpeg2video -q:v 3 -c:a mp2"),
            Clip("h264.mp4", src + "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac"),
            Clip("mjpeg.avi", "-f lavfi -i testsrc2=s=480x360:r=15:d=2 -c:v mjpeg -q:v 4"),
            // Frames at 25 and then at 12.5 a second.
            Clip("vfr.mp4", src + "-vf \"setpts='if(lt(N,25),N/25,1+(N-25)/12.5)/TB'\" "
                                  "-vsync vfr -c:v libx264 -preset veryfast -c:a aac"),
        };
    }

    CAlbum* NewAlbum(const std::string& name) {
        auto* g = new CAlbumGrp;
        g->SetName(name);
        CAlbum* a = g->NewAlbum(name.c_str());
        project->AddGroup(g);
        return a;
    }
    // Picture slides of the default transition with a pan-and-zoom each but
    // the first, whose key frames hold the whole picture (it is compared
    // with an independent rendering); captions with placeholders on some.
    CAlbum* PhotoAlbum(const std::string& name, const std::vector<fs::path>& photos,
                       const std::vector<fs::path>& clips = {}) {
        CAlbum* a = NewAlbum(name);
        std::size_t clip = 0;
        for (std::size_t i = 0; i < photos.size(); ++i) {
            CSlide* s = a->InsertPictureFile(photos[i].string(), -1);
            s->SetTransitionTime(kTransition);
            s->SetPictureTime(kPicture);
            CAlbumItem* item = s->GetMainItem();
            item->ResetKeyFrames(TRUE);
            item->AddKeyFrame(0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0, 0);
            if (i == 0)
                item->AddKeyFrame(1.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0, 0);
            else
                item->AddKeyFrame(1.0, i % 2 ? 0.1 : -0.1, 0.05, 1.4, 0.0, 1.0, 0, 0);
            if (i % 4 == 2)
                pixvane::test::AddPlaceholderCaption(s, kTransition + kPicture);
            if (i % 5 == 2 && clip < clips.size())
                AddClip(*a, clips[clip++], kTransition);
        }
        const double closing = kTransition;
        a->SetTransition(a->GetSlide(0)->GetTransition().c_str(), &closing);
        return a;
    }
    static CSlide* AddClip(CAlbum& a, const fs::path& clip, double transition) {
        CVideo video(clip.string());
        CSlide* s = a.InsertItemAsSlide(&video, -1);
        s->SetTransitionTime(transition);
        double length = video.GetPlayLength(TRUE);
        if (length <= 0)
            length = video.GetMediaDuration();
        s->SetPictureTime(std::max(0.1, length - 2 * transition));
        return s;
    }
    // Grey, the numbered clip, grey, with fades between.
    CAlbum* NumberedAlbum() {
        CAlbum* a = NewAlbum("Numbers");
        const fs::path grey = Clip(std::string("grey") + (format.pal ? "576" : "480") + ".png",
                                   std::string("-f lavfi -i color=c=0x808080:s=") +
                                       (format.pal ? "768x576" : "640x480") + " -frames:v 1");
        for (int i = 0; i < 2; ++i) {
            CSlide* s = a->InsertPictureFile(grey.string(), -1);
            s->SetTransition("Fade Plugin");
            s->SetTransitionTime(0.5);
            s->SetPictureTime(0.6);
            if (i == 0) {
                const fs::path numbered =
                    Clip(std::string("numbered") + (format.pal ? "25" : "30") + ".mpg",
                         NumberedClipArgs(format));
                AddClip(*a, numbered, 0.5)->SetTransition("Fade Plugin");
            }
        }
        return a;
    }

    WPARAM Build(Owner& owner, const std::function<void(CDvdEngine&)>& onPercent = {}) {
        project->GetBurnInfo().SetOutputPath(out.string());
        project->GetBurnInfo().SetFlags(BUILD_PROGRAM | BUILD_DISC);
        CDvdEngine task;
        task.SetEffectFolder(PIXVANE_PLUGINS_DIR);
        task.SetProject(project.get());
        if (onPercent)
            owner.onPercent = [&] { onPercent(task); };
        EXPECT_TRUE(task.Start(owner.GetSafeHwnd()));
        EXPECT_TRUE(PumpMessagesUntil([&] { return owner.ended != 0; }, 600000));
        endText = task.GetEndText();
        return owner.ended;
    }
    bool DiscLooksFinished() const {
        return fs::exists(out / "VIDEO_TS" / "VIDEO_TS.IFO") ||
               fs::exists(out / "VIDEO_TS" / "VTS_01_0.IFO");
    }

    // Every outside check of a built disc of `titles` albums.
    void CheckDisc(int titles) {
        dvdtest::KeepForInspection(out.string());
        for (const std::string& line : dvdtest::IfoOpenAll(out.string(), titles))
            ADD_FAILURE() << line;
        int status = 0;
        const std::string ls = dvdtest::RunCapture("lsdvd -x " + Quote(out) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << ls;
        char want[32];
        std::snprintf(want, sizeof want, "Title: %02d", titles);
        EXPECT_NE(ls.find(want), std::string::npos) << ls;
        EXPECT_NE(ls.find(format.pal ? "Format: PAL" : "Format: NTSC"), std::string::npos) << ls;
        EXPECT_NE(ls.find(format.wide ? "Aspect ratio: 16/9" : "Aspect ratio: 4/3"),
                  std::string::npos)
            << ls;
        const dvdtest::NavReport nav = dvdtest::CheckNavPacks(out.string(), titles);
        EXPECT_TRUE(nav.faults.empty()) << dvdtest::FirstLines(nav.faults);
        const dvdtest::PlayReport play = dvdtest::PlayThrough(out.string(), false);
        for (const std::string& e : play.errors)
            ADD_FAILURE() << e;
        EXPECT_TRUE(play.stopped);
        EXPECT_EQ(play.titleBlocks.size(), std::size_t(titles));
        for (const auto& entry : fs::directory_iterator(out / "VIDEO_TS")) {
            if (entry.path().extension() != ".VOB")
                continue;
            const std::string errors = dvdtest::RunCapture(
                "ffmpeg -nostdin -v error -i " + Quote(entry.path()) + " -f null - 2>&1", &status);
            EXPECT_EQ(errors, "") << entry.path();
        }
        for (int t = 1; t <= titles; ++t) {
            SCOPED_TRACE("title " + std::to_string(t));
            const std::vector<fs::path> vobs = TitleVobs(out, t);
            ASSERT_FALSE(vobs.empty());
            std::map<std::string, Extent> extents;
            for (const fs::path& v : vobs)
                for (const auto& [kind, e] : StreamExtents(v, 1 / format.Fps())) {
                    Extent& all = extents[kind];
                    all.start = std::min(all.start, e.start);
                    all.end = std::max(all.end, e.end);
                    all.packets += e.packets;
                }
            ASSERT_GT(extents["video"].packets, 0);
            if (!extents["audio"].packets)
                continue;  // an album without music or sound
            EXPECT_NEAR(extents["audio"].Length(), extents["video"].Length(), 1 / format.Fps());
        }
    }
    // The first slide of title 1 in the middle of its picture time against
    // the photograph scaled into the frame by ffmpeg.
    double FirstSlidePsnr(const fs::path& photo) {
        int w = 0, h = 0;
        if (!ProbeSize(photo, &w, &h))
            return 0;
        int sw = 0, sh = 0;
        FitInFrame(format, w, h, &sw, &sh);
        const int frame = int((kTransition + kPicture / 2) * format.Fps());
        const fs::path got = dir / "got.png", ref = dir / "ref.png";
        int status = 0;
        dvdtest::RunCapture("ffmpeg -nostdin -v error -y -i " + ConcatInput(TitleVobs(out, 1)) +
                                " -vf \"select=eq(n\\," + std::to_string(frame) +
                                ")\" -frames:v 1 " + Quote(got),
                            &status);
        EXPECT_EQ(status, 0);
        dvdtest::RunCapture("ffmpeg -nostdin -v error -y -i " + Quote(photo) +
                                " -vf \"scale=" + std::to_string(sw) + ":" + std::to_string(sh) +
                                ":flags=lanczos,pad=720:" + std::to_string(format.Height()) +
                                ":(ow-iw)/2:(oh-ih)/2\" " + Quote(ref),
                            &status);
        EXPECT_EQ(status, 0);
        const double psnr = Psnr(got, ref);
        std::printf("%s: first slide %dx%d -> %dx%d, PSNR %.2f dB\n", format.name, w, h, sw, sh,
                    psnr);
        return psnr;
    }

    static constexpr double kTransition = 0.4, kPicture = 0.6;
    TempDir dir{"pxvn-mainroad"};
    fs::path out = dir / "disc";
    Format format{};
    std::unique_ptr<CProject> project = std::make_unique<CProject>();
    std::string endText;
};

const Format kFormats[] = {
    {"PAL 4:3", true, false},
    {"NTSC 16:9", false, true},
    {"NTSC 4:3", false, false},
    {"PAL 16:9", true, true},
};

}  // namespace

// 40 photographs, two music tracks and a menu, in two of the four formats.
TEST_F(MainRoad, FortyPhotographsWithMusicAndAMenu) {
    const std::vector<fs::path> photos = Photos(40);
    ASSERT_EQ(photos.size(), 40u);
    for (const Format& f : {kFormats[0], kFormats[1]}) {
        SCOPED_TRACE(f.name);
        Apply(f);
        project = std::make_unique<CProject>();
        CAlbum* a = PhotoAlbum("Wallpapers", photos);
        ASSERT_TRUE(a->InsertMusicFile(Tone(440, 20).string(), -1));
        ASSERT_TRUE(a->InsertMusicFile(Tone(660, 20).string(), -1));
        a->SetMusicFlags(ALBUM_MUSIC_FADE, 0);
        project->GetMenu().SetMenuType(CProjMenu::kMainPages);
        out = dir / (std::string("disc-") + (f.pal ? "pal" : "ntsc") + (f.wide ? "-wide" : ""));
        Owner owner;
        ASSERT_EQ(Build(owner), ASYNC_FINISHED) << endText;
        EXPECT_EQ(owner.MaxPercent(), 100);
        CheckDisc(1);
        EXPECT_GT(FirstSlidePsnr(photos[0]), 28.0);
        fs::remove_all(out);
    }
}

// 300 slides of the photographs in turn: the long album's disc reads as the
// short ones do.
TEST_F(MainRoad, ThreeHundredSlides) {
    const std::vector<fs::path> photos = Photos(40);
    ASSERT_EQ(photos.size(), 40u);
    std::vector<fs::path> many;
    for (std::size_t i = 0; i < 300; ++i)
        many.push_back(photos[i % photos.size()]);
    Apply(kFormats[0]);
    CAlbum* a = PhotoAlbum("Many", many);
    ASSERT_EQ(a->GetSlideCount(), 300);
    ASSERT_TRUE(a->InsertMusicFile(Tone(440, 20).string(), -1));
    a->SetMusicFlags(ALBUM_MUSIC_FADE, 0);
    project->GetMenu().SetMenuType(CProjMenu::kMainPages);
    Owner owner;
    ASSERT_EQ(Build(owner), ASYNC_FINISHED) << endText;
    CheckDisc(1);
}

// Photographs with clips of four kinds between them, and an album of the
// numbered clip between grey slides, in the other two formats.
TEST_F(MainRoad, PhotographsAndClipsOfFourKinds) {
    const std::vector<fs::path> photos = Photos(20);
    ASSERT_EQ(photos.size(), 20u);
    const std::vector<fs::path> clips = Clips();
    for (const Format& f : {kFormats[2], kFormats[3]}) {
        SCOPED_TRACE(f.name);
        Apply(f);
        project = std::make_unique<CProject>();
        CAlbum* a = PhotoAlbum("Mixed", photos, clips);
        ASSERT_EQ(a->GetSlideCount(), 20 + int(clips.size()));
        ASSERT_TRUE(a->InsertMusicFile(Tone(440, 20).string(), -1));
        ASSERT_TRUE(a->InsertMusicFile(Tone(660, 20).string(), -1));
        NumberedAlbum();
        project->GetMenu().SetMenuType(CProjMenu::kMainPages);
        out = dir / (std::string("disc-") + (f.pal ? "pal" : "ntsc") + (f.wide ? "-wide" : ""));
        Owner owner;
        ASSERT_EQ(Build(owner), ASYNC_FINISHED) << endText;
        CheckDisc(2);
        EXPECT_GT(FirstSlidePsnr(photos[0]), 28.0);

        // Every frame of the clip once, in order, through both transitions.
        const std::vector<int> numbers = ReadFrameNumbers(TitleVobs(out, 2), f);
        std::vector<int> read;
        for (int n : numbers)
            if (n >= 0)
                read.push_back(n);
        ASSERT_GT(read.size(), std::size_t(kNumberedFrames / 2));
        std::string seen;
        for (int n : read)
            seen += std::to_string(n) + " ";
        for (std::size_t i = 1; i < read.size(); ++i)
            ASSERT_EQ(read[i], read[i - 1] + 1) << seen;
        // Only the faintest frames of the fades go unread.
        EXPECT_LE(read.front(), 4) << seen;
        EXPECT_GE(read.back(), kNumberedFrames - 5) << seen;
        fs::remove_all(out);
    }
}

// Each fault ends the build with a clear text and no finished-looking disc;
// the build after it, with the fault gone, makes a disc that reads.
TEST_F(MainRoad, FaultsEndCleanlyAndTheNextBuildSucceeds) {
    const std::vector<fs::path> photos = Photos(6);
    ASSERT_EQ(photos.size(), 6u);
    const fs::path clip = Clips()[1];
    struct Case {
        const char* name;
        int cancelAt;  // percent at which the build is cancelled, or -1
        // Breaks the project or its world, and mends it again.
        std::function<void(MainRoad&, const fs::path&picture, const fs::path&clip)> breakIt, mend;
        std::vector<std::string> inText;
        // Cancelled once a status text that starts so has come, or null.
        const char* cancelOnStatus = nullptr;
        bool mounts = false;  // needs a file system of its own
    };
    const fs::path picture = dir / "own.jpg", ownClip = dir / "own.mp4";
    rlim_t fileLimit = 0;
    bool mounted = false;
    const std::string menuStatus = LoadDecoratedString(10553, 0).substr(0, 19);
    const std::string authorStatus = LoadDecoratedString(10144, 0);
    const Case cases[] = {
        {"picture removed after opening",
         -1,
         [](MainRoad&, const fs::path& p, const fs::path&) { fs::remove(p); },
         [&](MainRoad&, const fs::path& p, const fs::path&) { fs::copy_file(photos[2], p); },
         {"own.jpg", "Faults"}},
        {"picture cut short",
         -1,
         [](MainRoad&, const fs::path& p, const fs::path&) {
             pixvane::test::WriteFileBytes(p, pixvane::test::ReadFileBytes(p).substr(0, 300));
         },
         [&](MainRoad&, const fs::path& p, const fs::path&) {
             fs::copy_file(photos[2], p, fs::copy_options::overwrite_existing);
         },
         {"own.jpg", "Faults"}},
        {"picture cut in half",
         -1,
         [](MainRoad&, const fs::path& p, const fs::path&) {
             const std::string bytes = pixvane::test::ReadFileBytes(p);
             pixvane::test::WriteFileBytes(p, bytes.substr(0, bytes.size() / 2));
         },
         [&](MainRoad&, const fs::path& p, const fs::path&) {
             fs::copy_file(photos[2], p, fs::copy_options::overwrite_existing);
         },
         {"own.jpg", "Faults", "JPEG data ends early"}},
        {"unreadable clip",
         -1,
         [](MainRoad&, const fs::path&, const fs::path& c) {
             pixvane::test::WriteFileBytes(c, std::string(4096, 'x'));
         },
         [&](MainRoad&, const fs::path&, const fs::path& c) {
             fs::copy_file(clip, c, fs::copy_options::overwrite_existing);
         },
         {"own.mp4", "Faults"}},
        {"file size limit",
         -1,
         [&](MainRoad&, const fs::path&, const fs::path&) { fileLimit = 300000; },
         [&](MainRoad&, const fs::path&, const fs::path&) { fileLimit = 0; },
         {"Faults", "_cache", "File too large"}},
        {"full file system",
         -1,
         [&](MainRoad& t, const fs::path&, const fs::path&) {
             mounted = MountSmallFileSystem(t.out, 1 << 20);
         },
         [&](MainRoad& t, const fs::path&, const fs::path&) {
             if (mounted)
                 ::umount2(t.out.c_str(), MNT_DETACH);
             mounted = false;
         },
         {"Faults", (dir / "disc6" / "_cache").string(), "No space left on device"},
         nullptr,
         true},
        {"cancel at 10 %", 10, {}, {}, {}},
        {"cancel at 50 %", 50, {}, {}, {}},
        {"cancel at 80 %", 80, {}, {}, {}},
        {"cancel in the menu", -1, {}, {}, {}, menuStatus.c_str()},
        {"cancel while writing the disc", -1, {}, {}, {}, authorStatus.c_str()},
    };
    std::string skipped;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        out = dir / ("disc" + std::to_string(++number));
        fs::remove(picture);
        fs::copy_file(photos[2], picture);
        fs::copy_file(clip, ownClip, fs::copy_options::overwrite_existing);
        project = std::make_unique<CProject>();
        std::vector<fs::path> own = photos;
        own[2] = picture;
        CAlbum* a = PhotoAlbum("Faults", own);
        AddClip(*a, ownClip, kTransition);
        ASSERT_TRUE(a->InsertMusicFile(Tone(440, 20).string(), -1));
        project->GetMenu().SetMenuType(CProjMenu::kMainPages);
        if (c.breakIt)
            c.breakIt(*this, picture, ownClip);
        if (c.mounts && !mounted) {
            skipped += std::string(skipped.empty() ? "" : ", ") + c.name;
            continue;
        }

        Owner owner;
        std::optional<pixvane::test::FileSizeLimit> full(std::in_place, fileLimit);
        bool asked = false;
        std::size_t scanned = 0;
        const WPARAM end = Build(owner, [&](CDvdEngine& task) {
            bool now = c.cancelAt >= 0 && owner.MaxPercent() >= c.cancelAt;
            for (; c.cancelOnStatus && scanned < owner.got.size(); ++scanned)
                now = now || (owner.got[scanned].code == ASYNC_STATUS &&
                              owner.got[scanned].text.rfind(c.cancelOnStatus, 0) == 0);
            if (now && !asked) {
                asked = true;
                task.Abort();
            }
        });
        full.reset();
        if (c.cancelAt >= 0 || c.cancelOnStatus) {
            EXPECT_TRUE(asked);
            EXPECT_EQ(end, ASYNC_CANCELLED) << endText;
            EXPECT_EQ(endText, "");
        } else {
            EXPECT_EQ(end, ASYNC_FAILED) << endText;
            for (const std::string& part : c.inText)
                EXPECT_NE(endText.find(part), std::string::npos) << endText;
        }
        EXPECT_FALSE(DiscLooksFinished());
        // Nothing but the render cache's index and the streams that
        // finished: no disc folder, no part of a stream under a temporary
        // name.
        std::vector<fs::path> kept = {"_cache", fs::path("_cache") / "cache.map"};
        {
            CAssetMap cache(project.get(), 1);
            std::string stream;
            BOOL found = FALSE;
            cache.GetAssetPath(project->GetNextPlayableAlbum(nullptr), ASSET_PROGRAM, &stream,
                               &found);
            // The album finished before a cancel in the menu or the author
            // and is recorded for the next build; so may the menu page have.
            if (found)
                kept.push_back(fs::relative(stream, out));
            if (c.cancelOnStatus) {
                cache.MakeMenuStreamPath(project->GetMenu().GetPageAt(0), &stream);
                kept.push_back(fs::relative(stream, out));
            }
        }
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(out, ec)) {
            const fs::path left = fs::relative(e.path(), out);
            EXPECT_NE(std::find(kept.begin(), kept.end(), left), kept.end()) << left;
        }

        if (c.mend)
            c.mend(*this, picture, ownClip);
        Owner again;
        ASSERT_EQ(Build(again), ASYNC_FINISHED) << endText;
        int status = 0;
        const std::string ls = dvdtest::RunCapture("lsdvd " + Quote(out) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << ls;
        dvdtest::KeepForInspection(out.string());
        const dvdtest::PlayReport play = dvdtest::PlayThrough(out.string(), false);
        for (const std::string& e : play.errors)
            ADD_FAILURE() << e;
        EXPECT_TRUE(play.stopped);
        fs::remove_all(out);
    }
    if (!skipped.empty())
        GTEST_SKIP() << "Not run (this process may not mount a file system): " << skipped
                     << ". The file size limit row still covers a full disk.";
}

// A rebuild takes an album from the render cache only when nothing drawn into
// its frames or heard under them has changed, the files themselves included;
// the album has a clip, whose own sound is taken on first use.
TEST_F(MainRoad, ARebuildReusesOnlyWhatDidNotChange) {
    const std::vector<fs::path> photos = Photos(3);
    ASSERT_EQ(photos.size(), 3u);
    const fs::path clip = Clips()[1];
    const fs::path picture = dir / "own.jpg", music = dir / "own.wav";
    const std::string reused = LoadDecoratedString(10552, DS_PERIOD);
    const struct {
        const char* name;
        std::function<void()> edit;
        bool reuse;
    } cases[] = {
        {"nothing", [] {}, true},
        {"logo set", [&] { WriteSettingString("WmStd", photos[1].string().c_str()); }, false},
        {"picture edited in place",
         [&] { fs::copy_file(photos[2], picture, fs::copy_options::overwrite_existing); }, false},
        {"music edited in place",
         [&] { fs::copy_file(Tone(660, 20), music, fs::copy_options::overwrite_existing); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingString("WmStd", "");
        fs::copy_file(photos[0], picture, fs::copy_options::overwrite_existing);
        fs::copy_file(Tone(440, 20), music, fs::copy_options::overwrite_existing);
        project = std::make_unique<CProject>();
        CAlbum* a = PhotoAlbum("Edits", {picture, photos[1]});
        AddClip(*a, clip, kTransition);
        a->InsertMusicFile(music.string(), -1);
        out = dir / "edits";
        fs::remove_all(out);
        Owner first;
        ASSERT_EQ(Build(first), ASYNC_FINISHED) << endText;
        c.edit();
        Owner again;
        ASSERT_EQ(Build(again), ASYNC_FINISHED) << endText;
        const auto messages = again.Texts(ASYNC_MESSAGE);
        EXPECT_EQ(std::count(messages.begin(), messages.end(), reused), c.reuse ? 1 : 0);
    }
    WriteSettingString("WmStd", "");
}

// A disc of one album written over one of three: the older title sets' files
// would stay in VIDEO_TS and go onto the disc with it.
TEST_F(MainRoad, ADiscWrittenOverALargerOneKeepsNoOldTitleFiles) {
    const std::vector<fs::path> photos = Photos(3);
    ASSERT_EQ(photos.size(), 3u);
    for (int albums : {3, 1}) {
        project = std::make_unique<CProject>();
        for (int i = 0; i < albums; ++i)
            PhotoAlbum("Album " + std::to_string(i + 1), {photos[std::size_t(i)]});
        Owner owner;
        ASSERT_EQ(Build(owner), ASYNC_FINISHED) << endText;
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out / "VIDEO_TS"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VTS_01_0.BUP",
                                               "VTS_01_0.IFO", "VTS_01_1.VOB"}));
    CheckDisc(1);
}
