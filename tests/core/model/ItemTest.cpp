#include <gtest/gtest.h>

#include <cmath>

#include "core/model/CropRegions.h"
#include "core/model/EffectSetting.h"
#include "core/model/Image.h"
#include "core/model/ModelClasses.h"
#include "core/model/ModelUtil.h"
#include "core/model/Poster.h"
#include "core/model/Video.h"
#include "services/Settings.h"
#include "util/MD5.h"
#include "ModelMedia.h"
#include "ModelTestUtil.h"
#include "tests/support/ArchiveCause.h"

using namespace pixvane::test;

namespace {

class Item : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        ASSERT_TRUE(Media().ok) << "ffmpeg could not make the test clips";
    }
};

std::vector<double> Times(const CAlbumItem& item) {
    std::vector<double> out;
    for (const auto& k : item.GetKeyFrames())
        out.push_back(k->time);
    return out;
}

// The media-item part of a body of version v, as old versions wrote it.
struct BaseFields {
    std::string path = "/no/such/a.jpg";
    std::string legacyTransition = "Wipe";
    double legacyPicture = 0, legacyTransitionTime = -1;
    double trimStart = 0, trimLength = 0;
    std::vector<KeyFrame> frames;
};

void WriteBase(CArchive& ar, double v, const BaseFields& f) {
    ar << f.path;
    if (v >= 19)
        ar << std::string("/m/mask.png") << std::string("/m/frame.png");
    if (v < 15) {
        ar << f.legacyTransition;
        if (v >= 4)
            ar << f.legacyPicture << f.legacyTransitionTime;
        else
            ar << static_cast<int>(f.legacyPicture) << static_cast<int>(f.legacyTransitionTime);
        return;
    }
    ar << static_cast<WORD>(0);  // no owner
    ar << std::string() << 0.0 << -1.0;
    if (v >= 18)
        ar << 0.0 << 0.0;
    ar << 0.5 << 2.0 << f.trimStart << f.trimLength << 1.5 << 0.8 << 1.0 << 2.0;
    ar << 1 << 3 << 1 << 0 << 1;
    ar << 0.25 << -0.25 << 0.1 << -0.1 << 0.5 << 0.6;
    ar << static_cast<int>(f.frames.size());
    for (const KeyFrame& k : f.frames)
        ar << k.time << k.x << k.y << k.scale << k.opacity << k.rotation << k.easing << k.flag;
}

}  // namespace

TEST_F(Item, NewItemsShowTheWholePictureBetweenTwoKeyFrames) {
    CImage item("/p/a.jpg");
    ASSERT_EQ(Times(item), (std::vector<double>{0, 1}));
    for (const auto& k : item.GetKeyFrames()) {
        EXPECT_EQ(std::make_tuple(k->x, k->y, k->scale, k->opacity, k->rotation, k->easing),
                  std::make_tuple(0.0, 0.0, 1.0, 1.0, 0.0, 0));
    }
    double cx, cy, w, h;
    item.GetCropRect(&cx, &cy, &w, &h);
    EXPECT_EQ(std::make_tuple(cx, cy, w, h), std::make_tuple(0.0, 0.0, 1.0, 1.0));
    EXPECT_EQ(item.GetMaskFile(), nullptr);
    EXPECT_FALSE(item.HasFaces());
}

TEST_F(Item, KeyFramesStayInTimeOrderAndCloseOnesAreRemoved) {
    CImage item;
    item.ResetKeyFrames(TRUE);
    for (double t : {1.0, 0.5, 0.0, 0.995, 0.005})
        item.AddKeyFrame(t, t, 0, 1, 0, 1, 0, 0);
    KeyFrame* same = item.AddKeyFrame(0.5, 9, 0, 1, 0, 1, 0, 0);
    EXPECT_EQ(item.IndexOfKeyFrame(same), 3) << "an equal time goes after the one listed";
    same->time = 0.9;
    item.InsertKeyFrameSorted(same, TRUE);
    EXPECT_EQ(Times(item), (std::vector<double>{0, 0.005, 0.5, 0.9, 0.995, 1}));
    item.RemoveKeyFramesFrom(3);
    item.AddKeyFrame(0.995, 0, 0, 1, 0, 1, 0, 0);
    item.AddKeyFrame(1, 0, 0, 1, 0, 1, 0, 0);
    EXPECT_TRUE(item.RemoveCloseKeyFrames(0.01));
    EXPECT_EQ(Times(item), (std::vector<double>{0, 0.5, 1}));
    EXPECT_FALSE(item.RemoveCloseKeyFrames(0.01));
}

TEST_F(Item, TrimAndPlayLengthFollowTheClip) {
    CVideo clip(Media().clip);
    ASSERT_NEAR(clip.GetMediaDuration(), 6.0, 0.05);
    ASSERT_EQ(clip.GetFrameCount(), 150);
    double d = clip.GetMediaDuration();
    struct Case {
        double start, length;
        bool ok;
        double storedStart, storedLength;
    } cases[] = {
        {2, 10, true, 2, -1},  // runs past the end
        {d, 1, false, 2, -1},  // refused, nothing changes
        {-3, 2, true, 0, 2},
        {1, -0.5, true, 1, -0.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clip.SetTrim(c.start, c.length), c.ok ? TRUE : FALSE) << c.start;
        double s, l;
        clip.GetTrim(&s, &l);
        EXPECT_EQ(std::make_pair(s, l), std::make_pair(c.storedStart, c.storedLength)) << c.start;
    }
    clip.SetTrim(3, -1);
    clip.SetExtraTime(1.5);
    clip.SetExtraTime(-4);
    EXPECT_NEAR(clip.GetPlayLength(FALSE), d - 3, 1e-9);
    EXPECT_NEAR(clip.GetPlayLength(TRUE), d - 1.5, 1e-9);
    clip.SetTrim(3, 2);
    EXPECT_DOUBLE_EQ(clip.GetPlayLength(FALSE), 2);
    CImage picture(Media().picture);
    EXPECT_FALSE(picture.SetTrim(0, 1)) << "pictures have no duration";
}

TEST_F(Item, OrientationChangesMoveOrDropTheFaces) {
    CImage item("/p/a.jpg");
    std::vector<RECT> faces{RECT{20, 10, 120, 60}};
    item.SetFaces(&faces, 400, 300);
    item.SetFlip(FALSE, TRUE);
    EXPECT_EQ(std::make_tuple((*item.GetFaces())[0].left, (*item.GetFaces())[0].top,
                              (*item.GetFaces())[0].right, (*item.GetFaces())[0].bottom),
              std::make_tuple(20, 240, 120, 290));
    item.SetFlip(FALSE, TRUE);  // already on: no second mirroring
    item.SetFlip(TRUE, TRUE);
    EXPECT_EQ(std::make_tuple((*item.GetFaces())[0].left, (*item.GetFaces())[0].right),
              std::make_tuple(280, 380));
    item.SetRotation(0);
    EXPECT_TRUE(item.HasFaces());
    item.SetRotation(1);
    EXPECT_FALSE(item.HasFaces());
}

TEST_F(Item, CopiesTakeTheirOwnPartOnlyFromTheSameKind) {
    CImage picture("/p/a.jpg");
    picture.SetRotation(2);
    picture.AddLegacyCaption("old", 1, 2);
    std::vector<RECT> faces{RECT{1, 2, 3, 4}};
    picture.SetFaces(&faces, 10, 10);
    CVideo video(Media().clip);
    video.CopyFrom(picture);
    EXPECT_EQ(video.GetFilePath(), "/p/a.jpg");
    EXPECT_EQ(video.GetRotation(), 2);
    EXPECT_TRUE(video.HasFaces());
    CImage back;
    back.CopyFrom(video);
    EXPECT_TRUE(back.GetLegacyCaptions().empty());
    CImage same;
    same.CopyFrom(picture);
    EXPECT_EQ(same.GetLegacyCaptions().size(), 1u);

    CImageSamp sample(3, 7);
    std::unique_ptr<CAlbumItem> clone(sample.Clone());
    EXPECT_EQ(clone->GetKind(), 2);
    EXPECT_EQ(static_cast<CImageSamp*>(clone.get())->GetNumber(), 3);
    EXPECT_EQ(static_cast<CImageSamp*>(clone.get())->GetPictureNumber(), 7);
    Bytes body = Store(sample);
    CImageSamp read(5, 5);
    ReadBody(body, 19, [&](CArchive& ar) { read.Serialize(ar); });
    EXPECT_EQ(std::make_pair(read.GetNumber(), read.GetPictureNumber()), std::make_pair(5, 5))
        << "the numbers are not in the body";
    std::unique_ptr<CObject> made(RUNTIME_CLASS(CImageSamp)->CreateObject());
    EXPECT_EQ(static_cast<CImageSamp*>(made.get())->GetNumber(), 1);
    EXPECT_EQ(static_cast<CImageSamp*>(made.get())->GetPictureNumber(), -1);
}

TEST_F(Item, PostersTakeTheirKindFromTheExtension) {
    std::string upper = (Media().dir / "CLIP.MP4").string();
    std::filesystem::copy_file(Media().clip, upper);
    struct Case {
        std::string path;
        int kind;
        bool hasDuration;
    } cases[] = {
        {upper, 3, true}, {Media().picture + ".png", 1, false}, {"/x/notes.txt", 0, false}};
    for (const Case& c : cases) {
        CPoster poster(c.path.c_str());
        EXPECT_EQ(poster.GetKind(), c.kind) << c.path;
        EXPECT_EQ(poster.GetMediaDuration() > 5.9, c.hasDuration) << c.path;
    }
    CPoster a(upper.c_str());
    a.GetLabel().SetText("Holidays");
    a.SetLabelFlags(CPoster::kLabelNumber);
    a.SetLabelPos(1);
    a.SetPictureCustom(TRUE);
    a.SetVideoRange(1, 2);
    CPoster b;
    b.CopyFrom(a);
    double s, l;
    b.GetVideoRange(&s, &l);
    EXPECT_EQ(std::make_tuple(b.GetLabel().GetText(), b.GetLabelFlags(), b.GetLabelPos(),
                              b.IsPictureCustom(), s, l),
              std::make_tuple(std::string("Holidays"), 1, 1, TRUE, 1.0, 2.0));
    CImage source("/p/b.jpg");
    source.SetFlip(TRUE, TRUE);
    b.CopyMediaFrom(source);
    EXPECT_EQ(b.GetFilePath(), "/p/b.jpg");
    EXPECT_EQ(b.GetFlip(TRUE), TRUE);
    EXPECT_EQ(b.GetLabel().GetText(), "Holidays");
}

TEST_F(Item, AClipsOwnSoundFollowsItsTrimUntilAnotherFileReplacesIt) {
    CVideo clip(Media().clip);
    clip.SetTrim(1, 2);
    int separate = -1;
    CMusicFile& sound = clip.GetSound(&separate);
    EXPECT_EQ(separate, 0);
    EXPECT_EQ(sound.GetPath(), Media().clip);
    double s, l;
    sound.GetTrim(&s, &l);
    EXPECT_EQ(std::make_pair(s, l), std::make_pair(1.0, 2.0));

    sound.SetFile(Media().mute, TRUE);
    clip.GetSound(&separate);
    EXPECT_EQ(separate, 1);
    std::string upper = Media().clip;
    for (std::size_t i = upper.rfind('/') + 1; i < upper.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
    sound.SetFile(upper, TRUE);
    clip.SetTrim(2, 1);
    clip.GetSound(&separate);
    EXPECT_EQ(separate, 0) << "the clip's own path in any letter case";
    sound.GetTrim(&s, &l);
    EXPECT_EQ(std::make_pair(s, l), std::make_pair(2.0, 1.0));

    // A clip without sound is examined once; from then on it has no sound
    // of its own.
    CVideo mute(Media().mute);
    EXPECT_TRUE(mute.GetSound(&separate).GetPath().empty());
    EXPECT_EQ(separate, 0);
    mute.GetSound(&separate);
    EXPECT_EQ(separate, 1);
}

TEST_F(Item, MediaPathsAreCollectedWithTheirCodesAndRelinked) {
    CImage item("/p/a.jpg");
    item.SetMaskFile("/b/mask.png");
    item.SetFrameFile("/b/frame.png");
    item.GetSound(nullptr).SetFile("/s/song.mp3", TRUE);
    std::map<std::string, int> types;
    item.CollectMediaTypes(types);
    EXPECT_EQ(
        types,
        (std::map<std::string, int>{
            {"/p/a.jpg", 0}, {"/b/mask.png", 259}, {"/b/frame.png", 258}, {"/s/song.mp3", 0}}));
    std::vector<std::string> list;
    std::map<std::string, int> seen{{"/b/mask.png", 0}};
    item.CollectMediaPaths(list, &seen);
    EXPECT_EQ(list, (std::vector<std::string>{"/p/a.jpg", "/b/frame.png", "/s/song.mp3"}));
    item.RelinkMediaPaths(
        {{"/p/a.jpg", "/q/a.jpg"}, {"/s/song.mp3", "/t/song.mp3"}, {"/B/MASK.PNG", "/never"}});
    EXPECT_EQ(item.GetFilePath(), "/q/a.jpg");
    EXPECT_EQ(item.GetSound(nullptr).GetPath(), "/t/song.mp3");
    EXPECT_STREQ(item.GetMaskFile(), "/b/mask.png") << "look-ups are exact";
}

TEST_F(Item, DigestCoversTheItemButNotItsBorderFiles) {
    CImage a("/p/a.jpg"), b("/p/a.jpg");
    auto digest = [](const CAlbumItem& item) {
        MD5 md5;
        item.AddToDigest(md5);
        return md5.hex_string();
    };
    b.SetMaskFile("/b/mask.png");
    EXPECT_EQ(digest(a), digest(b));
    b.GetKeyFrame(1)->easing = 2;
    EXPECT_NE(digest(a), digest(b));
    a.GetKeyFrame(1)->easing = 2;
    a.SetFlip(FALSE, TRUE);
    EXPECT_NE(digest(a), digest(b));
}

// ---- bodies ----

TEST_F(Item, ItemBodiesOfEachVersionReadIntoTodaysItems) {
    struct Case {
        double v;
        double legacyPicture, legacyTransition;  // as stored
        double expectPicture, expectTransition;
        double trimLength, expectTrimLength;
    } cases[] = {
        {3, 5, 0, 5, -1, 0, -1},    // int32 times, 0 and -1 swapped
        {11, 0, -1, -1, 0, 0, -1},  // doubles, still swapped
        {13, 0, -1, 0, -1, 0, -1},  // kept as stored
        {16, 0, 0, -1, -1, 0, -1},  // a zero trim length meant "to the end"
        {19, 0, 0, -1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        BaseFields f;
        f.legacyPicture = c.legacyPicture;
        f.legacyTransitionTime = c.legacyTransition;
        f.trimLength = c.trimLength;
        f.frames = {KeyFrame{0.1, 0.2, 2, 0.5, 0.25, 0.7, 0, 1, 0},
                    KeyFrame{0, 0, 1, 1, 0, 0.2, 0, 0, 1}};
        Bytes body = Build([&](CArchive& ar) { WriteBase(ar, c.v, f); });
        CAlbumItem item;
        item.SetRotation(3);
        ReadBody(body, c.v, [&](CArchive& ar) { item.Serialize(ar); });
        double s, l;
        item.GetTrim(&s, &l);
        EXPECT_DOUBLE_EQ(l, c.expectTrimLength) << c.v;
        if (c.v < 15) {
            EXPECT_TRUE(item.m_bLegacy) << c.v;
            EXPECT_EQ(item.m_strLegacyTransition, "Wipe");
            EXPECT_EQ(std::make_pair(item.m_legacyPictureTime, item.m_legacyTransitionTime),
                      std::make_pair(c.expectPicture, c.expectTransition))
                << c.v;
            EXPECT_EQ(item.GetRotation(), 0);
            EXPECT_EQ(Times(item), (std::vector<double>{0, 1}));
            continue;
        }
        EXPECT_FALSE(item.m_bLegacy);
        EXPECT_EQ(item.GetMaskFile() != nullptr, c.v >= 19) << c.v;
        EXPECT_EQ(std::make_tuple(item.GetFitMode(), item.GetRotation(), item.GetFlip(TRUE),
                                  item.GetFlip(FALSE), item.GetAutoLevel(), item.GetExtraTime()),
                  std::make_tuple(1, 3, 1, 0, 1, 1.5));
        double cx, cy, w, h;
        item.GetCropRect(&cx, &cy, &w, &h);
        EXPECT_EQ(std::make_tuple(cx, cy, w, h), std::make_tuple(0.1, -0.1, 0.5, 0.6));
        ASSERT_EQ(Times(item), (std::vector<double>{0.2, 0.7})) << "sorted as they are added";
        const KeyFrame* k = item.GetKeyFrame(1);
        EXPECT_EQ(std::make_tuple(k->x, k->y, k->scale, k->opacity, k->rotation, k->easing, k->flag,
                                  k->reserved),
                  std::make_tuple(0.1, 0.2, 2.0, 0.5, 0.25, 1, 0, 0.0));
    }
    for (double v : {0.0, 20.0}) {
        Bytes body = Build([&](CArchive& ar) { WriteBase(ar, 19, BaseFields{}); });
        CAlbumItem item;
        EXPECT_EQ(ReadCause([&] { ReadBody(body, v, [&](CArchive& ar) { item.Serialize(ar); }); }),
                  CArchiveException::badSchema)
            << v;
    }
}

TEST_F(Item, OldPictureBodiesKeepTheirCropCaptionsAndBackground) {
    WriteSettingInt("ImgBkColor", 0x123456);
    struct Case {
        double v;
        bool rects, regions;
        int background;
        bool converted;
        COLORREF expectBackground;
    } cases[] = {
        {9, true, false, 0, false, 0},  // one rectangle, both ends
        {9, false, false, 0, true, 0},  // an all-zero rectangle: nothing to convert
        {11, true, false, -1, false, 0x123456},
        {12, false, true, 0x00AA00, true, 0x00AA00},
    };
    for (const Case& c : cases) {
        Bytes body = Build([&](CArchive& ar) {
            WriteBase(ar, c.v, BaseFields{});
            if (c.v >= 11)
                ar << 0;
            if (c.v < 12) {
                int r = c.rects ? 100 : 0;
                ar << 0 << 0 << r << r;
                if (c.v >= 10)
                    ar << 0 << 0 << r << r;
            } else {
                ar << 1 << 50 << 50.0f << -20.0f << 0.0 << 0.0;
            }
            ar << 1 << std::string("Hello") << 10 << 20;
            if (c.v >= 10)
                ar << c.background;
        });
        CImage picture;
        ReadBody(body, c.v, [&](CArchive& ar) { picture.Serialize(ar); });
        EXPECT_EQ(picture.IsConverted(), c.converted ? TRUE : FALSE) << c.v;
        EXPECT_EQ(picture.GetLegacyBackground(), c.expectBackground) << c.v;
        ASSERT_EQ(picture.GetLegacyCaptions().size(), 1u);
        EXPECT_EQ(picture.GetLegacyCaptions()[0].y, 20);
        if (c.regions) {
            const KeyFrame* k = picture.GetKeyFrame(0);
            EXPECT_EQ(std::make_tuple(k->x, k->y, k->scale), std::make_tuple(0.5, -0.2, 2.0));
        }
        if (c.v == 9 && c.rects) {
            picture.ConvertOldCrop(400, 400, 0, 3, 0);
            ASSERT_EQ(picture.GetKeyFrameCount(), 2);
            EXPECT_DOUBLE_EQ(picture.GetKeyFrame(0)->scale, 4.0);
            EXPECT_DOUBLE_EQ(picture.GetKeyFrame(1)->scale, 4.0);
            EXPECT_TRUE(picture.IsConverted());
        }
    }
}

TEST_F(Item, OldVideoBodiesTurnFramesIntoSeconds) {
    struct Case {
        double v;
        int start, end;
        double trimStart, trimLength;
    } cases[] = {{14, 50, 149, 2, -1}, {13, 25, 100, 1, 3}, {12, 0, 0, 0, -1}};
    for (const Case& c : cases) {
        BaseFields f;
        f.path = Media().clip;
        Bytes body = Build([&](CArchive& ar) {
            WriteBase(ar, c.v, f);
            ar << 80 << c.start << c.end;
            if (c.v >= 13)
                ar << 70 << 1.5 << 2.5 << 0.5 << 0.25 << 99;
        });
        CVideo video;
        ReadBody(body, c.v, [&](CArchive& ar) { video.Serialize(ar); });
        double s, l;
        video.GetTrim(&s, &l);
        EXPECT_NEAR(s, c.trimStart, 0.01) << c.v;
        EXPECT_NEAR(l, c.trimLength, 0.01) << c.v;
        EXPECT_DOUBLE_EQ(video.GetSoundVolume(), 0.8);
        EXPECT_EQ(video.m_nLegacyMusicLevel, c.v >= 13 ? 70 : 100);
        EXPECT_DOUBLE_EQ(video.GetSoundFade(FALSE), c.v >= 13 ? 2.5 : 0.0);
    }
}

TEST_F(Item, HostileItemBodiesRaiseTheArchiveException) {
    struct Case {
        const char* name;
        int cause;
        std::function<void(CArchive&)> write;
    } cases[] = {
        {"huge key-frame count", CArchiveException::endOfFile,
         [](CArchive& ar) {
             Bytes good = Build([](CArchive& a) { WriteBase(a, 19, BaseFields{}); });
             ar.Write(good.data(), good.size() - 4);
             ar << 1000000;
             KeyFrame k;
             ar << k.time << k.x << k.y << k.scale << k.opacity << k.rotation << 0 << 0;
         }},
        {"negative key-frame count", CArchiveException::genericException,
         [](CArchive& ar) {
             Bytes good = Build([](CArchive& a) { WriteBase(a, 19, BaseFields{}); });
             ar.Write(good.data(), good.size() - 4);
             ar << -5;
         }},
        {"owner that is no slide", CArchiveException::badClass,
         [](CArchive& ar) {
             ar << std::string("/a.jpg") << std::string() << std::string();
             WriteNewClassTag(ar, "CImage");
         }},
    };
    for (const Case& c : cases) {
        Bytes bytes = Build(c.write);
        CImage item;
        EXPECT_EQ(ReadCause([&] {
                      ReadBody(bytes, 19, [&](CArchive& ar) {
                          pixvane::model::ObjectReadScope scope;
                          item.Serialize(ar);
                      });
                  }),
                  c.cause)
            << c.name;
    }
}

// ---- old pan-and-zoom ----

TEST_F(Item, OldRectanglesBecomeRegions) {
    struct Case {
        RECT rect;
        int zoom;
        float x, y;
    } cases[] = {
        {{200, 150, 600, 450}, 50, 0, 0},   {{0, 0, 800, 300}, 50, 0, -0.9f},
        {{0, 0, 40, 30}, 10, -0.9f, -0.9f}, {{0, 0, 1600, 1200}, 100, 0, 0},
        {{0, 0, 0, 0}, 100, 0, 0},
    };
    for (const Case& c : cases) {
        CImage picture;
        picture.RectToRegion(c.rect, 800, 600, 0);
        float x, y;
        EXPECT_EQ(picture.GetCropRegions().Get(0, &x, &y), c.zoom) << c.rect.right;
        EXPECT_FLOAT_EQ(x, c.x) << c.rect.right;
        EXPECT_FLOAT_EQ(y, c.y) << c.rect.right;
    }
}

TEST_F(Item, RegionsBecomeKeyFrames) {
    struct Frame {
        double time, x, y, scale;
    };
    struct Case {
        const char* name;
        std::vector<CCropRegions::Region> regions;
        std::vector<Frame> frames;
    } cases[] = {
        {"one region", {{50, -20, 50, 0, 0}}, {{0, 0.5, -0.2, 2}, {1, 0.5, -0.2, 2}}},
        {"two regions",
         {{20, 10, 50, 0, 0}, {-20, 0, 100, 0, 4}},
         {{0, -0.2, 0.1, 2}, {1, 0.1, 0, 1}}},
        {"evenly spaced",
         {{0, 0, 100, 0, -1}, {0, 0, 100, 0, -1}, {0, 0, 100, 0, -1}},
         {{0, 0, 0, 1}, {0.5, 0, 0, 1}, {1, 0, 0, 1}}},
        {"no total time", {{0, 0, 100, 0, 0}, {0, 0, 50, 0, 0}}, {{0, 0, 0, 1}, {1, 0, 0, 2}}},
        // A damaged body's zoom of 0 gives a finite scale, never a division by zero.
        {"zero zoom", {{0, 0, 0, 0, 0}}, {{0, 0, 0, 100}, {1, 0, 0, 100}}},
        {"held regions",
         {{0, 0, 100, 1, 0}, {0, 0, 50, 1, 2}},
         {{0, 0, 0, 1}, {0.25, 0, 0, 1}, {0.75, 0, 0, 2}, {1, 0, 0, 2}}},
    };
    for (const Case& c : cases) {
        CImage picture;
        for (const auto& r : c.regions)
            picture.GetCropRegions().Add(r.x, r.y, r.zoom, r.hold, r.move);
        picture.RegionsToKeyFrames();
        ASSERT_EQ(picture.GetKeyFrameCount(), static_cast<int>(c.frames.size())) << c.name;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            const KeyFrame* k = picture.GetKeyFrame(static_cast<int>(i));
            EXPECT_NEAR(k->time, c.frames[i].time, 1e-9) << c.name << " " << i;
            EXPECT_NEAR(k->x, c.frames[i].x, 1e-6) << c.name << " " << i;
            EXPECT_NEAR(k->y, c.frames[i].y, 1e-6) << c.name << " " << i;
            EXPECT_NEAR(k->scale, c.frames[i].scale, 1e-9) << c.name << " " << i;
        }
    }
}

TEST_F(Item, TheOldMotionIsCutToThePictureTime) {
    CImage picture;
    picture.GetCropRegions().Add(0, 0, 100, 0, 0);
    picture.GetCropRegions().Add(80, -40, 20, 0, 5);
    picture.InterpolateRegions(1, 2, 1);
    float x, y;
    EXPECT_EQ(picture.GetCropRegions().Get(0, &x, &y), 80);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(20.0f, -10.0f));
    EXPECT_EQ(picture.GetCropRegions().Get(1, &x, &y), 40);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(60.0f, -30.0f));
    EXPECT_DOUBLE_EQ(picture.GetCropRegions().GetMoveTime(1), 5);
    EXPECT_EQ(picture.GetCropRegions().GetMinZoom(), 40);
}

// ---- effect settings ----

TEST_F(Item, RandomisedSettingsUseTheProcessGenerator) {
    CEffectSetting choice("Dir", 0);
    choice.SetChoices({"Left", "Right", "Up"});
    CEffectSetting range("Cols", 0);
    range.SetRange(5, 7);
    CEffectSetting frames("KeyFrames", 4);
    KeyFrame k[2];
    frames.SetKeyFrames(k, 2);
    CEffectSetting reversed("Bad", 9);
    reversed.SetRange(7, 5);

    pixvane::model::SeedRandom(42);
    int r1 = pixvane::model::NextRandom();
    int r2 = pixvane::model::NextRandom();
    pixvane::model::SeedRandom(42);
    for (CEffectSetting* s : {&choice, &range, &frames, &reversed})
        CEffectSetting::Randomize(s);
    EXPECT_EQ(choice.m_nValue, r1 % 3);
    EXPECT_EQ(range.m_nValue, 5 + r2 % 3);
    EXPECT_EQ(frames.m_nValue, 4);
    EXPECT_EQ(reversed.m_nValue, 9);

    CEffectSetting copy(choice);
    choice.SetChoices({"Other"});
    EXPECT_STREQ(copy.GetChoice(2), "Up") << "copies own their data";
    std::string longKey(300, 'k');
    CEffectSetting stored(longKey.c_str(), 1);
    EXPECT_EQ(std::string(stored.GetKey()), std::string(255, 'k'));
    EXPECT_EQ(std::make_tuple(stored.m_nType, stored.m_nDefault, stored.m_pData),
              std::make_tuple(0, -1, static_cast<void*>(nullptr)));
}
