/*
 * These tests pin how a project and its parts are written to and read from an archive. Helpers
 * build either a filled project or hand-written bytes; the tests store the object, load the bytes
 * under a chosen format version and compare bytes, fields and links between objects. Current
 * layouts are spelled out value by value, old versions are written as literal streams, and damaged
 * or absurd streams must end in a particular archive error or a null document. The last tests
 * cover what the document itself adds: header, media paths, packing and undo snapshots. The
 * fixture registers the model classes first, because objects are stored under their class names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/Image.h"
#include "core/model/MainDoc.h"
#include "core/model/MediaPath.h"
#include "core/model/MenuTmpl.h"
#include "core/model/Poster.h"
#include "core/model/ModelClasses.h"
#include "core/model/ProjMenuPage.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "services/Settings.h"
#include "ModelTestUtil.h"
#include "tests/support/ArchiveCause.h"
#include "SoundFixtures.h"
#include "tests/support/TempDir.h"

using namespace pixvane::test;

namespace {

// A 24-bit BMP of w x h pixels, all 0x40, with rows of 3 * w bytes (w a
// multiple of 4, so no padding).
std::string Bmp24(int w, int h) {
    // The 54 zero bytes are the 14-byte file header and the 40-byte info header; fields not set
    // below stay zero, which also means no compression.
    std::string bmp(54, '\0');
    // Writes v in little-endian order, as BMP wants it, whatever the byte order of the machine.
    auto put32 = [&](int at, int v) {
        for (int i = 0; i < 4; ++i)
            bmp[static_cast<std::size_t>(at + i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The size of the whole file: a 4 x 3 picture gives 54 + 36 = 90 bytes.
    put32(2, 54 + 3 * w * h);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    // Planes and bits per pixel are 16-bit fields. Setting the low byte is enough, since the high
    // one is already zero.
    bmp[26] = 1;
    bmp[28] = 24;
    // A positive height means rows run from the bottom up, which makes no difference here because
    // the pixels are all the same.
    return bmp + std::string(static_cast<std::size_t>(3 * w * h), '\x40');
}

// Registration runs before each test, so repeating it in one process has to be harmless. Reading
// by class name depends on it.
class Body : public ::testing::Test {
protected:
    void SetUp() override { RegisterModelClasses(); }
};

std::unique_ptr<CEffectSetting> Setting(const char* key, int value) {
    return std::make_unique<CEffectSetting>(key, value);
}

// Gives the same caption for the same arguments, so a test can build it again and compare it with
// a loaded one instead of keeping the original.
CTextCaption MakeCaption(const char* text, double x) {
    CTextCaption c;
    CStyledString& s = c.GetText();
    s.SetText(text);
    s.SetFace("Liberation Serif");
    s.SetSize(28);
    s.SetFlags(CStyledString::SS_BOLD | CStyledString::SS_ITALIC | CStyledString::SS_UNDERLINE | CStyledString::SS_RIGHT | CStyledString::SS_TOP);
    s.SetTextColor(0x102030);
    s.SetOutlineWidth(3);
    s.SetOutlineColor(0x405060);
    c.SetPosition(x, -0.2);
    c.SetTiming(0.5, 3.25);
    double share = 0.25;
    c.SetEffect("Glyph Wave", &share);
    return c;
}

// The pages the project's groups call for, then laid out by hand: two main
// pages of one and two album buttons and a group page of three, each with a
// title and navigation buttons; the pages differ in background, music and
// shadow, and one button has a picture of its own. The menu is in step with
// the project, so loading it (which resyncs the pages) changes nothing.
void FillMenu(CProjMenu& menu, const std::string& trackPath) {
    // The pages come from the project's groups, so the project must already have its groups and
    // albums when this runs; otherwise GetPage(1, 1) below would have no second main page to
    // return.
    menu.SetDefaultLayoutIndex(0);  // one button a page
    menu.SetMenuType(3);
    menu.GetPage(1, 1)->ApplyLayout(menu.GetLayoutAt(1), FALSE);  // 2.C
    menu.GetPage(2, 0)->ApplyLayout(menu.GetLayoutAt(6), FALSE);  // 3.C
    // Refits the pages to the groups now that two layouts have changed their button counts. The
    // values set by hand come after it, so this call cannot disturb them.
    menu.SyncPages(3);
    // number is 1 and 2 for the main pages and 3 for the group page, while GetPageAt counts from
    // 0.
    for (int number = 1; number <= menu.GetPageCount(3); ++number) {
        CProjMenuPage* page = menu.GetPageAt(number - 1);
        page->SetBackground("/menu/back" + std::to_string(number) + ".jpg");
        // Just the first page has the shadow, so a poster attached to the wrong page would report
        // the wrong flag after loading.
        page->SetButtonShadow(number == 1);
        // Gives 12.5, 25 and 37.5, so the duration also tells which page was loaded where.
        page->SetDuration(12.5 * number);
        if (number != 2) {
            page->GetMusic().SetFile(trackPath, TRUE);
            page->GetMusic().SetFade(FALSE, 0.5);
        }
        for (int i = 0; i < page->GetItemCount(); ++i) {
            CProjMenuPageItem* item = page->GetItem(i);
            // Each rectangle is 96 x 72 and shifted by its index: item 2 gets 20, 40, 116, 112. No
            // two items of a page share one.
            RECT r{10 * i, 20 * i, 10 * i + 96, 20 * i + 72};
            item->SetRect(&r);
            item->GetPoster().GetLabel().SetText("Button " + std::to_string(i));
            item->GetPoster().SetLabelPos(i % 4);
        }
    }
    CProjMenuPageItem* button = menu.GetPage(1, 1)->GetItemOfKind(1, 0);
    button->GetPoster().SetFilePath("/menu/button.png");
    // Comes after SetFilePath so that the menu takes the poster with its new picture. Loading
    // resyncs the pages, and the round trip checks that the picture is still on this button
    // afterwards.
    menu.StoreButtonPoster(button);
}

// Several groups and albums, slides with captions and settings, music,
// subtitle colours, a disc menu, burn settings.
void FillProject(CProject& p, const std::string& trackPath) {
    // A new group already has one album, which is why GetAlbum(0) can be used below without adding
    // any. The project ends with three albums: two in g1 and one in g2.
    CAlbumGrp* g1 = p.NewGroup("Summer");
    CAlbumGrp* g2 = p.NewGroup("Winter");
    g2->SetLoop(TRUE);
    CAlbum* a1 = g1->GetAlbum(0);
    CAlbum* a2 = g1->NewAlbum("Beach");
    g2->GetAlbum(0)->SetName("Snow");
    double t = 1.75;
    a1->SetTransition("Wipe Plugin", &t);
    // These two flags join the loop flag the album already has; the round trip expects all three
    // together.
    a1->SetMusicFlags(ALBUM_MUSIC_FADE | ALBUM_MUSIC_NORMALIZE, 0);
    a1->SetMusicFade(TRUE, 3);
    a1->SetMusicFade(FALSE, 6);
    a1->SetMusicVolume(80);
    // A track with an empty path is a valid list entry and counts as one, so a1 ends with two
    // tracks.
    CMusicFile silent;
    silent.SetFile("", TRUE);
    a1->InsertMusic(silent, -1);
    CMusicFile track(trackPath.c_str());
    track.SetFade(TRUE, 1.5);
    track.SetFade(FALSE, 2.5);
    a1->InsertMusic(track, -1);

    // Most times and levels differ from each other (4.5, 1.25, 0.75, 0.4), so fields read in the
    // wrong order show up as different bytes when the project is stored again.
    CSlide slide;
    slide.SetTransition("Fade Plugin");
    slide.SetPictureTime(4.5);
    slide.SetTransitionTime(1.25);
    slide.SetBackgroundKind(1);
    slide.SetBackgroundColor(0x332211);
    slide.SetBackgroundPicture("/pictures/back.jpg");
    slide.SetSoundOffset(0.75);
    slide.SetSoundPlayThrough(TRUE);
    slide.SetMusicLevel(0.4);
    slide.SetMusicRamp(TRUE, 1.0);
    slide.SetMusicRamp(FALSE, 2.0);
    slide.SetShadow(TRUE);
    slide.GetSubtitle().SetText("Day one");
    slide.SetMultiEffect("Grid Four");
    slide.GetMultiEffectSettings().push_back(Setting("Cols", 3));
    slide.GetTransitionSettings().push_back(Setting("Dir", 2));
    CTextCaption c1 = MakeCaption("First line\r\nSecond", 0.1);
    CTextCaption c2 = MakeCaption("Another", -0.3);
    // An index of -1 appends: "Another" becomes caption 1, which is where the round trip looks for
    // it.
    slide.InsertCaption(&c1, -1);
    slide.InsertCaption(&c2, -1);
    // The same slide goes into both albums of the first group, twice into a1 and once into a2. The
    // local one ends with this function, so the albums need copies of their own.
    a1->InsertSlideCopy(&slide, -1);
    a1->InsertSlideCopy(&slide, -1);
    a2->InsertSlideCopy(&slide, -1);

    // Must follow the groups and albums, because the menu's pages are derived from them.
    FillMenu(p.GetMenu(), trackPath);
    // a2 is the second album of the project, so the current index read back is 1.
    p.SetCurrentAlbum(a2);
    p.SetSubtitleColor(0x00FFEE);
    p.SetSubtitleOutlineColor(0x111111);
    // Given without a closing slash; the stored path has one, as the round trip shows.
    p.GetBurnInfo().SetOutputPath("/discs/summer");
}

// The body carries no version of its own, so whoever reads it back has to supply one, as the tests
// do with 19.
Bytes ProjectBody(CProject& p) {
    return Store(p);
}

// A whole project file: header for version v, then the body.
Bytes ProjectFile(const std::string& versionText, bool withFolder,
                  const std::function<void(CArchive&)>& body) {
    // The version is stored as text, not as a number, which lets tests write "19,00" or an empty
    // one. The folder and the packed flag are left out for the versions 9, 11 and 14 used here and
    // written for 15 and later.
    return Build([&](CArchive& ar) {
        ar << static_cast<DWORD>(0xCEFABEBA) << versionText;
        if (withFolder)
            ar << std::string("/old/place/") << 0;
        body(ar);
    });
}

// Any refusal shows as a null pointer without its reason. Tests that need the cause read through
// an archive and ReadCause instead.
std::unique_ptr<CMainDoc> Load(const Bytes& bytes) {
    return std::unique_ptr<CMainDoc>(
        LoadProjectFromMemory(bytes.data(), static_cast<int>(bytes.size())));
}

}  // namespace

TEST_F(Body, FullProjectRoundTripsByteForByte) {
    TempDir dir;
    // The track has to exist on disk while the project is loaded, or its path would be handled as
    // a missing file. The contents are WAV data despite the extension.
    WriteFileBytes(dir / "song.mp3", TinyWav(8000));
    CProject p;
    FillProject(p, (dir / "song.mp3").string());
    Bytes first = ProjectBody(p);

    CProject back;
    // Storing, loading and storing again must give equal bytes. A value left out of both
    // directions would pass that comparison, so the checks below also look at single fields and at
    // links between objects.
    ReadBody(first, 19, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(ProjectBody(back), first);

    ASSERT_EQ(back.GetGroupCount(), 2);
    EXPECT_EQ(back.GetGroup(1)->GetName(FALSE), "Winter");
    EXPECT_TRUE(back.GetGroup(1)->IsLoop());
    EXPECT_EQ(back.GetCurrentAlbumIndex(), 1);
    CAlbum* a1 = back.GetAlbum(0);
    // Owner links are part of what loading must restore: album to group here, slide to album
    // further down.
    EXPECT_EQ(a1->GetGroup(), back.GetGroup(0));
    EXPECT_EQ(a1->GetMusicCount(), 2);
    EXPECT_EQ(a1->GetMusicFlags(), ALBUM_MUSIC_LOOP | ALBUM_MUSIC_FADE | ALBUM_MUSIC_NORMALIZE);
    ASSERT_EQ(a1->GetSlideCount(), 2);
    CSlide* s = a1->GetSlide(1);
    EXPECT_EQ(s->GetContainer(), a1);
    ASSERT_EQ(s->GetCaptionCount(), 2);
    CTextCaption expected = MakeCaption("Another", -0.3);
    EXPECT_TRUE(s->GetCaption(1)->GetText() == expected.GetText());
    EXPECT_EQ(back.GetSubtitleColor(), 0x00FFEEu);
    EXPECT_EQ(back.GetBurnInfo().GetStoredOutputPath(), "/discs/summer/");

    // Pages land in their own lists and every item and poster hangs on the
    // page that holds it, so the posters report that page's shadow flag.
    CProjMenu& menu = back.GetMenu();
    // Two groups give two main pages. The single group page belongs to group 0, "Summer", which
    // has two albums.
    ASSERT_EQ(menu.GetPageCount(1), 2);
    ASSERT_EQ(menu.GetPageCount(2), 1);
    CProjMenuPage* group = menu.GetPage(2, 0);
    // Main pages come first in the overall order, so the first group page follows them at index 2.
    EXPECT_EQ(menu.GetPageAt(2), group);
    EXPECT_EQ(group->GetGroupIndex(), 0);
    EXPECT_EQ(group->GetLayoutName(), "3.C");
    for (int i = 0; i < 3; ++i) {
        CProjMenuPage* page = menu.GetPageAt(i);
        // One title, then 1, 2 or 3 buttons, then 4 navigation buttons: 6, 7 and 8 items.
        ASSERT_EQ(page->GetItemCount(), 1 + (i == 0 ? 1 : i == 1 ? 2 : 3) + 4);
        for (int n = 0; n < page->GetItemCount(); ++n) {
            CProjMenuPageItem* item = page->GetItem(n);
            EXPECT_EQ(item->GetPage(), page);
            EXPECT_EQ(item->GetPoster().GetOwnerPage(), page);
            EXPECT_EQ(item->GetPoster().GetOwnerFlags(), i == 0 ? 1 : 0);
        }
    }
    // "Winter" on the second main page keeps its own picture; the page's
    // second button has no group to show.
    CProjMenuPageItem* winter = menu.GetPage(1, 1)->GetItemOfKind(1, 0);
    EXPECT_EQ(winter->GetPoster().GetFilePath(), "/menu/button.png");
    EXPECT_TRUE(winter->GetPoster().IsPictureCustom());
    int type = 0, target = 0, extra = 0;
    winter->GetAction(&type, &target, &extra);
    EXPECT_EQ(std::tie(type, target, extra), std::make_tuple(1, 2, 0));
    // The main pages offer 1 + 2 = 3 buttons for two groups, so the third one is left over and
    // must be hidden rather than removed.
    EXPECT_TRUE(menu.GetPage(1, 1)->GetItemOfKind(1, 1)->IsHidden());
    EXPECT_DOUBLE_EQ(menu.GetPage(1, 1)->GetDuration(), 25.0);
}

TEST_F(Body, ProjectGroupAlbumAndMenuLayout) {
    // Must be set before the project is made: a new project takes its subtitle colour from the
    // settings, and the expected bytes contain it.
    WriteSettingInt("SubClr", 0x0A0B0C);
    CProject p;
    p.NewGroup("G");
    p.GetGroup(0)->SetLoop(TRUE);
    p.GetBurnInfo().SetOutputPath("/out");
    // The C++ type of each literal is part of the layout: 0 writes a four-byte int, 0.0 an
    // eight-byte double and std::string a string. Changing 2.0 to 2 would shift all that follows.
    Bytes expected = Build([](CArchive& ar) {
        ar << 1 << -1 << 1;                      // first number, current, groups
        ar << std::string("G") << 1 << -1 << 1;  // group: name, first, current, albums
        // The new group's album with its defaults: a name, a transition with its 2 seconds, then
        // the counts of music tracks and slides, both zero.
        ar << std::string("Album 1") << std::string("Fade Plugin") << 2.0 << 0 << 0;
        ar << 2 << 0 << 4 << 100;    // music flags, fades, volume
        ar << 1;                     // loop
        ar << 0x0A0B0C << 0;         // subtitle colours
        ar << 0 << 1 << 0 << 0;      // menu: type, reserved, pages
        ar << std::string("/out/");  // burn settings
    });
    EXPECT_EQ(ProjectBody(p), expected);
}

TEST_F(Body, SlideLayout) {
    CSlide slide;
    slide.SetTransition("T");
    slide.SetTransitionTime(1.0);
    slide.SetPictureTime(2.0);
    slide.SetBackgroundColor(0x10);
    CTextCaption c = MakeCaption("c", 0.0);
    slide.InsertCaption(&c, -1);
    slide.GetSubtitle().SetText("sub");
    slide.GetTransitionSettings().push_back(Setting("k", 7));
    // The seed differs from slide to slide, so the expected bytes take it from the object instead
    // of a literal.
    int seed = slide.GetRandomSeed();
    // The caption's own layout is taken as it comes, so this test pins the slide around it and not
    // the caption's fields.
    Bytes captionBody = Store(c);
    Bytes expected = Build([&](CArchive& ar) {
        // The transition time, 1.0, is stored before the picture time, 2.0.
        ar << std::string("T") << 1.0 << 2.0 << 0 << 0x10 << std::string();
        ar << 1.0 << 0.0 << 0.0 << 0.0 << 0 << 1.0 << 0.0 << 0.0;
        // A missing object is a two-byte zero tag, hence the WORD; a plain 0 would write four
        // bytes.
        ar << static_cast<WORD>(0) << 0;  // no separate video; shadow
        ar << std::string("sub") << std::string("Arial") << 14 << 0x222 << 0 << 0 << 0xFFFFFF;
        ar << std::string() << 0.0 << -1.0 << 0.0 << 0.0;  // own sound
        ar << 0 << 1;                                      // items, captions
        // The first object of a class carries the class name. The caption's body follows directly
        // after this tag.
        WriteNewClassTag(ar, "CTextCaption");
        ar.Write(captionBody.data(), captionBody.size());
        // The seed is followed by two setting lists, each led by its count: an empty one, then the
        // transition's single pair "k" and 7.
        ar << std::string() << seed << 0 << 1 << std::string("k") << 7;
    });
    EXPECT_EQ(Store(slide), expected);
}

TEST_F(Body, DocumentHeaderIsExact) {
    CMainDoc doc;
    doc.SetSavedFolder("/home/u/projects/");
    // The body comes from the same document, so a mismatch below can only lie in the header or in
    // where the body starts.
    Bytes body = ProjectBody(*doc.GetProject());
    auto header = [&](const std::string& folder, int packed) {
        return Build([&](CArchive& ar) {
            ar << static_cast<DWORD>(0xCEFABEBA) << std::string("19.00") << folder << packed;
            ar.Write(body.data(), body.size());
        });
    };
    // Without the document (undo snapshots) there is no folder.
    EXPECT_EQ(Build([&](CArchive& ar) { doc.Serialize(ar); }), header("", 0));
    // A package keeps the folder it was given, and is packed only once.
    doc.SetPacked(TRUE);
    // Storing has a side effect: it clears the document's packed flag. Two calls in a row
    // therefore give different bytes, and the order of the checks below matters.
    auto packed = [&] {
        return Build([&](CArchive& ar) {
            ar.m_pDocument = &doc;
            doc.Serialize(ar);
        });
    };
    // The first call writes the folder and a 1 and drops the flag. The second, with the flag gone
    // and no file path behind the archive, writes an empty folder and a 0.
    EXPECT_EQ(packed(), header("/home/u/projects/", 1));
    EXPECT_FALSE(doc.IsPacked());
    // Otherwise the folder of the file being written (none for memory).
    EXPECT_EQ(packed(), header("", 0));
}

TEST_F(Body, DocumentHeaderVersions) {
    CProject empty;
    Bytes body = ProjectBody(empty);
    auto file = [&](const char* version, bool folder) {
        return ProjectFile(version, folder,
                           [&](CArchive& ar) { ar.Write(body.data(), body.size()); });
    };
    auto ok = Load(file("19,00", true));  // a writer with a comma as decimal separator
    ASSERT_NE(ok, nullptr);
    EXPECT_DOUBLE_EQ(ok->GetFileVersion(), 19.0);
    EXPECT_EQ(ok->GetSavedFolder(), "/old/place/");
    EXPECT_EQ(Load(file("20.00", true)), nullptr);
    // The limit applies to the full number: 19.01 is refused although its whole part is 19. An
    // empty version text is refused too.
    EXPECT_EQ(Load(file("19.01", true)), nullptr);
    EXPECT_EQ(Load(file("", true)), nullptr);

    // Load hides the reason, so the same bytes are read once more directly to see that a too-new
    // version is reported as badSchema.
    CMainDoc doc;
    Bytes bad = file("20.00", true);
    CMemFile mem(bad.data(), bad.size());
    CArchive ar(&mem, CArchive::load);
    ar.m_pDocument = &doc;
    EXPECT_EQ(ReadCause([&] { doc.Serialize(ar); }), CArchiveException::badSchema);

    // Long enough to hold the leading four-byte mark, so the refusal comes from its value and not
    // from the data running out.
    Bytes notProject = {0x01, 0x02, 0x03, 0x04, 0x00};
    EXPECT_EQ(Load(notProject), nullptr);
}

// Each class checks the version for itself, so each one is read on its own here instead of through
// a project, whose check would come first and hide the others.
TEST_F(Body, VersionsZeroAndAboveNineteenAreRefused) {
    struct Target {
        const char* name;
        std::function<void(CArchive&)> read;
    };
    CProject project;
    CAlbumGrp group;
    CAlbum album;
    CSlide slide;
    CBurnInfo burn;
    CMusicFile track;
    CProjMenu menu;
    CMenuTmpl tmpl;
    CSlide::CSubtitle subtitle;
    CProjMenuPage page;
    CProjMenuPageItem item;
    Target targets[] = {
        {"project", [&](CArchive& ar) { project.Serialize(ar); }},
        {"group", [&](CArchive& ar) { group.Serialize(ar); }},
        {"album", [&](CArchive& ar) { album.Serialize(ar); }},
        {"slide", [&](CArchive& ar) { slide.Serialize(ar); }},
        {"burn", [&](CArchive& ar) { burn.Serialize(ar); }},
        {"track", [&](CArchive& ar) { track.Serialize(ar); }},
        {"menu", [&](CArchive& ar) { menu.Serialize(ar); }},
        {"menu template", [&](CArchive& ar) { tmpl.Serialize(ar); }},
        {"subtitle", [&](CArchive& ar) { subtitle.Serialize(ar); }},
        {"menu page", [&](CArchive& ar) { page.Serialize(ar); }},
        {"menu item", [&](CArchive& ar) { item.Serialize(ar); }},
    };
    // Gives a reader that misses the version check something to read, so it would not stop at once
    // with endOfFile and the failure would point at the check.
    Bytes plenty(64, 0);
    for (const Target& t : targets) {
        // 19.5 lies between the current version and the next whole one, so comparing whole numbers
        // would let it through.
        for (double v : {0.0, 19.5, 20.0}) {
            EXPECT_EQ(ReadCause([&] { ReadBody(plenty, v, t.read, false); }),
                      CArchiveException::badSchema)
                << t.name << " v" << v;
        }
    }
}

TEST_F(Body, TruncationAtEveryByteRaisesTheArchiveException) {
    CProject p;
    // An empty track path keeps the test free of files on disk; the body still has a music list,
    // slides, captions and menu pages to cut through.
    FillProject(p, "");
    Bytes body = ProjectBody(p);
    // Tries each prefix from 0 bytes up to one short of the whole. The full length is left out,
    // since it loads without an error.
    for (std::size_t n = 0; n < body.size(); ++n) {
        Bytes cut(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n));
        // A new target for each cut, because a failed read may leave the project half filled.
        CProject target;
        ASSERT_NE(
            ReadCause([&] { ReadBody(cut, 19, [&](CArchive& ar) { target.Serialize(ar); }); }), 0)
            << "prefix of " << n << " bytes";
    }
    // The same for a whole file, so the cuts also fall inside the header. Here the error must have
    // become a null result.
    CMainDoc doc;
    Bytes file = Build([&](CArchive& ar) { doc.Serialize(ar); });
    for (std::size_t n = 0; n < file.size(); ++n)
        ASSERT_EQ(Load(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n))), nullptr)
            << n;
    // The uncut file loads, which shows that the nulls above come from the cutting and not from
    // the bytes themselves.
    EXPECT_NE(Load(file), nullptr);
}

namespace {

// `object` stored alone holds one inner object of class `inner` whose first
// reference names `object` again (index 2). The chain made from it has n
// copies, each inner object naming a new copy instead, the last naming none:
// each copy is read inside the body of the one before.
Bytes NestedChain(CObject& object, const std::string& inner, int n) {
    // A single object stored once serves as the pattern. Its stream is: outer class tag, start of
    // the outer body, inner class tag, start of the inner body, the reference 2, and the rest of
    // both bodies.
    const Bytes one = Build([&](CArchive& ar) { ar.WriteObject(&object); });
    const auto name = std::search(one.begin(), one.end(), inner.begin(), inner.end());
    // The first byte pair 02 00 after the inner class name is taken for the reference. An inner
    // class that writes this pair earlier in its body would be cut in the wrong place.
    const Bytes backRef = {0x02, 0x00};
    const auto ref = std::search(name, one.end(), backRef.begin(), backRef.end());
    EXPECT_NE(ref, one.end());
    // A new class tag is a two-byte mark, a two-byte schema and a two-byte name length, then the
    // name. For "CSlide" the length is 6, so the body starts at 12.
    const std::size_t outerTag = 6 + (one[4] | one[5] << 8);
    const std::size_t innerTag = static_cast<std::size_t>(name - one.begin()) - 6;
    // Later copies name both classes by their indexes, 1 and 3.
    Bytes head(one.begin(), ref);
    // A class already seen is named by its index with the top bit set, low byte first: 0x8001
    // becomes 01 80, and 0x8003 below becomes 03 80.
    Bytes again = {0x01, 0x80};
    again.insert(again.end(), one.begin() + outerTag, one.begin() + innerTag);
    again.insert(again.end(), {0x03, 0x80});
    again.insert(again.end(), name + inner.size(), ref);
    // What remains of the inner body and of the outer body after the two-byte reference.
    const Bytes tail(ref + 2, one.end());
    // Starts at 1 because head already opens the first copy. For n = 4 three more are opened.
    for (int i = 1; i < n; ++i)
        head.insert(head.end(), again.begin(), again.end());
    // The innermost object names no owner, which ends the nesting.
    head.insert(head.end(), {0x00, 0x00});
    // Closes the copies from the inside out, one tail for each. With a wrong number of tails the
    // stream would not parse.
    for (int i = 0; i < n; ++i)
        head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// A slide with one picture, the picture's owner being the slide.
Bytes OwnerSlideChain(int n) {
    CSlide slide;
    CImage picture("/p/a.jpg");
    slide.InsertItem(&picture, -1);
    return NestedChain(slide, "CImage", n);
}

// A menu page with one item, the item's page being the page.
Bytes MenuPageChain(int n) {
    CProjMenuPage page;
    page.SetItemCount(0, 1);
    return NestedChain(page, "CProjMenuPageItem", n);
}

}  // namespace

// The counterpart of the 30000-deep cases below: the limit on nesting must still leave room for
// owners four deep.
TEST_F(Body, OwnersNestedAsDeepAsARealProjectLoad) {
    ReadBody(OwnerSlideChain(4), 19, [](CArchive& ar) {
        std::unique_ptr<CSlide> slide(static_cast<CSlide*>(ar.ReadObject(RUNTIME_CLASS(CSlide))));
        ASSERT_NE(slide, nullptr);
        EXPECT_EQ(slide->GetMainItemPath(), "/p/a.jpg");
        // In the stream this picture names the second copy of the slide as its owner. After
        // loading it must belong to the slide that holds it.
        EXPECT_EQ(slide->GetItem(0)->GetSlide(), slide.get());
    });
    ReadBody(MenuPageChain(4), 19, [](CArchive& ar) {
        std::unique_ptr<CProjMenuPage> page(
            static_cast<CProjMenuPage*>(ar.ReadObject(RUNTIME_CLASS(CProjMenuPage))));
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->GetItemCount(), 1);
        // As with the slide, the page named in the stream gives way to the page that holds the
        // item.
        EXPECT_EQ(page->GetItem(0)->GetPage(), page.get());
    });
}

TEST_F(Body, HostileCountsAndReferencesAreRefused) {
    // Huge counts must end in endOfFile: the reader has to run into the end of the data instead of
    // first making room for the number it was told. Values that cannot be right, such as a
    // negative count, end in genericException.
    struct Case {
        const char* name;
        int cause;
        std::function<void(CArchive&)> write;
    } cases[] = {
        {"huge group count", CArchiveException::endOfFile,
         [](CArchive& ar) { ar << 1 << -1 << 0x7FFFFFFF; }},
        {"negative group count", CArchiveException::genericException,
         [](CArchive& ar) { ar << 1 << -1 << -1; }},
        {"huge album count", CArchiveException::endOfFile,
         [](CArchive& ar) { ar << 1 << -1 << 1 << std::string("G") << 1 << -1 << 0x40000000; }},
        {"huge slide count", CArchiveException::endOfFile,
         [](CArchive& ar) {
             // One group "G" with one album, then in the next line the album up to its slide
             // count. The cases below repeat this prefix to reach the slide list.
             ar << 1 << -1 << 1 << std::string("G") << 1 << -1 << 1;
             ar << std::string("A") << std::string("T") << 1.0 << 0 << 0x10000000;
         }},
        {"slide repeated by reference", CArchiveException::badIndex,
         [](CArchive& ar) {
             CSlide slide;
             Bytes slideBody = Store(slide);
             ar << 1 << -1 << 1 << std::string("G") << 1 << -1 << 1;
             ar << std::string("A") << std::string("T") << 1.0 << 0 << 2;
             // Nothing before this point in the stream is an object, so the numbering starts here.
             WriteNewClassTag(ar, "CSlide");  // class index 1, object index 2
             ar.Write(slideBody.data(), slideBody.size());
             // A valid reference in the archive's terms, yet accepting it would put one slide
             // object into the list twice.
             ar << static_cast<WORD>(2);  // the same object again
             // The rest of a complete body: music options, group loop, two colours, an empty menu
             // and the output path. With it in place the refusal cannot come from missing data.
             ar << 2 << 0 << 4 << 100 << 0 << 0 << 0 << 0 << 1 << 0 << 0 << std::string();
         }},
        {"huge menu page count", CArchiveException::endOfFile,
         [](CArchive& ar) { ar << 1 << -1 << 0 << 0 << 0 << 3 << 1 << 0x7FFFFFFF; }},
        {"huge menu item count", CArchiveException::endOfFile,
         [](CArchive& ar) {
             CProjMenuPage page;
             Bytes body = Store(page);  // ends in its item count
             // No groups, two colours, then a menu of type 3 with its reserved value and one page.
             ar << 1 << -1 << 0 << 0 << 0 << 3 << 1 << 1;
             WriteNewClassTag(ar, "CProjMenuPage");
             // Drops the four bytes of the stored item count, so that another count can take their
             // place.
             ar.Write(body.data(), body.size() - 4);
             ar << 0x7FFFFFFF;
         }},
        {"menu item of no known kind", CArchiveException::genericException,
         [](CArchive& ar) {
             CProjMenuPage page;
             Bytes body = Store(page);
             ar << 1 << -1 << 0 << 0 << 0 << 3 << 1 << 1;
             WriteNewClassTag(ar, "CProjMenuPage");  // class 1, page 2
             ar.Write(body.data(), body.size() - 4);
             ar << 1;
             WriteNewClassTag(ar, "CProjMenuPageItem");
             // The page reference is valid, which leaves the kind as the reason for the refusal.
             ar << static_cast<WORD>(2) << 6 << 0;  // page, kind, hidden
         }},
        // A few hundred kilobytes that used to overflow the stack.
        {"owner slides nested 30000 deep", CArchiveException::genericException,
         [](CArchive& ar) {
             ar << 1 << -1 << 1 << std::string("G") << 1 << -1 << 1;
             ar << std::string("A") << std::string("T") << 1.0 << 0 << 1;
             // The chain uses fixed indexes counted from its own first object, so it fits here
             // only because no object comes before it.
             Bytes chain = OwnerSlideChain(30000);
             ar.Write(chain.data(), chain.size());
         }},
        {"menu pages nested 30000 deep", CArchiveException::genericException,
         [](CArchive& ar) {
             ar << 1 << -1 << 0 << 0 << 0 << 3 << 1 << 1;
             // The chain takes the place of the single announced page; as with the slides, nothing
             // before it has used up an index.
             Bytes chain = MenuPageChain(30000);
             ar.Write(chain.data(), chain.size());
         }},
        {"unknown slide class", CArchiveException::badClass,
         [](CArchive& ar) {
             ar << 1 << -1 << 1 << std::string("G") << 1 << -1 << 1;
             ar << std::string("A") << std::string("T") << 1.0 << 0 << 1;
             // No class of this name is registered, so there is nothing to make. The next test
             // covers a class that is registered but does not belong here.
             WriteNewClassTag(ar, "CNoSuchSlide");
         }},
    };
    for (const Case& c : cases) {
        Bytes bytes = Build(c.write);
        // Each case gets its own project, so leftovers of one failed load cannot affect the next.
        CProject target;
        EXPECT_EQ(
            ReadCause([&] { ReadBody(bytes, 19, [&](CArchive& ar) { target.Serialize(ar); }); }),
            c.cause)
            << c.name;
    }
}

// A registered picture class that no project body holds.
int g_strays = 0;
class CStray : public CImage {
    DECLARE_SERIAL(CStray)
public:
    // The archive makes objects through the default constructor, so this counts how many stray
    // ones a load has made.
    CStray() { ++g_strays; }
};
IMPLEMENT_SERIAL(CStray, CImage, 0)

TEST_F(Body, OnlyTheBodysOwnClassesAreMade) {
    CProject p;
    CSlide slide;
    CImage picture("/p/a.jpg");
    slide.InsertItem(&picture, -1);
    p.NewGroup("G")->GetAlbum(0)->InsertSlideCopy(&slide, -1);
    Bytes body = ProjectBody(p);
    // Both names have six letters, so overwriting one with the other leaves the stored name length
    // and all later positions valid.
    const std::string from = "CImage", to = "CStray";
    auto at = std::search(body.begin(), body.end(), from.begin(), from.end());
    ASSERT_NE(at, body.end());
    std::copy(to.begin(), to.end(), at);

    // An archive told to take any registered class reads the stray one.
    const std::vector<const CRuntimeClass*> any;
    CProject open;
    ReadBody(body, 19, [&](CArchive& ar) {
        ar.SetLoadableClasses(&any);
        open.Serialize(ar);
    });
    // Shows that the altered body is readable in itself, so the refusal further down is due to the
    // class alone.
    ASSERT_EQ(g_strays, 1);
    EXPECT_EQ(open.GetAlbum(0)->GetSlide(0)->GetMainItemPath(), "/p/a.jpg");
    // Back to zero, so that the last check counts just what the refused load makes.
    g_strays = 0;

    CProject target;
    EXPECT_EQ(ReadCause([&] { ReadBody(body, 19, [&](CArchive& ar) { target.Serialize(ar); }); }),
              CArchiveException::badClass);
    EXPECT_EQ(g_strays, 0) << "a refused class is never made";
}

// ---- older versions ----

namespace {

void WriteLegacyRecord(CArchive& ar, const std::string& path, int picture, int transition,
                       const std::vector<std::tuple<std::string, int, int>>& captions) {
    // The two times are whole seconds and come just before the caption count. Each caption is a
    // text with its position in pixels.
    ar << path << std::string("Wipe") << 0 << 0 << 0 << 0 << picture << transition
       << static_cast<int>(captions.size());
    for (const auto& [text, x, y] : captions)
        ar << text << x << y;
}

}  // namespace

TEST_F(Body, AlbumVersionOneIsAListOfReadablePictures) {
    TempDir dir;
    // Not a real JPEG: for this load a picture counts as readable when its file is there.
    WriteFileBytes(dir / "a.jpg", "jpeg");
    Bytes v1 = Build([&](CArchive& ar) {
        ar << std::string("Old") << std::string("legacy") << 0 << 0;  // name, old transition
        ar << 0;                                                      // no music
        // WriteCount stores a small number in two bytes, while the counts of later versions are
        // four-byte ints.
        ar.WriteCount(2);
        ar << (dir / "missing.jpg").string() << (dir / "a.jpg").string();
    });
    CAlbum album;
    ReadBody(v1, 1, [&](CArchive& ar) { album.Serialize(ar); });
    // The list names two files, and the missing one is dropped without failing the load.
    ASSERT_EQ(album.GetSlideCount(), 1);
    EXPECT_EQ(album.GetSlide(0)->GetMainItemPath(), (dir / "a.jpg").string());
    // Version 1 stores no music flags, so the album keeps its default.
    EXPECT_EQ(album.GetMusicFlags(), ALBUM_MUSIC_LOOP);
}

TEST_F(Body, AlbumVersionsBeforeTenUseLegacyRecords) {
    // The transition time in seconds that applies where an old body gives none: the album's 3.0
    // and the first slide's 3.0 below come from it.
    WriteSettingInt("EffDelay", 3);
    TempDir dir;
    // 1000 x 600 picture: canvas 1000 x 750, 75 lines above the picture.
    std::string bmp = Bmp24(1000, 600);
    WriteFileBytes(dir / "wide.bmp", bmp);
    std::string wide = (dir / "wide.bmp").string();

    struct Case {
        double v;
        bool loopField;
    } cases[] = {{3, false}, {9, true}};
    for (const Case& c : cases) {
        Bytes body = Build([&](CArchive& ar) {
            ar << std::string("Old") << std::string("legacy") << 0 << 0 << 0;  // ..., no music
            ar << 2;
            WriteLegacyRecord(ar, "/nowhere/p.jpg", 5, 0, {{"{\\rtf1 Hello}", 400, 300}});
            WriteLegacyRecord(ar, wide, -1, 4, {{"Wide", 400, 300}});
            ar << 7;  // music flags: bit value 1 is dropped
            if (c.loopField)
                ar << 1;
        });
        // The loop value stands in the album's record but belongs to the group, so the album needs
        // a group to pass it on to.
        CAlbumGrp group;
        CAlbum* album = group.NewAlbum("x");
        ReadBody(body, c.v, [&](CArchive& ar) { album->Serialize(ar); });
        // 7 without the bit of value 1 leaves 6.
        EXPECT_EQ(album->GetMusicFlags(), 6) << c.v;
        EXPECT_EQ(group.IsLoop(), c.loopField ? 1 : 0) << c.v;
        std::string name;
        double albumTime = 0;
        album->GetTransition(&name, &albumTime);
        EXPECT_DOUBLE_EQ(albumTime, 3.0);
        ASSERT_EQ(album->GetSlideCount(), 2);

        // Times: 0 meant "none" (-1), -1 meant 0.
        double p = 0, t = 0;
        CSlide* first = album->GetSlide(0);
        first->GetTimes(&p, &t, nullptr);
        EXPECT_EQ(first->GetTransition(), "Wipe");
        EXPECT_DOUBLE_EQ(p, 5.0);
        EXPECT_DOUBLE_EQ(t, 3.0);  // none stored: the setting stays
        ASSERT_EQ(first->GetCaptionCount(), 1);
        CTextCaption* caption = first->GetCaption(0);
        double x = 1, y = 1, start = 0, duration = 0;
        caption->GetPosition(&x, &y);
        caption->GetTiming(&start, &duration);
        // The old caption is RTF; its markup is removed and the plain text kept.
        EXPECT_EQ(caption->GetText().GetText(), "Hello");
        // The picture is missing, so its size is unknown. The pixel position 400, 300 comes out as
        // the middle, as it would on a canvas of 800 x 600.
        EXPECT_DOUBLE_EQ(x, 0.0);
        EXPECT_DOUBLE_EQ(y, 0.0);
        // The old record has no caption times. The expected start equals the 3-second transition
        // and the duration equals the 5-second picture time.
        EXPECT_DOUBLE_EQ(start, 3.0);
        EXPECT_DOUBLE_EQ(duration, 5.0);

        CSlide* second = album->GetSlide(1);
        second->GetTimes(&p, &t, nullptr);
        EXPECT_DOUBLE_EQ(p, 0.0);
        EXPECT_DOUBLE_EQ(t, 4.0);
        second->GetCaption(0)->GetPosition(&x, &y);
        // Positions are fractions from the centre: 400 / 1000 - 0.5 = -0.1 across, and (300 + 75)
        // / 750 - 0.5 = 0 down, where 75 is the space above the picture.
        EXPECT_NEAR(x, -0.1, 1e-12);
        EXPECT_NEAR(y, 0.0, 1e-12);
    }
}

TEST_F(Body, OldAlbumItemThatIsAPosterIsNoPicture) {
    // A poster of a picture file reports kind 1 like a picture, but has
    // none of the old picture fields: an old body holding one must neither
    // take captions or a background from it nor convert its crop.
    TempDir dir;
    // A real, decodable picture: rows of 4 pixels are 12 bytes and need no padding.
    std::string bmp = Bmp24(4, 3);
    WriteFileBytes(dir / "p.bmp", bmp);
    const std::string path = (dir / "p.bmp").string();

    Bytes file = ProjectFile("11.00", false, [&](CArchive& ar) {
        ar << 1 << 0 << 1;                                               // project: one group
        ar << std::string("G") << 1 << 0 << std::string() << 1;          // group v11, one album
        ar << std::string("A") << std::string("legacy") << 0 << 0 << 0;  // album v11
        // A version 11 album lists its pictures directly. Loading puts each into a slide that
        // takes over the item's transition and picture time.
        ar << 0 << 1;                                                    // no music, one item
        WriteNewClassTag(ar, "CPoster");
        ar << path << std::string("Wipe") << 2.0 << 1.0;  // item v11
        ar << std::string("Label") << std::string("Arial") << 12 << 0x220 << 0x123456 << 0
           << 0xFFFFFF << 0 << 3;       // label, flags, position
        ar << 2 << 0 << 4 << 100 << 0;  // music options; group loop
        ar << 0 << 0 << 0 << 0;         // v3..14 int, customisation
        ar << std::string() << std::string() << std::string() << 1 << 2 << 3 << 4 << 5;
        ar << std::string() << 0 << 0 << std::string() << 0 << 0;
        ar << 0.0 << 0.0 << 0 << 0;  // menu template v11
        // The parts after the album have to be complete as well, since a body that ends early
        // makes the whole load return null.
        ar << std::string("/out/");
    });
    auto doc = Load(file);
    ASSERT_NE(doc, nullptr);
    CAlbum* album = doc->GetProject()->GetAlbum(0);
    ASSERT_NE(album, nullptr);
    ASSERT_EQ(album->GetSlideCount(), 1);
    CSlide* slide = album->GetSlide(0);
    auto* poster = DYNAMIC_DOWNCAST(CPoster, slide->GetMainItem());
    ASSERT_NE(poster, nullptr);
    EXPECT_EQ(poster->GetKind(), 1);
    EXPECT_EQ(poster->GetLabel().GetText(), "Label");
    EXPECT_EQ(poster->GetLabel().GetTextColor(), 0x123456u);
    // The label stays with the poster and must not turn into a caption of the slide.
    EXPECT_EQ(slide->GetCaptionCount(), 0);
    EXPECT_EQ(slide->GetTransition(), "Wipe");
    double p = 0;
    slide->GetTimes(&p, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(p, 2.0);
}

TEST_F(Body, AlbumTransitionAndMusicOptionsByVersion) {
    // The fallbacks for bodies whose name is empty or whose time is negative, and for version 11,
    // whose stored transition is ignored.
    WriteSettingString("Effect", "Star Plugin");
    WriteSettingInt("EffDelay", 5);
    struct Case {
        double v;
        std::function<void(CArchive&)> write;
        const char* name;
        double time;
        int fadeIn, fadeOut, volume;
    } cases[] = {
        {11,
         [](CArchive& ar) {
             ar << std::string("A") << std::string("Stored") << 9 << 9;  // only the setting counts
             ar << 77;                                                   // v10..14 int
             // The volume 150 is above the range and is expected as 100.
             ar << 0 << 0 << 2 << 1 << 2 << 150;  // no music, no items, flags, fades, volume
         },
         "Star Plugin", 5.0, 1, 2, 100},
        {13,
         [](CArchive& ar) {
             ar << std::string("A") << std::string() << 0.0 << 0.0;  // empty legacy text
             // The transition that counts from here on; the name and times before it are old
             // fields that are skipped.
             ar << std::string("Own") << 1.5;
             ar << 0 << 1 << std::string("Rnd") << 1 << std::string("k") << 1 << 1
                << std::string("m");                         // random customisation
             ar << 77 << 0 << 0 << 2 << 0 << 0 << 50 << 99;  // ..., volume, v13..14 int
         },
         "Own", 1.5, 0, 0, 50},
        {13,
         [](CArchive& ar) {
             ar << std::string("A") << std::string("legacy") << 0.0 << 0.0;
             ar << std::string() << -1.0;  // empty name and negative time: the settings
             ar << 77 << 0 << 0 << 2 << 0 << 0 << 60 << 99;
         },
         "Star Plugin", 5.0, 0, 0, 60},
        {14,
         [](CArchive& ar) {
             ar << std::string("A") << std::string("legacy") << 0.0 << 0.0;
             ar << std::string("Own") << 1.0;
             ar << 0 << 0 << 0;  // customisation always present from 14 on
             ar << 77 << 0 << 0 << 2 << 0 << 0 << 70 << 99;
         },
         "Own", 1.0, 0, 0, 70},
        {16,
         [](CArchive& ar) {
             ar << std::string("A") << std::string("Own") << 1.0 << 0 << 0;  // no music, no slides
             // The music path after the volume is an old field. It is read past and has no effect
             // on the expected values.
             ar << 2 << 3 << 4 << 90 << std::string("/old/music.mp3");
         },
         "Own", 1.0, 3, 4, 90},
        {18,
         [](CArchive& ar) {
             ar << std::string("A") << std::string("Own") << 1.0 << 0 << 0;
             // By version 18 the skipped part has become a string, a number and another string.
             ar << 2 << 3 << 4 << 90 << std::string() << 5 << std::string("skip");
         },
         "Own", 1.0, 3, 4, 90},
        {19,
         [](CArchive& ar) {
             ar << std::string("A") << std::string("Own") << 1.0 << 0 << 0;
             // Nothing follows the volume in version 19. The value -7 is below the range and is
             // expected as 0.
             ar << 2 << 3 << 4 << -7;
         },
         "Own", 1.0, 3, 4, 0},
    };
    for (const Case& c : cases) {
        CAlbum album;
        ReadBody(Build(c.write), c.v, [&](CArchive& ar) { album.Serialize(ar); });
        std::string name;
        double time = 0;
        album.GetTransition(&name, &time);
        EXPECT_EQ(name, c.name) << "v" << c.v;
        EXPECT_DOUBLE_EQ(time, c.time) << "v" << c.v;
        EXPECT_EQ(album.GetMusicFade(TRUE), c.fadeIn) << "v" << c.v;
        EXPECT_EQ(album.GetMusicFade(FALSE), c.fadeOut) << "v" << c.v;
        EXPECT_EQ(album.GetMusicVolume(), c.volume) << "v" << c.v;
    }
}

TEST_F(Body, SlideVersionsFifteenToNineteen) {
    // Older slide bodies lack the shadow (before 19) and the own sound (before 16).

    struct Case {
        double v;
        // These decide which fields the stream below contains, and so also which values the checks
        // expect: a stored one or the default.
        bool shadowField, soundField;
        int size;
    } cases[] = {{15, false, false, 12}, {18, false, true, 12}, {19, true, true, 24}};
    for (const Case& c : cases) {
        Bytes body = Build([&](CArchive& ar) {
            ar << std::string("T") << 1.0 << 2.0 << 0 << 0 << std::string();
            ar << 1.0 << 0.0 << 0.0 << 0.0 << 0 << 1.0 << 0.0 << 0.0;
            ar << static_cast<WORD>(0);
            if (c.shadowField)
                ar << 1;
            ar << std::string("s") << std::string("Arial") << 24 << 0x222 << 0 << 0 << 0xFFFFFF;
            if (c.soundField)
                ar << std::string() << 0.0 << 0.0 << 2.0 << 0.0;
            ar << 0 << 0 << std::string() << 5 << 0 << 0;
        });
        CSlide slide;
        ReadBody(body, c.v, [&](CArchive& ar) { slide.Serialize(ar); });
        EXPECT_EQ(slide.GetShadow(), c.shadowField ? 1 : 0) << c.v;
        // NTSC: old subtitles are scaled by 240 / 480.
        EXPECT_EQ(slide.GetSubtitle().GetSize(), c.size) << c.v;
        // Where the sound fields are absent the fade stays at its default of 0.
        EXPECT_DOUBLE_EQ(slide.GetOwnSound().GetFade(TRUE), c.soundField ? 2.0 : 0.0) << c.v;
        // The seed comes after the optional fields, so reading 5 shows that the reader took in
        // exactly the fields its version has.
        EXPECT_EQ(slide.GetRandomSeed(), 5);
    }
}

TEST_F(Body, GroupVersionsSkipTheirOldFields) {
    struct Case {
        double v;
        // Writes what the version keeps between the group's current album and its album count.
        std::function<void(CArchive&)> extra;
    } cases[] = {
        {16, [](CArchive& ar) { ar << std::string("/old/pic.jpg"); }},
        {18, [](CArchive& ar) { ar << std::string() << 3 << std::string("skip"); }},
        {19, [](CArchive&) {}},
    };
    for (const Case& c : cases) {
        Bytes body = Build([&](CArchive& ar) {
            ar << std::string("G") << 4 << -1;
            c.extra(ar);
            // These values follow the skipped fields, so a reader that skips too little or too
            // much gets a wrong count or loop flag.
            ar << 0 << 1;  // no albums, loop
        });
        CAlbumGrp group;
        ReadBody(body, c.v, [&](CArchive& ar) { group.Serialize(ar); });
        EXPECT_EQ(group.GetName(FALSE), "G") << c.v;
        EXPECT_EQ(group.GetFirstAlbumNumber(), 4) << c.v;
        EXPECT_TRUE(group.IsLoop()) << c.v;
    }
}

TEST_F(Body, VersionNineProjectMakesAGroupPerAlbum) {
    WriteSettingInt("SubClr", 0x123456);
    // An album of version 9: name, old transition with two numbers, no music, no items, music
    // flags and loop.
    auto album = [](CArchive& ar, const char* name) {
        ar << std::string(name) << std::string("legacy") << 0 << 0 << 0 << 0 << 2 << 0;
    };
    Bytes file = ProjectFile("9.00", false, [&](CArchive& ar) {
        // The number 2 counts albums here, not groups, because version 9 has no groups.
        ar << 1 << 0 << 2;
        album(ar, "Rome");
        album(ar, "Paris");
        ar << 0;  // v3..14 int
        // Menu template of version 9.
        ar << std::string() << std::string() << std::string() << 1 << 2 << 3 << 4;
        ar << std::string() << 0 << 0 << std::string() << 0 << 0;
        ar << 0.0 << 0.0 << 1;
        // Raw bytes without a length in front. The temporary string lives until the end of the
        // statement, so its data is still valid during the write.
        ar.Write(std::string(40, '\0').data(), 40);
        ar << 0;
        // Burn settings of version 9.
        ar << std::string("D:\\Out\\x.mpg") << std::string();
    });
    auto doc = Load(file);
    ASSERT_NE(doc, nullptr);
    CProject* p = doc->GetProject();
    ASSERT_EQ(p->GetGroupCount(), 2);
    EXPECT_EQ(p->GetGroup(0)->GetName(FALSE), "Rome");
    EXPECT_EQ(p->GetGroup(1)->GetName(FALSE), "Paris");
    // The album's name has moved up to the group, and the album inside gets the default name.
    EXPECT_EQ(p->GetGroup(1)->GetAlbum(0)->GetName(FALSE), "Album 1");
    EXPECT_EQ(p->GetGroup(1)->GetOwner(), p);
    EXPECT_EQ(p->GetSubtitleColor(), 0x123456u);
    // The old setting named a file. The file name is dropped and the backslashes become slashes,
    // which leaves the folder.
    EXPECT_EQ(p->GetBurnInfo().GetStoredOutputPath(), "D:/Out/");
    EXPECT_TRUE(doc->IsModified());  // bodies before 12 report once at the end
}

TEST_F(Body, SubtitleColoursAndMenuFromVersionFifteen) {
    // Version 14 stores no subtitle colours, so these settings must come through. The version 15
    // body below has its own, and those must win over the settings.
    WriteSettingInt("SubClr", 0x111111);
    WriteSettingInt("SubOutClr", 0x222222);
    Bytes v14 = ProjectFile("14.00", false, [](CArchive& ar) {
        ar << 1 << -1 << 0 << 5;  // no groups, v3..14 int
        ar << 0 << 0 << 0;        // random customisation
        ar << std::string() << std::string() << std::string() << 1 << 2 << 3 << 4 << 5;
        ar << std::string() << 0 << 0 << std::string() << 0 << 0;
        ar << 0.0 << 0.0 << 0.0 << 0 << 0;  // three doubles from 12 on; no blocks
        ar << std::string("/out/");
    });
    auto doc = Load(v14);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetProject()->GetSubtitleColor(), 0x111111u);
    EXPECT_EQ(doc->GetProject()->GetSubtitleOutlineColor(), 0x222222u);
    EXPECT_FALSE(doc->IsModified());

    Bytes v15 = ProjectFile("15.00", true, [](CArchive& ar) {
        ar << 1 << -1 << 0 << 0xABCDEF << 0x010101;
        ar << 1 << 0 << 0;  // menu without the reserved value before 16
        ar << std::string("/out/");
    });
    doc = Load(v15);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetProject()->GetSubtitleColor(), 0xABCDEFu);
    EXPECT_EQ(doc->GetProject()->GetSubtitleOutlineColor(), 0x010101u);
    EXPECT_EQ(doc->GetProject()->GetMenu().GetMenuType(), 1);
}

// ---- the document's media-path services ----

TEST_F(Body, MediaPathsRecordMissingFilesAndResolvePackedOnes) {
    TempDir dir;
    WriteFileBytes(dir / "there.jpg", "x");
    WriteFileBytes(dir / "Files" / "a.jpg", "x");
    std::string there = (dir / "there.jpg").string();

    CMainDoc doc;
    // The lookup ignores upper and lower case: the path read below is "/gone/old.jpg" and still
    // finds this entry.
    doc.SetMissingFileReplacement("/Gone/Old.JPG", there);
    Bytes paths = Build([&](CArchive& ar) {
        ar << std::string("/gone/old.jpg") << std::string("/gone/other.jpg") << std::string();
    });
    CMemFile mem(paths.data(), paths.size());
    CArchive ar(&mem, CArchive::load);
    ar.m_pDocument = &doc;
    std::string a, b, c;
    // The three reads must follow the order of the writes above: a replaced path, an unknown
    // missing one and an empty one.
    ReadMediaPath(ar, a);
    ReadMediaPath(ar, b);
    ReadMediaPath(ar, c);
    EXPECT_EQ(a, there);
    EXPECT_EQ(b, "/gone/other.jpg");
    std::string replacement = "unset";
    // Reading the missing path left an entry behind with an empty replacement, while the path
    // itself was kept as it was. The start value "unset" shows that the lookup really wrote the
    // result.
    EXPECT_TRUE(doc.LookupMissingFile("/GONE/OTHER.jpg", replacement));
    EXPECT_EQ(replacement, "");
    EXPECT_EQ(c, "");

    // A packed project finds its members beside the file being read.
    CMainDoc packed;
    // With the document packed, the saved folder is cut from the front of a stored path, and the
    // rest, "Files/a.jpg", is looked up next to the project file.
    packed.SetPacked(TRUE);
    packed.SetSavedFolder("/old/place/");
    Bytes one = Build([](CArchive& ar) { ar << std::string("/old/place/Files/a.jpg"); });
    CMemFile file(one.data(), one.size());
    // Gives the memory file a place on disk to resolve against. The project file itself does not
    // exist; its folder is what matters.
    file.SetFilePath((dir / "project.jqz").string());
    CArchive in(&file, CArchive::load);
    in.m_pDocument = &packed;
    std::string resolved;
    ReadMediaPath(in, resolved);
    EXPECT_EQ(resolved, (dir / "Files" / "a.jpg").string());

    Bytes written = Build([&](CArchive& out) {
        out.m_pDocument = &packed;
        // On writing, the original folder is replaced by the pseudo folder and just the file name
        // is kept. An empty path stays empty.
        WriteMediaPath(out, "/home/u/Pics/b.jpg");
        WriteMediaPath(out, "");
    });
    EXPECT_EQ(written, Build([](CArchive& out) {
                  out << std::string("Z:\\Files\\b.jpg") << std::string();
              }));
}

TEST_F(Body, PackedNamesAndThePseudoFolder) {
    CMainDoc doc;
    // A mapped file is packed under the name given here; one without an entry, like "/q/b.png",
    // keeps its own.
    doc.GetPackingMap()["/p/a.jpg"] = "a_0.jpg";
    EXPECT_EQ(doc.GetPackedPath(""), "");
    EXPECT_EQ(doc.GetPackedPath("/p/a.jpg"), "Z:\\Files\\a_0.jpg");
    EXPECT_EQ(doc.GetPackedPath("/q/b.png"), "Z:\\Files\\b.png");
    EXPECT_EQ(CMainDoc::StripPseudoFolder("Z:\\Files\\sunset.jpg"), "Files\\sunset.jpg");
    // The pseudo drive is removed at the very start of a path; the same letters further in are
    // left alone.
    EXPECT_EQ(CMainDoc::StripPseudoFolder("/home/Z:\\x"), "/home/Z:\\x");
}

TEST_F(Body, DocumentRoundTripAndUndoSnapshots) {
    // TRUE makes the document the application's current one, which the two checks below confirm.
    CMainDoc doc(TRUE);
    EXPECT_EQ(GetAppContext()->GetDocument(), &doc);
    EXPECT_EQ(GetAppContext()->GetProject(), doc.GetProject());
    FillProject(*doc.GetProject(), "");
    EXPECT_TRUE(doc.IsModified());

    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        ar.m_pDocument = &doc;
        doc.Serialize(ar);
        // Closing writes out what the archive still has buffered, so it must come before the
        // memory file gives up its bytes.
        ar.Close();
    }
    Bytes bytes = mem.Detach();
    auto copy = Load(bytes);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ProjectBody(*copy->GetProject()), ProjectBody(*doc.GetProject()));
    EXPECT_EQ(GetAppContext()->GetDocument(), &doc);  // loaded copies do not register

    // One more than the history holds: six pushes leave five snapshots.
    for (int i = 0; i < 6; ++i)
        doc.PushSnapshot();
    EXPECT_EQ(doc.GetUndoCount(), 5u);
    // The document keeps the snapshot, so its bytes are copied before loading. A snapshot is a
    // complete file with a header, which is why Load accepts it.
    const CMemFile* snapshot = doc.GetUndoSnapshot(0);
    auto fromSnapshot =
        Load(Bytes(snapshot->GetData(), snapshot->GetData() + snapshot->GetLength()));
    ASSERT_NE(fromSnapshot, nullptr);
    EXPECT_EQ(ProjectBody(*fromSnapshot->GetProject()), ProjectBody(*doc.GetProject()));
}
