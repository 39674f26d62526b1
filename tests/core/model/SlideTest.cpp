/*
 * Exercises slides and the items, captions, sounds and effects they hold, from timing rules to the
 * stored form. The tests run on a fixture that registers the model classes and needs the generated
 * clips. Storage tests write a body with Store or Build and read it back with ReadBody under a
 * chosen version number, so older layouts are spelled out field by field. Settings, the effect
 * catalog, the random generator and the application context are shared by the whole process, so a
 * test sets the values it depends on and detaches local objects it has lent out.
 */
#include <gtest/gtest.h>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/Image.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/ModelUtil.h"
#include "core/model/Poster.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/model/Video.h"
#include "services/Settings.h"
#include "util/MD5.h"
#include "ModelMedia.h"
#include "ModelTestUtil.h"
#include "tests/support/ArchiveCause.h"

using namespace pixvane::test;

namespace {

// Registration has to come first because archives name the class of a stored object, such as
// "CImage", and the reader must be able to create it. A failed ASSERT in SetUp makes the test body
// be skipped, so no test runs without its clips.
class SlideModel : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        ASSERT_TRUE(Media().ok) << "ffmpeg could not make the test clips";
    }
};

// Effects as an effect manager would list them.
class Catalog : public IEffectCatalog {
public:
    std::vector<std::string> names;
    void GetEnabledTransitions(std::vector<std::string>& out) override { out = names; }
    // Answers only for kind 0 and a non-empty name. The two settings differ on purpose: one is
    // picked from four choices, the other from the range 10 to 20, so the random test covers both
    // ways of drawing a value.
    bool GetEffectDefaults(const std::string& name, int kind,
                           std::vector<CEffectSetting>& settings) override {
        if (kind != 0 || name.empty())
            return false;
        CEffectSetting dir("Dir", 0);
        dir.SetChoices({"Left", "Right", "Up", "Down"});
        CEffectSetting soft("Soft", 3);
        soft.SetRange(10, 20);
        settings = {dir, soft};
        return true;
    }
};

double PictureTime(const CSlide* slide) {
    double p = 0;
    slide->GetTimes(&p, nullptr, nullptr);
    return p;
}

// Condenses what a slide feeds into its digest to one string, so that two slides can be compared
// without going through their fields.
std::string Digest(const CSlide& slide) {
    MD5 md5;
    slide.AddToDigest(md5);
    return md5.hex_string();
}

// A slide holding every kind of item and everything an item can carry.
void FillSlide(CSlide& slide) {
    CImage picture("/pictures/a.jpg");
    picture.SetCropRect(0.1, -0.2, 0.5, 0.4);
    picture.SetRotation(1);
    // The first argument picks the direction and the second switches it, so after both calls both
    // flips are on.
    picture.SetFlip(TRUE, TRUE);
    picture.SetFlip(FALSE, TRUE);
    picture.SetFitMode(2);
    picture.SetAdjustments(0.25, -0.5);
    picture.SetMaskFile("/borders/mask.png");
    picture.SetFrameFile("/borders/frame.png");
    std::vector<RECT> faces{RECT{1, 2, 3, 4}};
    // The faces are set so that the round trip can show that they are not written with the
    // picture.
    picture.SetFaces(&faces, 10, 10);
    picture.AddKeyFrame(0.5, 0.1, 0.2, 1.5, 0.25, 0.75, 2, 1);
    slide.InsertItem(&picture, -1);
    // Adds one sample, numbered 1. The items are then picture, sample, clip and poster at indexes
    // 0 to 3, which later checks rely on.
    slide.AddSampleItems(1, 4);
    CVideo clip(Media().clip);
    clip.SetTrim(1, 3);
    clip.SetExtraTime(0.5);
    clip.SetSoundVolume(0.5);
    clip.GetSound(nullptr);
    slide.InsertItem(&clip, -1);
    CPoster poster("/menu/poster.png");
    poster.GetLabel().SetText("Poster");
    poster.SetLabelFlags(3);
    slide.InsertItem(&poster, -1);
    // The same clip serves as an item, as the composed video and as the slide's own sound, so the
    // media lists must merge three uses into one entry.
    slide.SetVideoFile(Media().clip.c_str());
    slide.SetShadow(TRUE);
    slide.GetSubtitle().SetText("Sub %num%");
    CTextCaption caption;
    caption.GetText().SetText("Caption");
    slide.InsertCaption(&caption, -1);
    slide.SetMultiEffect("Mosaro.so:Grid Four");
    slide.GetMultiEffectSettings().push_back(std::make_unique<CEffectSetting>("Cols", 3));
    slide.GetTransitionSettings().push_back(std::make_unique<CEffectSetting>("Dir", 2));
    slide.GetOwnSound().SetFile(Media().clip, TRUE);
    slide.SetBackgroundPicture("/pictures/back.jpg");
}

}  // namespace

TEST_F(SlideModel, DurationsCountTheFollowingTransition) {
    CAlbum album;
    double albumTime = 1;
    album.SetTransition("Fade Plugin", &albumTime);
    CSlide slide;
    slide.SetPictureTime(2);
    slide.SetTransitionTime(3);
    // Nothing follows the slide, so only its own times count: 2 + 3 = 5.
    EXPECT_DOUBLE_EQ(slide.GetDuration(), 5) << "without a container";
    CSlide* listed = album.InsertSlideCopy(&slide, -1);
    // As the last slide it is followed by the album's transition: 5 + 1 = 6.
    EXPECT_DOUBLE_EQ(listed->GetDuration(), 6);

    CSlide clipSlide;
    CVideo clip(Media().clip);  // 6 s
    clipSlide.InsertItem(&clip, -1);
    // Inserted in front, so the earlier slide moves to index 1 and its transition of 3 now follows
    // the clip.
    CSlide* first = album.InsertSlideCopy(&clipSlide, 0);
    // The slide after it (transition 3) follows.
    EXPECT_TRUE(first->FitToVideo(2));
    // The picture time is what remains of the clip: 6 - 2 - 3 = 1.
    EXPECT_NEAR(PictureTime(first), 1, 0.05);
    EXPECT_TRUE(first->FitToVideo(4));
    // 6 - 4 - 3 would be -1, so the picture time stops at 0.
    EXPECT_DOUBLE_EQ(PictureTime(first), 0);
    EXPECT_FALSE(listed->FitToVideo(-1));
    first->GetMainItem()->SetExtraTime(2);
    // The extra time is added to the clip's length: 6 + 2 = 8.
    EXPECT_NEAR(first->GetPlayDuration(), 8, 0.05);
    int count = -1;
    EXPECT_EQ(first->GetIndexInContainer(&count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first->GetNextSlide(), listed);
    EXPECT_EQ(listed->GetPrevSlide(), first);
    EXPECT_EQ(listed->GetNextSlide(), nullptr);
    slide.SetContainer(&album);  // names the album but is not in it
    // Membership is decided by the album's list, not by the container pointer. A slide that is not
    // found reports index 0, so that result alone does not prove it is in the album.
    EXPECT_EQ(slide.GetIndexInContainer(nullptr), 0);
    EXPECT_EQ(slide.GetPrevSlide(), nullptr);
}

TEST_F(SlideModel, TransitionsAndRandomChoices) {
    CSlide slide;
    slide.SetTransition("Wipe");
    slide.GetTransitionSettings().push_back(std::make_unique<CEffectSetting>("Dir", 1));
    // Setting the name already in use counts as no change and keeps the settings. A different name
    // clears them, since they belonged to the previous effect.
    EXPECT_FALSE(slide.SetTransition("Wipe"));
    EXPECT_EQ(slide.GetTransitionSettings().size(), 1u);
    EXPECT_TRUE(slide.SetTransition("Slide"));
    EXPECT_TRUE(slide.GetTransitionSettings().empty());
    EXPECT_THROW(slide.SetTransition(nullptr), std::exception);

    Catalog catalog;
    SetEffectCatalog(&catalog);
    slide.SetRandomTransition();
    EXPECT_EQ(slide.GetTransition(), "Slide") << "no transitions to choose from";

    catalog.names = {"A", "B", "C"};
    WriteSettingInt("RndEffConf", 0);
    // Seeding twice with the same number replays the sequence, so the test can foresee the draw
    // that SetRandomTransition will make.
    pixvane::model::SeedRandom(7);
    int pick = pixvane::model::NextRandom();
    pixvane::model::SeedRandom(7);
    slide.SetRandomTransition();
    EXPECT_EQ(slide.GetTransition(), catalog.names[static_cast<std::size_t>(pick % 3)]);
    // With the setting at 0 only the name is drawn, and the settings stay empty.
    EXPECT_TRUE(slide.GetTransitionSettings().empty());

    WriteSettingInt("RndEffConf", 1);
    pixvane::model::SeedRandom(9);
    // Three draws in a fixed order: the effect name, then the choice, then the range value.
    // Drawing in another order would break the expectations below.
    int r[3];
    for (int& x : r)
        x = pixvane::model::NextRandom();
    pixvane::model::SeedRandom(9);
    slide.SetRandomTransition();
    // Detached before the next ASSERT, which leaves the function on failure and would otherwise
    // keep a pointer to the destroyed local catalog.
    SetEffectCatalog(nullptr);
    ASSERT_EQ(slide.GetTransitionSettings().size(), 2u);
    EXPECT_EQ(slide.GetTransition(), catalog.names[static_cast<std::size_t>(r[0] % 3)]);
    EXPECT_EQ(slide.GetTransitionSettings()[0]->m_nValue, r[1] % 4);
    // The range includes both ends, 20 - 10 + 1 = 11 values. A draw of 25 would give 10 + 25 % 11
    // = 13.
    EXPECT_EQ(slide.GetTransitionSettings()[1]->m_nValue, 10 + r[2] % 11);
}

TEST_F(SlideModel, SeedsFollowOneCounterAcrossSlides) {
    CSlide a, b;
    // Each seed is the generator's first value after seeding with a
    // counter that started at the time in seconds and grows by one per call.
    unsigned now = static_cast<unsigned>(std::time(nullptr));
    bool found = false;
    // The counter's start is not known exactly: it may lie before this test's clock, and other
    // slides may have moved it on. The loop tries a window around now and ends only when c
    // explains the seed of a and c + 1 that of b, so a chance match on a alone does not stop it.
    for (unsigned c = now - 3600; c < now + 1000000 && !found; ++c) {
        pixvane::model::SeedRandom(c);
        if (pixvane::model::NextRandom() != a.GetRandomSeed())
            continue;
        pixvane::model::SeedRandom(c + 1);
        found = pixvane::model::NextRandom() == b.GetRandomSeed();
    }
    EXPECT_TRUE(found);
    CSlide copy(b);
    // A copy takes over the seed and does not draw one of its own.
    EXPECT_EQ(copy.GetRandomSeed(), b.GetRandomSeed());
}

TEST_F(SlideModel, SamplesCaptionsAndSeparateVideo) {
    CSlide slide;
    CImageSamp one(1, -1), three(3, -1);
    slide.InsertItem(&one, -1);
    slide.InsertItem(&three, -1);
    // New samples take the lowest free numbers. With 1 and 3 in use the two additions get 2 and 4,
    // placed at the end.
    slide.AddSampleItems(2, 5);
    std::vector<int> numbers;
    for (int i = 0; i < slide.GetItemCount(-1); ++i)
        numbers.push_back(static_cast<CImageSamp*>(slide.GetItem(i))->GetNumber());
    EXPECT_EQ(numbers, (std::vector<int>{1, 3, 2, 4}));
    // Kind 2 counts samples only, while -1 above counts items of every kind.
    EXPECT_EQ(slide.GetItemCount(2), 4);
    EXPECT_EQ(slide.GetMainItem(), nullptr) << "several items and no composed video";
    // The composed video stands in for the whole slide: it becomes the main item, of kind 3, and
    // supplies the file path until null removes it.
    slide.SetVideoFile("/v/composed.mpg");
    EXPECT_STREQ(slide.GetFilePath(), "/v/composed.mpg");
    EXPECT_EQ(slide.GetMainItem()->GetKind(), 3);
    EXPECT_EQ(slide.GetMainItem()->GetSlide(), &slide);
    slide.SetVideoFile(nullptr);
    EXPECT_EQ(slide.GetFilePath(), nullptr);

    for (const char* text : {"A", "B", "C"}) {
        CTextCaption c;
        c.GetText().SetText(text);
        slide.InsertCaption(&c, -1);
    }
    auto texts = [&] {
        std::string out;
        for (int i = 0; i < slide.GetCaptionCount(); ++i)
            out += slide.GetCaption(i)->GetText().GetText();
        return out;
    };
    // The listed captions go to the front in the given order and the rest keep theirs: from ABC, C
    // and A come first and B stays behind them.
    int order[] = {2, 0};
    slide.MoveCaptionsToFront(order, 2);
    EXPECT_EQ(texts(), "CAB");
    // One list has an index beyond the last caption, the other names a caption twice. Both must be
    // refused before the first move, or the order would be left half changed.
    for (auto bad : {std::vector<int>{0, 3}, std::vector<int>{1, 1}}) {
        EXPECT_THROW(slide.MoveCaptionsToFront(bad.data(), 2), std::invalid_argument);
        EXPECT_EQ(texts(), "CAB") << "nothing moves";
    }
}

TEST_F(SlideModel, SoundGoesThroughTheMainItem) {
    WriteSettingFloat("AudioFade", 2.5f);
    CSlide slide;
    int own = 0;
    // Without a main item the slide's own sound is used, and the flag is set to 1.
    EXPECT_EQ(&slide.GetSound(&own), &slide.GetOwnSound());
    EXPECT_EQ(own, 1);
    // Switching fades and ramps on takes their length from the AudioFade setting, here 2.5.
    slide.SetSoundFades(TRUE);
    slide.SetMusicRamps(TRUE);
    EXPECT_DOUBLE_EQ(slide.GetSoundFade(TRUE), 2.5);
    EXPECT_DOUBLE_EQ(slide.GetMusicRamp(FALSE), 2.5);
    CVideo clip(Media().clip);
    slide.InsertItem(&clip, -1);
    // With a clip as the main item, volume and fades set on the slide land on the clip.
    slide.SetSoundVolume(0.25);
    slide.SetSoundFade(FALSE, 1);
    EXPECT_DOUBLE_EQ(slide.GetMainItem()->GetSoundVolume(), 0.25);
    EXPECT_DOUBLE_EQ(slide.GetMainItem()->GetSoundFade(FALSE), 1);
    slide.GetSound(&own);
    EXPECT_EQ(own, 0) << "the clip's own sound track";
}

TEST_F(SlideModel, PlaceholdersTakeFileAndAlbumFacts) {
    CProject project;
    CAlbum* album = project.NewGroup("G")->GetAlbum(0);
    CSlide blank;
    album->InsertSlideCopy(&blank, -1);
    CSlide withPicture;
    withPicture.InsertPictureItem(Media().picture.c_str(), -1);
    // The second slide in the album, hence 2/2 in the first case.
    CSlide* listed = album->InsertSlideCopy(&withPicture, -1);
    // Belongs to no album and its file does not exist: the name still comes from the path, while
    // size, number and count expand to nothing.
    CSlide missing;
    missing.InsertPictureItem("/no/such/place/gone.jpg", -1);

    struct Case {
        const CSlide* slide;
        std::string expected;
    } cases[] = {
        {listed, "pic.pgm|1 KB|3 x 2||2/2|100%"},
        {&missing, "gone.jpg||||/|100%"},
        {&blank, "||||/|100%"},
    };
    for (const Case& c : cases) {
        CStyledString s;
        // The text between the macros stays, so empty values leave the bars and the slash
        // standing, and a doubled percent sign yields a single one.
        s.SetText("%file%|%filesize%|%size%|%desc%|%num%/%count%|100%%");
        c.slide->ExpandCaptionMacros(s);
        EXPECT_EQ(s.GetText(), c.expected);
    }
    listed->GetSubtitle().SetText("No. %num%");
    listed->GetSubtitle().SetSize(30);
    CStyledString out;
    // Expansion goes into a copy that takes over the style, size 30 included. The stored subtitle
    // keeps its macro, so the number can follow the slide when it moves.
    listed->GetSubtitleText(out);
    EXPECT_EQ(std::make_pair(out.GetText(), out.GetSize()),
              std::make_pair(std::string("No. 2"), 30));
    EXPECT_EQ(listed->GetSubtitle().GetText(), "No. %num%");
}

TEST_F(SlideModel, SizeTextsAndEscapes) {
    // Sizes are rounded up to whole units. 1048575 is just under 1 MB and so still reads 1024 KB,
    // while a single byte above 1 GB already reads 2 GB.
    std::pair<long long, const char*> sizes[] = {
        {1, "1 KB"},          {1048575, "1024 KB"}, {1048576, "1 MB"},
        {1073741824, "1 GB"}, {1073741825, "2 GB"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(FormatByteCount(bytes), text) << bytes;
    // An escape takes exactly two hex digits: in the first case 41 gives A, and BC stays as text.
    // Without two valid digits the input is left as it is.
    std::pair<std::string, std::string> escapes[] = {
        {"\\0x41BC", "ABC"},
        {"a\\0x41 b\\0x41", "aA bA"},
        {"\\0x5c0x42", "B"},  // an escaped backslash starts a new escape
        {"no \\0xZZ here", "no \\0xZZ here"},
        {"end \\0x", "end \\0x"},
    };
    for (auto [in, out] : escapes) {
        // Decoding works in place, so the input is copied and stays available for the failure
        // message.
        std::string text = in;
        DecodeHexEscapes(text);
        EXPECT_EQ(text, out) << in;
    }
}

TEST_F(SlideModel, EffectLibraryPartsAreNamesNotPaths) {
    // The library part ends at the last colon, so the one after a drive letter does not split the
    // name.
    EXPECT_EQ(GetEffectFilePart("C:\\fx\\Mosaro.dll:Grid"), "C:\\fx\\Mosaro.dll");
    EXPECT_EQ(GetEffectFilePart("Grid"), "");
    EXPECT_EQ(SetEffectFilePart("a:b:Grid", "Lib.so"), "Lib.so:Grid");
    // A name without a library part does not gain one.
    EXPECT_EQ(SetEffectFilePart("Grid", "Lib.so"), "Grid");
    // Loading keeps only the file name of the library, whether the folders are separated by
    // backslashes or slashes. The setter takes the text as given; the cut shows after reading.
    for (const char* stored : {"C:\\Program Files\\fx\\Mosaro.dll:Grid",
                               "/tmp/evil/Mosaro.dll:Grid", "Mosaro.dll:Grid"}) {
        CSlide slide;
        slide.SetMultiEffect(stored);
        Bytes body = Store(slide);
        CSlide read;
        ReadBody(body, 19, [&](CArchive& ar) { read.Serialize(ar); });
        EXPECT_EQ(read.GetMultiEffect(), "Mosaro.dll:Grid") << stored;
    }
}

TEST_F(SlideModel, MediaPathsAreCollectedListedAndRemapped) {
    CSlide slide;
    FillSlide(slide);
    std::map<std::string, int> map;
    slide.CollectMediaPaths(map);
    // Border files carry a value of their own, 259 for the mask and 258 for the frame. The clip
    // has a single key despite its three uses.
    EXPECT_EQ(map, (std::map<std::string, int>{{"/pictures/a.jpg", 0},
                                               {"/borders/mask.png", 259},
                                               {"/borders/frame.png", 258},
                                               {Media().clip, 0},
                                               {"/menu/poster.png", 0},
                                               {"/pictures/back.jpg", 0}}));
    std::vector<std::string> list;
    // The frame counts as listed already and is left out; the other files follow in slide order.
    std::map<std::string, int> seen{{"/borders/frame.png", 0}};
    slide.AppendMediaFiles(list, seen);
    EXPECT_EQ(list, (std::vector<std::string>{"/pictures/a.jpg", "/borders/mask.png", Media().clip,
                                              "/menu/poster.png", "/pictures/back.jpg"}));
    slide.RemapMediaPaths({{"/pictures/a.jpg", "Files\\a.jpg"},
                           {"/pictures/back.jpg", "Files\\back.jpg"},
                           {Media().clip, Media().mute}});
    EXPECT_EQ(slide.GetItem(0)->GetFilePath(), "Files\\a.jpg");
    EXPECT_EQ(slide.GetBackgroundPicture(), "Files\\back.jpg");
    EXPECT_STREQ(slide.GetFilePath(), Media().mute.c_str());
    EXPECT_EQ(slide.GetOwnSound().GetPath(), Media().mute);
}

TEST_F(SlideModel, EverythingRoundTripsByteForByte) {
    CProject project;
    CAlbum* album = project.NewGroup("G")->GetAlbum(0);
    CSlide full;
    FillSlide(full);
    album->InsertSlideCopy(&full, -1);
    CSlide single;
    CVideo clip(Media().clip);
    single.InsertItem(&clip, -1);
    single.GetSubtitle().SetText("clip");
    album->InsertSlideCopy(&single, -1);
    // Together the slides cover a full one, one with a single clip and one without items.
    CSlide empty;
    album->InsertSlideCopy(&empty, -1);

    Bytes first = Store(project);
    CProject back;
    ReadBody(first, 19, [&](CArchive& ar) { back.Serialize(ar); });
    // Storing the loaded project again shows a field that was lost, reordered or defaulted on the
    // way, even where no getter is checked.
    EXPECT_EQ(Store(back), first);

    const CSlide* a = project.GetAlbum(0)->GetSlide(0);
    const CSlide* b = back.GetAlbum(0)->GetSlide(0);
    EXPECT_EQ(Digest(*a), Digest(*b));
    ASSERT_EQ(b->GetItemCount(-1), 4);
    EXPECT_EQ(b->GetItem(1)->GetKind(), 2);
    EXPECT_EQ(static_cast<CImageSamp*>(b->GetItem(1))->GetNumber(), 1);
    EXPECT_EQ(b->GetItem(3)->GetKind(), 1);
    EXPECT_EQ(static_cast<CPoster*>(b->GetItem(3))->GetLabel().GetText(), "Poster");
    // Items point back to their slide, and after loading that must be the new slide and not the
    // stored one. The composed video needs the same link.
    EXPECT_EQ(b->GetItem(0)->GetSlide(), b);
    EXPECT_FALSE(b->GetItem(0)->HasFaces()) << "faces are found again, not stored";
    EXPECT_STREQ(b->GetFilePath(), Media().clip.c_str());
    EXPECT_EQ(b->GetMainItem()->GetSlide(), b);
    CSlide copy(*b);
    EXPECT_EQ(Digest(copy), Digest(*b));
    // Guards the comparisons above: a digest that came out the same for different slides would
    // prove nothing.
    EXPECT_NE(Digest(*b), Digest(*back.GetAlbum(0)->GetSlide(1)));
}

TEST_F(SlideModel, AMissingComposedVideoKeepsTheItemsAndIsRecorded) {
    CSlide slide;
    CImage a("/p/a.jpg"), b("/p/b.jpg");
    slide.InsertItem(&a, -1);
    slide.InsertItem(&b, -1);
    // Two items and a separate video: if the video is lost, there is still something to show.
    slide.SetVideoFile("/gone/composed.mpg");
    Bytes body = Build([&](CArchive& ar) { ar.WriteObject(&slide); });
    CMainDoc doc;
    // The archive reads through this file from the body's memory, so body and file must outlive
    // it.
    CMemFile file(body.data(), body.size());
    CArchive ar(&file, CArchive::load);
    // The reader records files it cannot find in the document attached to the archive, so this has
    // to happen before the read.
    ar.m_pDocument = &doc;
    pixvane::model::ObjectReadScope scope;
    CSlide* read = PXVN_READ_NEW_OBJECT(ar, CSlide, "slide");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetItemCount(-1), 2);
    // The composed video is dropped, and with two items no other file can speak for the slide.
    EXPECT_EQ(read->GetFilePath(), nullptr);
    std::string replacement;
    EXPECT_TRUE(doc.LookupMissingFile("/gone/composed.mpg", replacement));
    // A picture that is missing is recorded as well, but its item stays in the slide.
    EXPECT_TRUE(doc.LookupMissingFile("/p/b.jpg", replacement));
}

TEST_F(SlideModel, SlideBodiesOfVersionFifteenCarryOldItems) {
    // A version-15 slide: no shadow field, no own sound; one picture item
    // whose body has no border files and a zero trim length.
    Bytes body = Build([](CArchive& ar) {
        // The C++ type of each literal decides how many bytes are written: 0 is an int, 0.0 a
        // double, and a float needs its suffix. Changing a literal's type or place shifts
        // everything the reader takes after it.
        ar << std::string("T") << 1.0 << 2.0 << 0 << 0 << std::string();
        ar << 1.0 << 0.0 << 0.0 << 0.0 << 0 << 1.0 << 0.0 << 0.0;
        ar << static_cast<WORD>(0);
        ar << std::string("s") << std::string("Arial") << 24 << 0x222 << 0 << 0 << 0xFFFFFF;
        // The number of items, followed by the object itself.
        ar << 1;
        WriteNewClassTag(ar, "CImage");  // class 1, object 2
        ar << std::string("/p/a.jpg");
        ar << static_cast<WORD>(0);  // owner unknown to old writers
        ar << std::string("/s/x.mp3") << 0.0 << 0.0;
        ar << 0.0 << 1.0 << 0.5 << 0.0 << 0.0 << 1.0 << 0.0 << 0.0;
        ar << 0 << 2 << 0 << 1 << 0;
        ar << 0.0 << 0.0 << 0.0 << 0.0 << 1.0 << 1.0;
        ar << 1 << 0.5 << 0.0 << 0.0 << 1.0 << 1.0 << 0.0 << 0 << 0;
        ar << 0 << std::string() << 5 << 0 << 0;
    });
    CSlide slide;
    ReadBody(body, 15, [&](CArchive& ar) { slide.Serialize(ar); });
    ASSERT_EQ(slide.GetItemCount(1), 1);
    CAlbumItem* item = slide.GetItem(0);
    double s, l;
    item->GetTrim(&s, &l);
    // The start of 0.5 is kept, while a stored length of 0 is read as -1.
    EXPECT_EQ(std::make_pair(s, l), std::make_pair(0.5, -1.0));
    EXPECT_EQ(item->GetRotation(), 2);
    EXPECT_EQ(item->GetFlip(FALSE), 1);
    EXPECT_EQ(item->GetSound(nullptr).GetPath(), "/s/x.mp3");
    EXPECT_EQ(item->GetKeyFrameCount(), 1);
    // The body has no shadow field, so the slide must end up without one.
    EXPECT_EQ(slide.GetShadow(), 0);
}

TEST_F(SlideModel, TruncatedSlidesRaiseTheArchiveException) {
    CSlide slide;
    FillSlide(slide);
    Bytes body = Build([&](CArchive& ar) { ar.WriteObject(&slide); });
    // Cuts the stored slide after each possible number of bytes, short of the full length.
    // Wherever the data ends, within a number, a string or a nested object, the read has to fail
    // with an archive exception and not return a partial slide.
    for (std::size_t n = 0; n < body.size(); ++n) {
        Bytes cut(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n));
        ASSERT_NE(ReadCause([&] {
                      ReadBody(cut, 19, [&](CArchive& ar) {
                          pixvane::model::ObjectReadScope scope;
                          (void)PXVN_READ_NEW_OBJECT(ar, CSlide, "slide");
                      });
                  }),
                  0)
            << n;
    }
}

TEST_F(SlideModel, OldAlbumsWithItemObjectsMakeOneSlideEach) {
    WriteSettingInt("OldPanZoom", 0);
    Bytes body = Build([](CArchive& ar) {
        ar << std::string("Album") << std::string("legacy") << 1.0 << 2.0;
        ar << std::string("Wipe") << 1.5;
        ar << 0;  // dropped
        ar << 0;  // no music
        // Two item objects stand where newer albums hold slides, and each must come out as a slide
        // of its own.
        ar << 2;
        WriteNewClassTag(ar, "CImage");
        ar << std::string("/p/a.jpg") << std::string("Slide") << 4.0 << 2.0;
        // The region size of 50 becomes a key frame scale of 2.0, that is 100 / 50.
        ar << 0 << 1 << 50 << 50.0f << -20.0f << 0.0 << 0.0;  // dropped, one region
        ar << 0 << 7;                                         // captions, background
        WriteNewClassTag(ar, "CVideo");
        ar << Media().clip << std::string() << -1.0 << -1.0;
        ar << 90 << 50 << 149 << 60 << 0.5 << 0.5 << 1.0 << 1.0 << 0;
        ar << 0 << 0 << 0 << 100 << 0;  // music flags, fades, volume, dropped
    });
    CAlbum album;
    ReadBody(body, 13, [&](CArchive& ar) { album.Serialize(ar); });
    ASSERT_EQ(album.GetSlideCount(), 2);
    const CSlide* picture = album.GetSlide(0);
    // Transition and background were stored with the old item; after loading they belong to the
    // slide made around it.
    EXPECT_EQ(picture->GetTransition(), "Slide");
    EXPECT_EQ(picture->GetBackgroundColor(), 7u);
    EXPECT_DOUBLE_EQ(picture->GetMainItem()->GetKeyFrame(0)->scale, 2.0);
    const CSlide* clip = album.GetSlide(1);
    ASSERT_TRUE(clip->IsVideo());
    // The level was stored as a percentage: 60 / 100 = 0.6.
    EXPECT_DOUBLE_EQ(clip->GetMusicLevel(), 0.6);
    double s, l;
    clip->GetMainItem()->GetTrim(&s, &l);
    EXPECT_NEAR(s, 2.0, 0.01);
    EXPECT_DOUBLE_EQ(l, -1);
}

TEST_F(SlideModel, VersionElevenProjectsConvertOldCropToKeyFrames) {
    // A picture item body of version 11 with one crop rectangle.
    CProject project;
    CAlbum* album = project.NewGroup("G")->GetAlbum(0);
    TempDir dir;
    // The header alone tells the picture size.
    std::string path = (dir / "old.pgm").string();
    WriteFileBytes(path, "P5\n800 600\n255\n" + std::string(800 * 600, '\0'));
    Bytes item = Build([&](CArchive& ar) {
        ar << path << std::string("Wipe") << 3.0 << 1.0;
        ar << 0;
        // Two equal rectangles, each 600 - 200 = 400 wide. In a picture 800 wide that is half, so
        // the expected scale is 800 / 400 = 2.0, with one key frame per rectangle.
        ar << 200 << 150 << 600 << 450 << 200 << 150 << 600 << 450;
        ar << 0 << 0;
    });
    CImage picture;
    ReadBody(item, 11, [&](CArchive& ar) { picture.Serialize(ar); });
    // Reading alone does not convert the rectangles; the picture stays marked until the project's
    // conversion runs.
    ASSERT_FALSE(picture.IsConverted());
    // The conversion works on the project's own slides, so the picture has to be in an album
    // first. The result is therefore read from the album and not from the local picture.
    album->InsertItemAsSlide(&picture, -1);
    WriteSettingInt("AspRatio", 0);
    project.ConvertOldPanZoom();
    const CAlbumItem* converted = album->GetSlide(0)->GetMainItem();
    EXPECT_TRUE(static_cast<const CImage*>(converted)->IsConverted());
    ASSERT_EQ(converted->GetKeyFrameCount(), 2);
    EXPECT_DOUBLE_EQ(converted->GetKeyFrame(0)->scale, 2.0);
}

TEST_F(SlideModel, OldSlideBodiesLackShadowAndOwnSound) {
    // A slide without items of version v: the shadow came with 19, the own
    // sound with 16 (its fades with 18).
    auto body = [](double v) {
        // Writes the fields a given version had, in reading order, so one builder serves the
        // layouts on both sides of each change.
        return Build([v](CArchive& ar) {
            ar << std::string("T") << 1.0 << 2.0 << 0 << 0 << std::string();
            ar << 1.0 << 0.0 << 0.0 << 0.0 << 0 << 1.0 << 0.0 << 0.0;
            ar << static_cast<WORD>(0);  // no separate video
            if (v >= 19)
                ar << 1;
            ar << std::string("s") << std::string("Arial") << 24 << 0x2 << 0 << 0 << 0;
            if (v >= 16) {
                ar << std::string() << 0.0 << 12.0;
                if (v >= 18)
                    ar << 1.5 << 2.5;
            }
            ar << 0 << 0 << std::string() << 5 << 0 << 0;
        });
    };
    struct Case {
        double v;
        int shadow;
        double length, fadeIn;
    } cases[] = {{15, 0, -1, 0}, {16, 0, 12, 0}, {18, 0, 12, 1.5}, {19, 1, 12, 1.5}};
    for (const Case& c : cases) {
        CSlide slide;
        // Shadow and fade start with values that none of the cases expects from an older body. A
        // reader that skipped an absent field without resetting it would leave them in place and
        // fail.
        slide.SetShadow(TRUE);
        slide.GetOwnSound().SetFade(TRUE, 9);
        ReadBody(body(c.v), c.v, [&](CArchive& ar) { slide.Serialize(ar); });
        double start = -1, length = 0;
        slide.GetOwnSound().GetTrim(&start, &length);
        EXPECT_EQ(slide.GetShadow(), c.shadow) << c.v;
        EXPECT_DOUBLE_EQ(length, c.length) << c.v;
        EXPECT_DOUBLE_EQ(slide.GetOwnSound().GetFade(TRUE), c.fadeIn) << c.v;
        // This is the 5 near the end of the body. Getting it back shows that the reader was still
        // in step after the optional fields.
        EXPECT_EQ(slide.GetRandomSeed(), 5);
    }
}

TEST_F(SlideModel, SubtitlesShareTheProjectsColoursAndOldSizesAreRescaled) {
    CProject project;
    // The context is switched to a local project and put back below; only EXPECT checks lie
    // between, so a failure cannot skip the restore.
    CProject* before = GetAppContext()->GetProject();
    GetAppContext()->SetProject(&project);
    CSlide a, b;
    a.GetSubtitle().SetTextColor(0x123456);
    a.GetSubtitle().SetOutlineColor(0x654321);
    // Set through one slide and read through another: the colours are held by the project and not
    // by the subtitle.
    EXPECT_EQ(b.GetSubtitle().GetTextColor(), 0x123456u);
    COLORREF outline = 0;
    int width = -1;
    b.GetSubtitle().SetOutlineWidth(0);
    // A width of 0 means no outline, yet colour and width are still handed out.
    EXPECT_FALSE(b.GetSubtitle().GetOutline(&outline, &width));
    EXPECT_EQ(std::make_pair(outline, width), std::make_pair(COLORREF{0x654321}, 0));
    GetAppContext()->SetProject(before);

    // Old subtitles were sized for the output frame, today's for 240 lines.
    struct Case {
        double v;
        int pal, size, expected;
    } cases[] = {
        {18, 0, 24, 12}, {18, 1, 24, 10}, {19, 0, 24, 24}, {18, 0, 10, 10},  // 5 is too small
    };
    // Heights are 480 lines, or 576 with PAL: 24 * 240 / 480 = 12 and 24 * 240 / 576 = 10. A size
    // of 10 would shrink to 5 and is left alone, and version 19 is not rescaled.
    for (const Case& c : cases) {
        WriteSettingInt("PAL", c.pal);
        CSlide::CSubtitle stored;
        stored.SetSize(c.size);
        Bytes body = Store(stored);
        CSlide::CSubtitle read;
        // The same stored bytes are read as 18 or 19, so only the version number decides whether
        // the size changes.
        ReadBody(body, c.v, [&](CArchive& ar) { read.Serialize(ar); });
        EXPECT_EQ(read.GetSize(), c.expected) << c.v << " PAL " << c.pal << " size " << c.size;
    }
    // Settings outlive the test, so PAL is set back to 0 for the tests that follow.
    WriteSettingInt("PAL", 0);
}
