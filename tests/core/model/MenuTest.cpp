/*
 * Checks the disc menu of a project: its pages, their items, the layouts that place them and the
 * button posters. Old bodies are written value by value and read into live menus. The other tests
 * mostly start from a small project, let its menu build pages from the groups and albums, and
 * compare the result as text, rectangles or pixels. Layout and background defaults have to be set
 * before the call that builds the pages. After groups or albums change, SyncPages adapts the set
 * of pages, while RefreshPages updates those that exist.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/Image.h"
#include "core/model/ModelClasses.h"
#include "core/model/ProjMenu.h"
#include "core/model/ProjMenuPage.h"
#include "core/model/ProjMenuPageLayout.h"
#include "core/model/Project.h"
#include "services/AppContext.h"
#include "services/Settings.h"
#include "media/picture/AnyDecoder.h"
#include "platform/gdi/Bitmap.h"
#include "platform/mfc/Exception.h"
#include "util/BitmapUtil.h"
#include "ModelMedia.h"
#include "ModelTestUtil.h"
#include "SoundFixtures.h"
#include "tests/support/TempDir.h"

using namespace pixvane::test;

namespace {

// The model classes must be registered before a test reads a body, because the archive creates
// pages and items from the class names stored in it.
class Menu : public ::testing::Test {
protected:
    void SetUp() override { RegisterModelClasses(); }
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// An item body of before version 19: page reference (object index), kind,
// hidden, rect, picture, a dropped value, label position and flags, album
// index, action, then only the label.
void WriteOldItem(CArchive& ar, WORD page, int kind, int hidden, const RECT& r,
                  const std::string& picture, int labelPos, int labelFlags, int album, int action,
                  int target, const std::string& label) {
    // The order of these values is the format. The page goes in as a 16-bit object index, so the
    // caller has to know which number the archive gave the page, counting classes and objects
    // alike.
    ar << page << kind << hidden << r.left << r.top << r.right << r.bottom;
    ar << picture << 77 << labelPos << labelFlags;
    ar << album << action << target << 0;
    ar << label << std::string("Serif") << 20 << 0x122 << 0x10 << 1 << 0x20;
}

// A page body of before version 19 up to its item count.
void WriteOldPage(CArchive& ar, double v, int kind, int group, const std::string& background,
                  const std::string& music, int items) {
    ar << kind << group << 2 << 3;  // page 2 of 3
    ar << background << std::string("4.C");
    ar << music << 0.25 << 0.0;  // from 0.25 s, length 0 = to the end
    // From version 18 on a page carries two more doubles. The test below expects the background
    // trim to read 0 and 0 with and without them, so they do not end up there.
    if (v >= 18)
        ar << 0.5 << 0.25;
    ar << items;
}

}  // namespace

TEST_F(Menu, OlderPageAndItemBodiesReadIntoTodaysObjects) {
    TempDir dir;
    const std::string song = (dir / "song.wav").string();
    WriteFileBytes(song, TinyWav(8000));  // 1 s
    // 15 and 18 lie on both sides of the two format branches: the extra int of the menu from 16 on
    // and the two extra doubles of a page from 18 on.
    for (double v : {15.0, 18.0}) {
        SCOPED_TRACE(v);
        Bytes bytes = Build([&](CArchive& ar) {
            ar << 3;
            if (v >= 16)
                ar << 1;
            ar << 0 << 1;                           // no main pages, one group page
            // Classes and objects draw on one running number. The page class takes 1 and the page
            // 2, so the items below name their page as 2; the item class then takes 3 and the
            // first item 4.
            WriteNewClassTag(ar, "CProjMenuPage");  // class 1, page object 2
            WriteOldPage(ar, v, 2, 1, "/menu/old.jpg", song, 2);
            WriteNewClassTag(ar, "CProjMenuPageItem");  // class 3, object 4
            WriteOldItem(ar, 2, 1, 1, {272, 352, 368, 424}, "/menu/b.png", 2, 3, 4, 1, 4, "Album");
            // 0x8000 marks a class already seen and the low bits give its number, so 0x8003
            // creates another CProjMenuPageItem without repeating the name.
            ar << static_cast<WORD>(0x8000 | 3);  // object 5
            WriteOldItem(ar, 2, 5, 0, {560, 476, 720, 540}, "", 3, 1, -1, 4, 0, "Play all");
        });
        CProjMenu menu;
        ReadBody(bytes, v, [&](CArchive& ar) { menu.Serialize(ar); });

        ASSERT_EQ(menu.GetPageCount(1), 0);
        ASSERT_EQ(menu.GetPageCount(2), 1);
        CProjMenuPage* page = menu.GetPage(2, 0);
        EXPECT_EQ(page->GetKind(), 2);
        EXPECT_EQ(page->GetGroupIndex(), 1);
        EXPECT_EQ(page->GetPageNumber(), 2);
        EXPECT_EQ(page->GetPageCount(), 3);
        EXPECT_EQ(page->GetBackgroundFile(), "/menu/old.jpg");
        // A background read from an old body gets fit mode 1, while the button posters checked
        // further down get 0; the old formats store neither.
        EXPECT_EQ(page->GetBackground().GetFitMode(), 1);
        // Started at -1, so that outputs GetTrim did not write could not pass for the expected 0.
        double start = -1, length = -1;
        page->GetBackground().GetTrim(&start, &length);
        EXPECT_EQ(start, 0.0);
        EXPECT_EQ(length, 0.0);
        EXPECT_EQ(page->GetButtonShadow(), 0);
        EXPECT_EQ(page->GetLayoutName(), "4.C");
        // The page plays as long as its music: 1 s from 0.25 s.
        EXPECT_NEAR(page->GetDuration(), 0.75, 1e-9);
        EXPECT_TRUE(page->IsStill());

        ASSERT_EQ(page->GetItemCount(), 2);
        CProjMenuPageItem* button = page->GetItem(0);
        EXPECT_EQ(button->GetKind(), 1);
        EXPECT_TRUE(button->IsHidden());
        RECT r{};
        // A size of 0 by 0 asks for the rectangle as stored, without scaling.
        button->GetRect(&r, 0, 0);
        EXPECT_TRUE(SameRect(r, {272, 352, 368, 424}));
        const CPoster& poster = button->GetPoster();
        EXPECT_EQ(poster.GetFilePath(), "/menu/b.png");
        EXPECT_EQ(poster.GetLabelPos(), 2);
        EXPECT_EQ(poster.GetLabelFlags(), 3);
        EXPECT_EQ(poster.GetFitMode(), 0);
        EXPECT_EQ(poster.GetLabel().GetText(), "Album");
        EXPECT_EQ(poster.GetLabel().GetFace(), "Serif");
        EXPECT_EQ(poster.GetLabel().GetFlags(), 0x122);
        EXPECT_EQ(button->GetAlbumIndex(), 4);
        int type = 0, target = 0;
        button->GetAction(&type, &target, nullptr);
        EXPECT_EQ(type, 1);
        EXPECT_EQ(target, 4);
        EXPECT_EQ(page->GetItem(1)->GetKind(), 5);
        EXPECT_EQ(page->GetItem(1)->GetPoster().GetLabel().GetText(), "Play all");
        // Both links back to the page must be set, the item's own and the one its poster holds.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(page->GetItem(i)->GetPage(), page);
            EXPECT_EQ(page->GetItem(i)->GetPoster().GetOwnerPage(), page);
        }

        // Written again in today's form, it reads back to the same bytes.
        Bytes today = Store(menu);
        CProjMenu again;
        ReadBody(today, 19, [&](CArchive& ar) { again.Serialize(ar); });
        EXPECT_EQ(Store(again), today);
        EXPECT_NEAR(again.GetPage(2, 0)->GetDuration(), 0.75, 1e-9);
        EXPECT_EQ(again.GetPage(2, 0)->GetItem(0)->GetPoster().GetLabelPos(), 2);
    }
}

TEST_F(Menu, AnItemNamingAnotherPageBelongsToThePageHoldingIt) {
    Bytes bytes = Build([&](CArchive& ar) {
        // The last of these values is the number of main pages, 2; the number of group pages, 0,
        // follows only after both pages have been written.
        ar << 3 << 1 << 2;
        WriteNewClassTag(ar, "CProjMenuPage");  // class 1, object 2
        WriteOldPage(ar, 18, 1, 0, "", "", 0);
        ar << static_cast<WORD>(0x8000 | 1);  // object 3
        WriteOldPage(ar, 18, 1, 0, "", "", 1);
        WriteNewClassTag(ar, "CProjMenuPageItem");
        // The item lies in the second page, which is object 3, but refers to object 2, the first
        // page. After reading, both its links must lead to the page whose list holds it.
        WriteOldItem(ar, 2, 1, 0, {0, 0, 1, 1}, "", 3, 1, 0, 1, 0, "");  // names page 2
        ar << 0;
    });
    CProjMenu menu;
    ReadBody(bytes, 18, [&](CArchive& ar) { menu.Serialize(ar); });
    ASSERT_EQ(menu.GetPageCount(1), 2);
    CProjMenuPage* second = menu.GetPage(1, 1);
    ASSERT_EQ(second->GetItemCount(), 1);
    EXPECT_EQ(second->GetItem(0)->GetPage(), second);
    EXPECT_EQ(second->GetItem(0)->GetPoster().GetOwnerPage(), second);
}

// The kinds 1 and 2 also work as bits, so 3 means all pages. In the overall order main pages come
// before group pages, whatever the order of adding: the group page was added second, yet its
// overall index is 2, behind both main pages.
TEST_F(Menu, PagesByKindAndOverallIndex) {
    CProjMenu menu;
    CProjMenuPage* main0 = menu.AddPage(1, 0);
    CProjMenuPage* group0 = menu.AddPage(2, 4);
    CProjMenuPage* main1 = menu.AddPage(1, 0);
    EXPECT_EQ(menu.GetPageCount(1), 2);
    EXPECT_EQ(menu.GetPageCount(3), 3);
    EXPECT_EQ(menu.GetPage(1, 1), main1);
    EXPECT_EQ(menu.GetPage(2, 0), group0);
    EXPECT_EQ(menu.GetPage(7, 0), group0);  // any kind but 1 is a group page
    EXPECT_EQ(menu.GetPage(1, 2), nullptr);
    EXPECT_EQ(menu.GetPageAt(0), main0);
    EXPECT_EQ(menu.GetPageAt(2), group0);
    EXPECT_EQ(menu.GetPageAt(3), nullptr);
    EXPECT_EQ(menu.GetPageIndex(2, 0), 2);
    EXPECT_EQ(menu.GetPageIndex(1, 1), 1);
    menu.SetCurrentPage(2);
    EXPECT_EQ(menu.GetCurrentPage(), group0);
    // The current page is a group page and outlives this call, but the menu still ends up with no
    // current page, reported as null and -1.
    menu.DeleteAllPages(1);
    EXPECT_EQ(menu.GetPageCount(3), 1);
    EXPECT_EQ(menu.GetCurrentPage(), nullptr);
    EXPECT_EQ(menu.GetCurrentPageIndex(), -1);
}

TEST_F(Menu, NewPageBackgroundAndDuration) {
    ASSERT_TRUE(Media().ok) << "ffmpeg could not make the test clips";
    CProjMenuPage page(2, 3);
    EXPECT_EQ(page.GetKind(), 2);
    EXPECT_EQ(page.GetGroupIndex(), 3);
    EXPECT_EQ(page.GetDuration(), 20.0);
    EXPECT_EQ(page.GetBackground().GetFitMode(), 1);
    // A negative duration is taken as 0.
    page.SetDuration(-3);
    EXPECT_EQ(page.GetDuration(), 0.0);

    // A picture, even one the poster cannot check the range against, is
    // used whole.
    page.SetBackground("/menu/missing.jpg");
    double start = -1, length = 0;
    page.GetBackground().GetTrim(&start, &length);
    EXPECT_EQ(start, 0.0);
    // A length of -1 stands for the whole picture, where an explicit range gives its length in
    // seconds.
    EXPECT_EQ(length, -1.0);
    EXPECT_TRUE(page.IsStill());

    page.SetBackground(Media().clip);
    EXPECT_NEAR(page.GetBackgroundDuration(), 6.0, 0.1);
    EXPECT_FALSE(page.IsStill());
    // 1 s to 3 s lies inside the clip of about 6 s, so the range is accepted and read back
    // unchanged.
    EXPECT_TRUE(page.SetBackgroundRange(1.0, 2.0));
    page.GetBackgroundRange(&start, &length);
    EXPECT_EQ(start, 1.0);
    EXPECT_EQ(length, 2.0);

    // A still background with a clip on a button is no still page.
    page.SetBackground("/menu/back.jpg");
    // The added button has no file yet, so the page still counts as still. It stops being so once
    // the button's poster gets a clip, although the background has not changed.
    page.SetItemCount(1, 1);
    EXPECT_TRUE(page.IsStill());
    page.GetItem(0)->GetPoster().SetFilePath(Media().clip);
    EXPECT_FALSE(page.IsStill());
}

TEST_F(Menu, SetItemCountAddsAtTheEndAndRemovesFromTheEnd) {
    CProjMenuPage page;
    // Each row is a kind and the label flags that a first item of that kind starts with. The loop
    // leaves the page with one item of each kind, in the order 0 to 5, which the index checks
    // further down rely on.
    const struct { int kind, flags; } firsts[] = {{0, 2}, {1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 1}};
    for (const auto& f : firsts) {
        page.SetItemCount(f.kind, 1);
        CProjMenuPageItem* item = page.GetItemOfKind(f.kind, 0);
        ASSERT_NE(item, nullptr) << f.kind;
        EXPECT_EQ(item->GetPoster().GetLabelFlags(), f.flags) << f.kind;
        EXPECT_EQ(item->GetPoster().GetFitMode(), 2);
        EXPECT_EQ(item->GetPage(), &page);
        EXPECT_EQ(item->GetPoster().GetOwnerPage(), &page);
    }
    // New album buttons take the label flags of the last one.
    page.SetItemCount(1, 4);
    // Only the fourth button gets the flags 3. The fifth and sixth take them over, which shows
    // that the model is the last button and not the first, whose flags are 1.
    page.GetItemOfKind(1, 3)->GetPoster().SetLabelFlags(3);
    page.SetItemCount(1, 6);
    ASSERT_EQ(page.CountItemsOfKind(1), 6);
    EXPECT_EQ(page.GetItemOfKind(1, 4)->GetPoster().GetLabelFlags(), 3);
    EXPECT_EQ(page.GetItemOfKind(1, 5)->GetPoster().GetLabelFlags(), 3);
    // New buttons go to the end of the whole item list, here behind the play-all button of kind 5,
    // and not next to their own kind.
    EXPECT_EQ(page.GetItem(page.GetItemCount() - 1), page.GetItemOfKind(1, 5));

    // Fewer: the last ones of that kind go, the other kinds stay.
    CProjMenuPageItem* first = page.GetItemOfKind(1, 0);
    // Going from six album buttons to one removes the five later ones and keeps the first object
    // itself. One item of each of the six kinds is left.
    page.SetItemCount(1, 1);
    EXPECT_EQ(page.CountItemsOfKind(1), 1);
    EXPECT_EQ(page.GetItemOfKind(1, 0), first);
    EXPECT_EQ(page.GetItemOfKind(1, 1), nullptr);
    EXPECT_EQ(page.GetItemCount(), 6);
    page.SetItemCount(0, 0);
    EXPECT_EQ(page.GetItem(0), first);
}

// Stored rectangles refer to a frame of 800 x 600. At 720 x 576 the left edge becomes 272 * 720 /
// 800 = 244.8, so 245, and the top 352 * 576 / 600 = 337.92, so 338. At 1 x 1 the top is 0.587 and
// rounds to 1, where cutting would give 0.
TEST_F(Menu, ItemRectsScaleFromTheMenuFrame) {
    CProjMenuPageItem item(nullptr, 1);
    const RECT stored{272, 352, 368, 424};
    item.SetRect(&stored);
    const struct {
        int width, height;
        RECT want;
    } cases[] = {
        {0, 0, stored},       {720, 0, stored},  // unscaled unless both sizes are given
        {800, 600, stored},   {720, 576, {245, 338, 331, 407}},
        {1, 1, {0, 1, 0, 1}},  // rounded, not cut
    };
    for (const auto& c : cases) {
        RECT r{};
        item.GetRect(&r, c.width, c.height);
        EXPECT_TRUE(SameRect(r, c.want)) << c.width << "x" << c.height << ": " << r.left << ","
                                         << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST_F(Menu, ItemRolesAndSelectability) {
    // Three roles come out of this table: the title (0), the album buttons (1), and the navigation
    // buttons 2 to 5 taken together, so 2 and 5 match but 1 and 2 do not.
    const struct {
        int a, b;
        bool same;
    } roles[] = {{0, 0, true}, {0, 1, false}, {1, 1, true},  {1, 2, false},
                 {2, 5, true}, {4, 3, true},  {5, 0, false}, {3, 1, false}};
    for (const auto& r : roles) {
        CProjMenuPageItem a(nullptr, r.a), b(nullptr, r.b);
        EXPECT_EQ(a.IsSameRole(b) != FALSE, r.same) << r.a << " vs " << r.b;
    }
    CProjMenuPageItem title(nullptr, 0), button(nullptr, 1);
    // A title is never enabled, as it is text and not a button; a button is enabled for as long as
    // it is not hidden.
    EXPECT_FALSE(title.IsEnabled());
    EXPECT_TRUE(button.IsEnabled());
    button.SetHidden(TRUE);
    EXPECT_FALSE(button.IsEnabled());
}

TEST_F(Menu, MediaPathsOfItemsBackgroundAndValidMusic) {
    TempDir dir;
    const std::string song = (dir / "song.wav").string();
    // The song has to exist for its music to count as valid. The group page's music file was never
    // written, so its path must be missing from the result.
    WriteFileBytes(song, TinyWav(800));
    CProject project;
    CProjMenu& menu = project.GetMenu();
    menu.SetMenuType(3);
    CProjMenuPage* main = menu.AddPage(1, 0);
    main->SetBackground("/menu/back.jpg");
    main->GetMusic().SetFile(song, TRUE);
    main->SetItemCount(1, 1);
    main->GetItem(0)->GetPoster().SetFilePath("/menu/b.png");
    main->GetItem(0)->GetPoster().SetMaskFile("/menu/mask.png");
    CProjMenuPage* group = menu.AddPage(2, 0);
    group->GetMusic().SetFile((dir / "gone.mp3").string(), TRUE);  // not valid: left out

    std::map<std::string, int> paths;
    project.CollectMediaPaths(paths);
    // The mask comes with its own flag and the other files with 0, so a caller can tell what a
    // path is used for.
    const std::map<std::string, int> want = {
        {"/menu/back.jpg", 0}, {"/menu/b.png", 0}, {"/menu/mask.png", kMediaBorderMask}, {song, 0}};
    EXPECT_EQ(paths, want);
}

namespace {

// Groups "G<g>" holding albums "A<g>.<j>", each album one slide of the
// picture "/pics/<g>-<j>.jpg" (the files need not exist).
void Shape(CProject& project, const std::vector<int>& albums) {
    // A new group already holds one album. It is therefore removed for a count of 0 and reused as
    // the first album otherwise, and only the further albums are created. Numbering starts at 0 in
    // each call, so calling this twice on one project repeats the group names.
    for (std::size_t g = 0; g < albums.size(); ++g) {
        CAlbumGrp* group = project.NewGroup(("G" + std::to_string(g)).c_str());
        ASSERT_NE(group, nullptr);
        if (albums[g] == 0) {
            group->DeleteAlbum(group->GetAlbum(0));
            continue;
        }
        for (int j = 0; j < albums[g]; ++j) {
            const std::string name = "A" + std::to_string(g) + "." + std::to_string(j);
            CAlbum* album = j == 0 ? group->GetAlbum(0) : group->NewAlbum(name.c_str());
            album->SetName(name);
            album->InsertPictureFile(
                "/pics/" + std::to_string(g) + "-" + std::to_string(j) + ".jpg", -1);
        }
    }
}

// Every page in overall order: "M<number>/<count>" or "G<group>:<number>/<count>",
// then per item: T (title); an album button as a<album>=<type>:<target>[:<extra>]
// or "-" when hidden; the navigation buttons as <, >, ^ and * followed by
// their action, or "-" when hidden.
std::string Describe(const CProjMenu& menu) {
    std::string out;
    for (int i = 0; i < menu.GetPageCount(3); ++i) {
        const CProjMenuPage* page = menu.GetPageAt(i);
        if (!out.empty())
            out += " | ";
        out += page->GetKind() == 1 ? "M" : "G" + std::to_string(page->GetGroupIndex()) + ":";
        out += std::to_string(page->GetPageNumber()) + "/" + std::to_string(page->GetPageCount());
        for (int n = 0; n < page->GetItemCount(); ++n) {
            const CProjMenuPageItem* item = page->GetItem(n);
            int type = 0, target = 0, extra = 0;
            item->GetAction(&type, &target, &extra);
            std::string action = std::to_string(type) + ":" + std::to_string(target);
            // The third action value appears only when it is not 0: "^2:0:1" is type 2, target 0,
            // extra 1, while "^2:0" has an extra of 0.
            if (extra != 0)
                action += ":" + std::to_string(extra);
            const int kind = item->GetKind();
            if (kind == 0) {
                out += " T";
            } else if (kind == 1) {
                // A hidden album button should have the album index -1. If it kept another, the
                // text shows it as "-?" with that index, so the comparison fails instead of
                // passing over it.
                if (item->IsHidden())
                    out += item->GetAlbumIndex() == -1
                               ? " -"
                               : " -?" + std::to_string(item->GetAlbumIndex());
                else
                    out += " a" + std::to_string(item->GetAlbumIndex()) + "=" + action;
            } else {
                // The kind indexes the string: 2 gives '<', 3 '>', 4 '^' and 5 '*'. The leading
                // blank and the T only fill the places of the kinds handled above.
                out += std::string(" ") + " T<>^*"[kind] + (item->IsHidden() ? "-" : action);
            }
        }
    }
    return out;
}

std::string RectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// A grey PGM picture of w x h.
std::string Pgm(int w, int h) {
    // A binary PGM: a text header with size and maximum value, then one byte per pixel. Widening w
    // first keeps the product from being computed as an int.
    return "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" +
           std::string(std::size_t(w) * h, '\x60');
}

// Owns a 32-bit bitmap with its rows in either order. Pixels are fetched through row(), so a test
// can use the same coordinates for both orders.
struct Dib {
    HBITMAP bitmap = nullptr;
    Dib(int w, int h, bool bottomUp) {
        BITMAPINFO info{};
        FillBitmapInfoHeader(w, h, &info, 32, bottomUp ? TRUE : FALSE);
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    }
    ~Dib() { DeleteObject(bitmap); }
    std::uint32_t At(int x, int y) const {
        std::uint32_t v;
        // memcpy reads the four bytes as one value without needing an aligned or matching pointer
        // type.
        std::memcpy(&v, bitmap->row(y) + 4 * x, 4);
        return v;
    }
};

}  // namespace

// Buttons share the area of 640 x 352 at (80, 124) in the 800 x 600 frame, between the title that
// ends at 124 and the navigation row that starts at 476. Each layout divides it into columns and
// rows, and each button must sit in a cell of its own.
TEST_F(Menu, LayoutsPlaceEachButtonCentredInItsOwnCell) {
    const struct {
        const char* name;
        int columns, rows;
    } want[CProjMenuPageLayout::kBuiltInCount] = {
        {"1.C", 1, 1}, {"2.C", 2, 1}, {"2.L", 3, 2}, {"2.R", 3, 2},  {"2.NW", 2, 2}, {"2.NE", 2, 2},
        {"3.C", 3, 1}, {"3.L", 3, 3}, {"3.R", 3, 3}, {"3.NW", 3, 3}, {"3.NE", 3, 3}, {"4.C", 2, 2},
        {"6.C", 3, 2}, {"8.C", 4, 2}, {"9.C", 3, 3}, {"12.C", 4, 3},
    };
    CProjMenu menu;
    ASSERT_EQ(menu.GetLayoutCount(), CProjMenuPageLayout::kBuiltInCount);
    EXPECT_EQ(menu.GetLayoutAt(menu.GetDefaultLayoutIndex())->GetName(), "4.C");
    for (int i = 0; i < menu.GetLayoutCount(); ++i) {
        const CProjMenuPageLayout* layout = menu.GetLayoutAt(i);
        SCOPED_TRACE(layout->GetName());
        EXPECT_EQ(layout->GetName(), want[i].name);
        ASSERT_EQ(layout->GetColumns(), want[i].columns);
        ASSERT_EQ(layout->GetRows(), want[i].rows);
        const int cw = layout->GetCellWidth(), ch = layout->GetCellHeight();
        // The division drops the remainder: three columns are 213 wide and three rows 117 high.
        EXPECT_EQ(cw, 640 / want[i].columns);
        EXPECT_EQ(ch, 352 / want[i].rows);
        std::set<std::pair<int, int>> cells;
        const int count = layout->GetButtonCount();
        for (int n = 0; n < count; ++n) {
            RECT r;
            layout->GetItemRect(&r, 1, n);
            // The cell is worked out from the button's top left corner, independently of the
            // layout's own order, and is then compared with the cell that the type should give.
            const int col = (r.left - 80) / cw, row = (r.top - 124) / ch;
            EXPECT_TRUE(cells.insert({col, row}).second) << "two buttons in one cell";
            // The default column is the one found, so a type the switch does not know gets only
            // its row checked.
            int wantCol = col, wantRow = n;
            // Type 0 fills the grid row by row. The others put one button in each row: 1 in the
            // left column, 2 in the third, 3 on the diagonal going right, and 4 on the one going
            // left, so the first of three buttons is in column 2.
            switch (layout->GetType()) {
                case 0:
                    wantCol = n % want[i].columns;
                    wantRow = n / want[i].columns;
                    break;
                case 1:
                    wantCol = 0;
                    break;
                case 2:
                    wantCol = 2;
                    break;
                case 3:
                    wantCol = n;
                    break;
                case 4:
                    wantCol = count - 1 - n;
                    break;
            }
            EXPECT_EQ(col, wantCol) << n;
            EXPECT_EQ(row, wantRow) << n;
            const int cellLeft = 80 + col * cw, cellTop = 124 + row * ch;
            const int w = r.right - r.left, h = r.bottom - r.top;
            // Centred (to the pixel), 4:3, and as large as 60 % of the cell allows.
            EXPECT_LE(std::abs((r.left - cellLeft) - (cellLeft + cw - r.right)), 1) << n;
            EXPECT_LE(std::abs((r.top - cellTop) - (cellTop + ch - r.bottom)), 1) << n;
            // Width and height are whole pixels, so 4:3 can hold only nearly: 93 x 70 gives 279
            // against 280.
            EXPECT_LT(std::abs(3 * w - 4 * h), 4) << n;
            // One side must use up its 60 % exactly; otherwise the button could be larger and
            // still fit.
            EXPECT_TRUE(w == int(cw * 0.6) || h == int(ch * 0.6)) << n;
            EXPECT_LE(w, int(cw * 0.6));
            EXPECT_LE(h, int(ch * 0.6));
        }
        // Title and navigation keep their places in every layout.
        const RECT fixed[] = {{80, 60, 720, 124},   {},
                              {80, 476, 200, 540},  {200, 476, 320, 540},
                              {320, 476, 440, 540}, {560, 476, 720, 540}};
        for (int kind : {0, 2, 3, 4, 5}) {
            RECT r;
            layout->GetItemRect(&r, kind, 0);
            EXPECT_TRUE(SameRect(r, fixed[kind])) << kind << ": " << RectText(r);
            EXPECT_EQ(layout->GetItemCount(kind), 1);
        }
        EXPECT_EQ(layout->GetItemCount(1), count);
    }
    RECT r;
    // Cells are 160 x 176, and 60 % of that is 96 x 105. The width limits, which gives 96 x 72.
    // Button 5 is in the cell at (240, 300), and centring adds 32 and 52, which gives (272, 352).
    menu.GetLayoutAt(13)->GetItemRect(&r, 1, 5);  // 8 buttons: row 1, column 1
    EXPECT_TRUE(SameRect(r, {272, 352, 368, 424})) << RectText(r);
    // Cells are 213 x 117, and 60 % of that is 127 x 70. Here the height limits and the width
    // follows as 93. The cell starts at (506, 124), and centring adds 60 and 23.
    menu.GetLayoutAt(10)->GetItemRect(&r, 1, 0);  // 3.NE: column 2, row 0, 93 x 70
    EXPECT_TRUE(SameRect(r, {566, 147, 659, 217})) << RectText(r);
}

TEST_F(Menu, LayoutsScaleToTheirOutputAndDrawTheirIcons) {
    CProjMenuPageLayout eight(8, 0);
    // Scaling the layout must give the same numbers as scaling a stored item rectangle: button 5
    // comes out as in the item test, and the title's top goes from 60 to 57.6, so 58.
    eight.SetSize(720, 576);
    RECT r;
    eight.GetItemRect(&r, 1, 5);
    EXPECT_TRUE(SameRect(r, {245, 338, 331, 407})) << RectText(r);
    eight.GetItemRect(&r, 0, 0);
    EXPECT_TRUE(SameRect(r, {72, 58, 648, 119})) << RectText(r);

    // The menu bar's 24 x 18 icon: every button filled, nothing else.
    CProjMenuPageLayout four(4, 0);
    four.SetSize(24, 18);
    std::vector<std::uint32_t> icon(24 * 18, 0xFF000000u);
    // The second argument is the length of a row in bytes, four per pixel, not in pixels.
    four.FillButtonRects(icon.data(), 24 * 4, 0xFFFFFFFFu);
    std::vector<RECT> buttons(4);
    for (int n = 0; n < 4; ++n)
        four.GetItemRect(&buttons[n], 1, n);
    int white = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 24; ++x) {
            bool inButton = false;
            // Right and bottom edges are outside the rectangle, so neighbouring buttons never
            // claim the same pixel.
            for (const RECT& b : buttons)
                inButton |= x >= b.left && x < b.right && y >= b.top && y < b.bottom;
            const std::uint32_t px = icon[std::size_t(y) * 24 + x];
            EXPECT_EQ(px, inButton ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
            white += px == 0xFFFFFFFFu;
        }
    // Guards against a pass without content: if all rectangles were empty, each pixel would
    // rightly be black and the loop would find nothing wrong.
    EXPECT_GT(white, 0);

    // Texts come from the resource table.
    std::set<std::string> names;
    for (int type = 0; type <= 4; ++type) {
        CProjMenuPageLayout layout(3, type);
        const std::string name = layout.GetDisplayName();
        EXPECT_EQ(name.rfind("3 - ", 0), 0u) << name;
        EXPECT_GT(name.size(), 4u) << name;
        // The set drops repeats, so five entries at the end mean that each of the five types has a
        // text of its own behind "3 - ".
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 5u);
    const CStyledString label = four.GetDefaultLabel(1, 2);
    // The index counts from 0 but the text from 1, so index 2 is "Button 3".
    EXPECT_EQ(label.GetText(), "Button 3");
    EXPECT_EQ(label.GetFace(), "Arial");
    EXPECT_EQ(label.GetSize(), 20);
    EXPECT_EQ(label.GetFlags(), 0x122);
    EXPECT_EQ(four.GetDefaultLabel(5, 0).GetText(), "Play All");
}

TEST_F(Menu, PagesFollowTheProjectsGroupsAndAlbums) {
    // Expected pages in the notation of Describe, with album indexes counted over all groups. A
    // group of one album is played straight from the main page (1:0), while a larger one opens its
    // group page (3:0) if the menu type has group pages. Arrows use 2 for a main page and 3 for a
    // group page. "^2:0:1" returns to main page 0, button 1; hidden buttons are not counted, so
    // behind an empty first group the same arrow reads "^2:0".
    const struct {
        const char* what;
        std::vector<int> albums;  // per group
        int menuType, layout;
        const char* pages;
    } cases[] = {
        {"one album", {1}, 3, 11, "M1/1 T a0=1:0 - - - <- >- ^- *4:0"},
        {"five groups over two main pages",
         {1, 1, 1, 1, 1},
         3,
         11,
         "M1/2 T a0=1:0 a1=1:1 a2=1:2 a3=1:3 <- >2:1 ^- *4:0 | "
         "M2/2 T a4=1:4 - - - <2:0 >- ^- *4:0"},
        {"a group of three gets its page",
         {1, 3},
         3,
         11,
         "M1/1 T a0=1:0 a1=3:0 - - <- >- ^- *4:0 | G1:1/1 T a1=1:1 a2=1:2 a3=1:3 - <- >- ^2:0:1 "
         "*-"},
        {"without group pages the group plays its first album",
         {3},
         1,
         11,
         "M1/1 T a0=1:0 - - - <- >- ^- *4:0"},
        {"six albums over two group pages",
         {6},
         3,
         11,
         "M1/1 T a0=3:0 - - - <- >- ^- *4:0 | G0:1/2 T a0=1:0 a1=1:1 a2=1:2 a3=1:3 <- >3:1 ^2:0 *- "
         "| "
         "G0:2/2 T a4=1:4 a5=1:5 - - <3:0 >- ^2:0 *-"},
        {"an empty group shows no button",
         {0, 2},
         3,
         11,
         "M1/1 T - a0=3:0 - - <- >- ^- *4:0 | G1:1/1 T a0=1:0 a1=1:1 - - <- >- ^2:0 *-"},
        {"two-button pages",
         {1, 1, 1},
         3,
         1,
         "M1/2 T a0=1:0 a1=1:1 <- >2:1 ^- *4:0 | M2/2 T a2=1:2 - <2:0 >- ^- *4:0"},
        {"diagonal layout",
         {2, 2},
         3,
         9,
         "M1/1 T a0=3:0 a2=3:1 - <- >- ^- *4:0 | G0:1/1 T a0=1:0 a1=1:1 - <- >- ^2:0 *- | "
         "G1:1/1 T a2=1:2 a3=1:3 - <- >- ^2:0:1 *-"},
        {"no menu", {2, 1}, 0, 11, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CProject project;
        Shape(project, c.albums);
        CProjMenu& menu = project.GetMenu();
        // The default layout has to be in place first, because setting the menu type already
        // builds the pages with it.
        menu.SetDefaultLayoutIndex(c.layout);
        menu.SetMenuType(c.menuType);
        EXPECT_EQ(Describe(menu), c.pages);
        // Nothing left to do on a second pass.
        EXPECT_FALSE(menu.SyncPages(3));
        EXPECT_EQ(Describe(menu), c.pages);

        const CProjMenuPageLayout* layout = menu.GetLayoutAt(c.layout);
        // A separate layout of the same button count and type is scaled to the output size, so the
        // menu's own layout stays at its frame size.
        CProjMenuPageLayout scaled(layout->GetButtonCount(), layout->GetType());
        scaled.SetSize(720, 576);
        for (int i = 0; i < menu.GetPageCount(3); ++i) {
            const CProjMenuPage* page = menu.GetPageAt(i);
            EXPECT_EQ(page->GetLayoutName(), layout->GetName());
            // Counts the items met so far of each kind: the nth item of a kind must lie in the nth
            // place the layout gives that kind, wherever it stands in the list.
            int seen[6] = {};
            for (int n = 0; n < page->GetItemCount(); ++n) {
                const CProjMenuPageItem* item = page->GetItem(n);
                const int kind = item->GetKind();
                RECT got, want;
                item->GetRect(&got, 720, 576);
                scaled.GetItemRect(&want, kind, seen[kind]++);
                EXPECT_TRUE(SameRect(got, want)) << "page " << i << " item " << n << ": "
                                                 << RectText(got) << " vs " << RectText(want);
                // A visible button shows what it stands for: the group on a
                // main page, the album on a group page.
                if (kind != 1 || item->IsHidden())
                    continue;
                CAlbum* album = project.GetAlbum(item->GetAlbumIndex());
                ASSERT_NE(album, nullptr);
                // Both page kinds store an album index. On a main page it is the first album of a
                // group and leads to that group; on a group page it is the album itself.
                const bool group = page->GetKind() == 1;
                const std::string name =
                    group ? album->GetGroup()->GetName(FALSE) : album->GetName(FALSE);
                EXPECT_EQ(item->GetPoster().GetLabel().GetText(), name);
                EXPECT_EQ(
                    item->GetPoster().GetFilePath(),
                    group ? album->GetGroup()->GetFirstFilePath() : album->GetFirstFilePath());
            }
        }
    }
}

TEST_F(Menu, PageTitlesAndNumberedLabels) {
    CProject project;
    Shape(project, {1, 3});
    CProjMenu& menu = project.GetMenu();
    menu.Reset();
    // The number behind the title is added when the text is read and is not part of the label.
    // That is why the text set below as "Trips" comes back as "Trips 1/1".
    EXPECT_EQ(menu.GetPage(1, 0)->GetItemOfKind(0, 0)->GetLabelText(), "Main Menu 1/1");
    EXPECT_EQ(menu.GetPage(2, 0)->GetItemOfKind(0, 0)->GetLabelText(), "G1 1/1");
    // A title the user typed stays.
    menu.GetPage(2, 0)->GetItemOfKind(0, 0)->GetPoster().GetLabel().SetText("Trips");
    menu.RefreshPages(3);
    EXPECT_EQ(menu.GetPage(2, 0)->GetItemOfKind(0, 0)->GetLabelText(), "Trips 1/1");
    EXPECT_EQ(menu.GetPage(2, 0)->GetItemOfKind(1, 2)->GetLabelText(), "3. A1.2");
    // Two groups give two visible album buttons, so play-all is number 3.
    EXPECT_EQ(menu.GetPage(1, 0)->GetItemOfKind(5, 0)->GetLabelText(), "3. Play All");

    // Numbers count visible album buttons only; play-all takes the next one.
    CProjMenuPage page;
    page.ApplyLayout(menu.GetLayoutAt(11), TRUE);
    page.SetPageNumber(2, 3);
    for (int n = 0; n < 4; ++n) {
        // Flag 1 puts the number in front and flag 2 the page count behind, so 3 asks for both.
        page.GetItemOfKind(1, n)->GetPoster().SetLabelFlags(3);
        page.GetItemOfKind(1, n)->GetPoster().GetLabel().SetText("B" + std::to_string(n));
    }
    // With the second button hidden, the fourth is the third visible one and reads "3. B3 2/3".
    // Three numbers are used up, which leaves 4 for play-all.
    page.GetItemOfKind(1, 1)->SetHidden(TRUE);
    page.GetItemOfKind(2, 0)->GetPoster().SetLabelFlags(1);
    EXPECT_EQ(page.GetItemOfKind(1, 3)->GetLabelText(), "3. B3 2/3");
    EXPECT_EQ(page.GetItemOfKind(1, 0)->GetLabelText(), "1. B0 2/3");
    EXPECT_EQ(page.GetItemOfKind(5, 0)->GetLabelText(), "4. Play All");
    // The flag 1 set above has no effect here: only album buttons and play-all are numbered, not
    // the other navigation buttons.
    EXPECT_EQ(page.GetItemOfKind(2, 0)->GetLabelText(), "Previous");
}

TEST_F(Menu, GroupPagesRegrowAtTheEndAndKeepTheirLinks) {
    CProject project;
    Shape(project, {6, 6});
    CProjMenu& menu = project.GetMenu();
    menu.Reset();
    // Six albums at four buttons a page need two pages, so two groups give four.
    ASSERT_EQ(menu.GetPageCount(2), 4);
    CAlbumGrp* first = project.GetGroup(0);
    // Always deletes at index 1, as the later albums move up. A group with one album needs no
    // page, so the first group's two pages go and those of the second move to the front.
    while (first->GetAlbumCount() > 1)
        first->DeleteAlbum(first->GetAlbum(1));
    EXPECT_TRUE(menu.SyncPages(3));
    EXPECT_EQ(Describe(menu),
              "M1/1 T a0=1:0 a1=3:0 - - <- >- ^- *4:0 | "
              "G1:1/2 T a1=1:1 a2=1:2 a3=1:3 a4=1:4 <- >3:1 ^2:0:1 *- | "
              "G1:2/2 T a5=1:5 a6=1:6 - - <3:0 >- ^2:0:1 *-");
    // The first group grows to five albums and again needs two pages. They are added behind the
    // existing ones as pages 2 and 3, so its main button now points to 3:2. The second group's
    // albums shift from 1 to 6 up to 5 to 10.
    for (int j = 1; j < 5; ++j)
        first->NewAlbum(nullptr);
    EXPECT_TRUE(menu.SyncPages(3));
    EXPECT_EQ(Describe(menu),
              "M1/1 T a0=3:2 a5=3:0 - - <- >- ^- *4:0 | "
              "G1:1/2 T a5=1:5 a6=1:6 a7=1:7 a8=1:8 <- >3:1 ^2:0:1 *- | "
              "G1:2/2 T a9=1:9 a10=1:10 - - <3:0 >- ^2:0:1 *- | "
              "G0:1/2 T a0=1:0 a1=1:1 a2=1:2 a3=1:3 <- >3:3 ^2:0 *- | "
              "G0:2/2 T a4=1:4 - - - <3:2 >- ^2:0 *-");
}

TEST_F(Menu, MenuTypeChangesAloneResync) {
    CProject project;
    Shape(project, {3});
    CProjMenu& menu = project.GetMenu();
    menu.Reset();
    ASSERT_EQ(menu.GetPageCount(2), 1);
    CProjMenuPageItem* button = menu.GetPage(1, 0)->GetItemOfKind(1, 0);
    // An action that no sync would produce serves as a marker: if it is still there after the type
    // is set again, the pages were not rebuilt.
    button->SetAction(0, 0, 0);
    menu.SetMenuType(3);  // the same type: nothing is touched
    EXPECT_EQ(Describe(menu).substr(0, 15), "M1/1 T a0=0:0 -");
    menu.SetMenuType(1);
    EXPECT_EQ(Describe(menu), "M1/1 T a0=1:0 - - - <- >- ^- *4:0");
    menu.SetMenuType(0);
    EXPECT_EQ(menu.GetPageCount(3), 0);

    // Without a project nothing is built.
    CProjMenu lone;
    lone.SetMenuType(3);
    EXPECT_FALSE(lone.SyncPages(3));
    EXPECT_EQ(lone.GetPageCount(3), 0);
}

TEST_F(Menu, BrokenPageListsAreRepairedBySyncAndRefusedByRefresh) {
    CProject project;
    Shape(project, {1, 1, 3});
    CProjMenu& menu = project.GetMenu();
    menu.SetMenuType(3);
    // A main page without album buttons, as an old or damaged body may hold,
    // and a group page of a group that is gone.
    menu.DeleteAllPages(3);
    menu.AddPage(1, 0);
    menu.GetPage(1, 0)->SetItemCount(1, 0);
    // The project has the groups 0 to 2, so group 7 does not exist. RefreshPages throws on such a
    // page, whereas SyncPages removes it and makes one for group 2, the only group with more than
    // one album.
    menu.AddPage(2, 7);
    EXPECT_THROW(menu.RefreshPages(2), CInvalidArgException);
    EXPECT_TRUE(menu.SyncPages(3));
    ASSERT_EQ(menu.GetPageCount(1), 2);
    // The main page without buttons stays as it is and can take no group, so a further one with
    // the four buttons of the default layout is added for all three groups.
    EXPECT_EQ(menu.GetPage(1, 0)->CountItemsOfKind(1), 0);
    EXPECT_EQ(menu.GetPage(1, 1)->CountItemsOfKind(1), 4);
    ASSERT_EQ(menu.GetPageCount(2), 1);
    EXPECT_EQ(menu.GetPage(2, 0)->GetGroupIndex(), 2);

    // The sixteen layouts have the indexes 0 to 15, so 16 is the first invalid one.
    EXPECT_THROW(menu.GetLayoutAt(16), CInvalidArgException);
    EXPECT_THROW(menu.GetBackgroundAt(-1), CInvalidArgException);
    EXPECT_THROW(menu.GetBackgroundAt(menu.GetBackgroundCount()), CInvalidArgException);
}

TEST_F(Menu, ShippedBackgroundsAreListedAndTheFirstPageGetsOne) {
    std::string folder;
    ASSERT_TRUE(GetAppFolder(0, folder));
    CProject project;
    CProjMenu& menu = project.GetMenu();
    ASSERT_GE(menu.GetBackgroundCount(), 4) << folder;
    for (int i = 0; i < menu.GetBackgroundCount(); ++i) {
        const std::string& path = menu.GetBackgroundAt(i);
        EXPECT_EQ(path.rfind(folder, 0), 0u) << path;
        if (i > 0) {
            // Strictly ascending paths show that the list is sorted and names no file twice.
            EXPECT_LT(menu.GetBackgroundAt(i - 1), path);
        }
        auto info = PLAnyDecoder::GetInfo(path.c_str());
        ASSERT_TRUE(info) << path;
        EXPECT_EQ(info->m_Width, 800);
        EXPECT_EQ(info->m_Height, 600);
    }
    Shape(project, {1, 2});
    // The default is set before Reset, which builds the first page and is where the background
    // gets chosen.
    menu.SetDefaultBackgroundIndex(1);
    menu.Reset();
    // The first page takes the default background; later ones copy it.
    EXPECT_EQ(menu.GetPage(1, 0)->GetBackgroundFile(), menu.GetBackgroundAt(1));
    EXPECT_EQ(menu.GetPage(2, 0)->GetBackgroundFile(), menu.GetBackgroundAt(1));
}

TEST_F(Menu, NewPagesCopyTheLastPage) {
    ASSERT_TRUE(Media().ok) << "ffmpeg could not make the test clips";
    TempDir dir;
    const std::string song = (dir / "song.wav").string();
    WriteFileBytes(song, TinyWav(8000));
    CProject project;
    Shape(project, {1, 1});
    CProjMenu& menu = project.GetMenu();
    menu.SetDefaultLayoutIndex(1);  // two buttons
    menu.Reset();
    CProjMenuPage* first = menu.GetPage(1, 0);
    first->SetBackground(Media().clip);
    ASSERT_TRUE(first->SetBackgroundRange(1.0, 2.5));
    first->SetButtonShadow(1);
    first->SetDuration(7.5);
    first->GetMusic().SetFile(song, TRUE);
    // The page moves away from the default layout of two buttons, so a new page that has nine must
    // have copied this page and not the default.
    first->ApplyLayout(menu.GetLayoutAt(14), FALSE);  // nine buttons
    first->GetItemOfKind(3, 0)->GetPoster().GetLabel().SetText("Onwards");
    first->GetItemOfKind(3, 0)->GetPoster().SetFilePath("/pics/arrow.png");
    first->GetItemOfKind(1, 0)->GetPoster().GetLabel().SetSize(33);
    first->GetItemOfKind(1, 0)->GetPoster().SetLabelFlags(3);
    // The changed poster is stored in the menu, as an edited button would be; the checks below
    // show that the size and flags reach the next page but the text does not.
    menu.StoreButtonPoster(first->GetItemOfKind(1, 0));

    Shape(project, std::vector<int>(9, 1));  // 11 groups: a second main page
    // No sync is called here: adding the groups already makes the menu follow. Nine buttons hold
    // the first nine groups, and the last two go to a second page.
    ASSERT_EQ(menu.GetPageCount(1), 2);
    const CProjMenuPage* second = menu.GetPage(1, 1);
    EXPECT_EQ(second->GetLayoutName(), "9.C");
    EXPECT_EQ(second->CountItemsOfKind(1), 9);
    EXPECT_EQ(second->GetBackgroundFile(), Media().clip);
    double start = 0, length = 0;
    second->GetBackgroundRange(&start, &length);
    EXPECT_EQ(start, 1.0);
    EXPECT_EQ(length, 2.5);
    EXPECT_EQ(second->GetButtonShadow(), 1);
    EXPECT_EQ(second->GetItemOfKind(1, 0)->GetPoster().GetOwnerFlags(), 1);
    EXPECT_EQ(second->GetDuration(), 7.5);
    EXPECT_EQ(second->GetMusic().GetPath(), song);
    // Navigation buttons are copied whole, album buttons only in style.
    EXPECT_EQ(second->GetItemOfKind(3, 0)->GetPoster().GetFilePath(), "/pics/arrow.png");
    const CPoster& button = second->GetItemOfKind(1, 0)->GetPoster();
    EXPECT_EQ(button.GetLabel().GetSize(), 33);
    EXPECT_EQ(button.GetLabelFlags(), 3);
    // The second main page starts with group 9, the tenth group, so the button must carry that
    // group's name although its style comes from the first page.
    EXPECT_EQ(button.GetLabel().GetText(), project.GetGroup(9)->GetName(FALSE));
    for (int kind = 0; kind <= 5; ++kind) {
        ASSERT_EQ(second->CountItemsOfKind(kind), first->CountItemsOfKind(kind));
        for (int n = 0; n < first->CountItemsOfKind(kind); ++n) {
            RECT a, b;
            second->GetItemOfKind(kind, n)->GetRect(&a, 0, 0);
            first->GetItemOfKind(kind, n)->GetRect(&b, 0, 0);
            EXPECT_TRUE(SameRect(a, b)) << kind << " " << n;
        }
    }

    // Applying a layout with reset texts restores the navigation texts; without, it keeps them.
    CProjMenuPage copy;
    // This copy takes over the items but not the rest of the page: the duration is still the 20.0
    // of a new page and not the 7.5 set above.
    first->CopyTo(&copy, CProjMenuPage::kCopyLayout);
    EXPECT_EQ(copy.GetBackgroundFile(), "");
    EXPECT_EQ(copy.GetDuration(), 20.0);
    copy.ApplyLayout(menu.GetLayoutAt(11), FALSE);
    EXPECT_EQ(copy.GetItemOfKind(3, 0)->GetPoster().GetLabel().GetText(), "Onwards");
    // The album buttons lose their own style even when texts are kept: the size is back from 33 to
    // 20.
    EXPECT_EQ(copy.GetItemOfKind(1, 0)->GetPoster().GetLabel().GetSize(), 20);
    copy.ApplyLayout(menu.GetLayoutAt(11), TRUE);
    EXPECT_EQ(copy.GetItemOfKind(3, 0)->GetPoster().GetLabel().GetText(), "Next");
    EXPECT_EQ(copy.GetItemOfKind(3, 0)->GetPoster().GetFilePath(), "");
}

TEST_F(Menu, RememberedPostersBelongToTheirAlbumOrGroupAlone) {
    for (bool forGroup : {false, true}) {
        SCOPED_TRACE(forGroup ? "group" : "album");
        CProject project;
        // The project is published for the whole process and taken back at the end of each round,
        // before it is destroyed.
        GetAppContext()->SetProject(&project);
        Shape(project, {1, 2});
        CProjMenu& menu = project.GetMenu();
        menu.Reset();
        // The main page's first button stands for group 0; the group page's
        // second button for album 1.1.
        auto button = [&](CProjMenu& m) {
            return forGroup ? m.GetPage(1, 0)->GetItemOfKind(1, 0)
                            : m.GetPage(2, 0)->GetItemOfKind(1, 1);
        };
        CPoster& poster = button(menu)->GetPoster();
        poster.SetFilePath("/pics/chosen.jpg");
        poster.GetLabel().SetText("Holiday");
        button(menu)->StoreInMenu();
        EXPECT_TRUE(button(menu)->GetPoster().IsPictureCustom());
        EXPECT_TRUE(button(menu)->GetPoster().IsLabelCustom());

        // Through a layout change, a rebuild of all pages and a save and load.
        for (int i = 0; i < menu.GetPageCount(3); ++i)
            menu.GetPageAt(i)->ApplyLayout(menu.GetLayoutAt(12), FALSE);
        menu.SyncPages(3);
        // Type 1 has no group pages and type 3 brings them back, so the button checked afterwards
        // is newly built and can have the chosen picture only from what the menu remembered.
        menu.SetMenuType(1);
        menu.SetMenuType(3);
        EXPECT_EQ(button(menu)->GetPoster().GetFilePath(), "/pics/chosen.jpg");
        EXPECT_EQ(button(menu)->GetPoster().GetLabel().GetText(), "Holiday");
        Bytes body = Store(project);
        {
            CProject loaded;
            ReadBody(body, 19, [&](CArchive& ar) { loaded.Serialize(ar); });
            loaded.GetMenu().RefreshPages(3);
            EXPECT_EQ(button(loaded.GetMenu())->GetPoster().GetFilePath(), "/pics/chosen.jpg");
            EXPECT_EQ(button(loaded.GetMenu())->GetPoster().GetLabel().GetText(), "Holiday");
        }

        // The same address, another album or group: it starts from its own
        // picture and name.
        void* old = nullptr;
        // Keeps the address of the replaced object. Destroying it and building a new one in the
        // same memory forces the case in which a memory keyed by address alone would hand the old
        // poster to the newcomer.
        if (forGroup) {
            // The removed groups come back as owned pointers. They are released one by one, and
            // AddGroup passes each back to the project.
            auto groups = project.RemoveAllGroups();
            CAlbumGrp* group = groups[0].release();
            old = group;
            group->~CAlbumGrp();
            ::new (static_cast<void*>(group)) CAlbumGrp;
            group->SetName("Fresh");
            ASSERT_TRUE(project.AddGroup(group));
            group->GetAlbum(0)->InsertPictureFile("/pics/fresh.jpg", -1);
            ASSERT_TRUE(project.AddGroup(groups[1].release()));
            // Checks that the case was really set up: the new group stands at the old address and
            // in the old place.
            EXPECT_EQ(project.GetGroup(0), old);
        } else {
            CAlbumGrp* group = project.GetGroup(1);
            CAlbum* album = group->RemoveAlbum(group->GetAlbum(1));
            old = album;
            album->~CAlbum();
            ::new (static_cast<void*>(album)) CAlbum;
            album->SetName("Fresh");
            album->InsertPictureFile("/pics/fresh.jpg", -1);
            group->AddAlbum(album);
            // Album A1.1 has the overall index 2, behind A0.0 and A1.0, and the new album must
            // have taken its place at the same address.
            EXPECT_EQ(project.GetAlbum(2), old);
        }
        menu.SyncPages(3);
        EXPECT_EQ(button(menu)->GetPoster().GetFilePath(), "/pics/fresh.jpg");
        EXPECT_EQ(button(menu)->GetPoster().GetLabel().GetText(), "Fresh");
        EXPECT_FALSE(button(menu)->GetPoster().IsLabelCustom());
        // And it follows its own name from now on.
        if (forGroup)
            project.GetGroup(0)->SetName("Renamed");
        else
            project.GetAlbum(2)->SetName("Renamed");
        menu.RefreshPages(3);
        EXPECT_EQ(button(menu)->GetPoster().GetLabel().GetText(), "Renamed");
        GetAppContext()->SetProject(nullptr);
    }
}

TEST_F(Menu, AnAlbumPictureGoesToTheButtonThatPlaysIt) {
    CProject project;
    Shape(project, {1, 2});
    CProjMenu& menu = project.GetMenu();
    menu.Reset();
    CImage chosen("/pics/chosen.jpg");
    chosen.SetRotation(1);
    CAlbum* album = project.GetAlbum(2);  // A1.1, on the group page
    // The picture is remembered for the album and reaches the page only with the refresh. The
    // button takes its file and rotation but keeps the album's name as its label.
    menu.SetAlbumPicture(album, &chosen);
    menu.RefreshPages(3);
    const CPoster& onGroupPage = menu.GetPage(2, 0)->GetItemOfKind(1, 1)->GetPoster();
    EXPECT_EQ(onGroupPage.GetFilePath(), "/pics/chosen.jpg");
    EXPECT_EQ(onGroupPage.GetRotation(), 1);
    EXPECT_EQ(onGroupPage.GetLabel().GetText(), "A1.1");
    ASSERT_NE(menu.GetAlbumPoster(album), nullptr);
    EXPECT_EQ(menu.GetAlbumPoster(album)->GetFilePath(), "/pics/chosen.jpg");
    // The group's main button follows the group's first picture, not this one.
    EXPECT_EQ(menu.GetPage(1, 0)->GetItemOfKind(1, 1)->GetPoster().GetFilePath(), "/pics/1-0.jpg");

    // An album alone in its group: its main-page button and the group's poster.
    CImage other("/pics/other.jpg");
    // Group 0 has only this album, so one main button stands for both, and the picture is
    // remembered for the group as well.
    menu.SetAlbumPicture(project.GetAlbum(0), &other);
    menu.SyncPages(3);
    EXPECT_EQ(menu.GetPage(1, 0)->GetItemOfKind(1, 0)->GetPoster().GetFilePath(),
              "/pics/other.jpg");
    ASSERT_NE(menu.GetGroupPoster(project.GetGroup(0)), nullptr);
    EXPECT_EQ(menu.GetGroupPoster(project.GetGroup(0))->GetFilePath(), "/pics/other.jpg");
}

TEST_F(Menu, AlbumEntriesAreTheButtonsThatPlayThem) {
    CProject project;
    Shape(project, {1, 3});
    project.GetAlbum(1)->DeleteAllSlides();  // A1.0 has nothing to play
    CProjMenu& menu = project.GetMenu();
    // Expected are the overall page index and the button number on that page. Album 3 is the third
    // of group 1, hence button 2 on the group page. In type 1 only a group's first album has a
    // button. Index 9 lies past the last album and gives -1 as well.
    const struct {
        int menuType, album, page, button;
    } cases[] = {
        {3, 0, 0, 0},   // on the main page
        {3, 3, 1, 2},   // on the group page (overall index 1)
        {1, 1, 0, 1},   // played by the group's main button
        {1, 2, -1, 0},  // no button; the group's first album with slides (2) has none either
        {1, 9, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.menuType << " " << c.album);
        menu.SetMenuType(c.menuType);
        // A value no button can have, so a found page whose button number was not written would
        // fail.
        int button = -7;
        EXPECT_EQ(menu.FindAlbumEntry(c.album, &button), c.page);
        if (c.page >= 0) {
            EXPECT_EQ(button, c.button);
        }
    }
    // Without a button of its own, an album returns to its group's first
    // album that has slides.
    menu.SetMenuType(1);
    // Album 1 has a slide again and is played by the group's main button, so album 3, which has no
    // button of its own, falls back to that one: page 0, button 1.
    project.GetAlbum(1)->InsertPictureFile("/pics/again.jpg", -1);
    menu.SyncPages(3);
    int button = -1;
    EXPECT_EQ(menu.FindAlbumEntry(3, &button), 0);
    EXPECT_EQ(button, 1);
}

// The items are added with a navigation button ahead of the album buttons, so their order in the
// list differs from their numbers. The title and the hidden button get no number, which leaves
// four.
TEST_F(Menu, ButtonsAreNumberedAlbumButtonsFirst) {
    CProjMenuPage page;
    page.SetItemCount(0, 1);
    page.SetItemCount(2, 1);
    page.SetItemCount(1, 3);
    page.SetItemCount(5, 1);
    page.GetItemOfKind(1, 1)->SetHidden(TRUE);
    EXPECT_EQ(page.GetButtonCount(), 4);
    EXPECT_EQ(page.GetButton(0), page.GetItemOfKind(1, 0));
    EXPECT_EQ(page.GetButton(1), page.GetItemOfKind(1, 2));
    EXPECT_EQ(page.GetButton(2), page.GetItemOfKind(2, 0));
    EXPECT_EQ(page.GetButton(3), page.GetItemOfKind(5, 0));
    EXPECT_EQ(page.GetButton(4), nullptr);
    EXPECT_EQ(page.GetButton(-1), nullptr);
    // The button pictures' shadow is the page's.
    page.SetButtonShadow(1);
    EXPECT_EQ(page.GetItemOfKind(1, 0)->GetPoster().GetOwnerFlags(), 1);
    // The copy's posters must point to the copy. If they kept the source page as owner, they would
    // take the shadow from it and hold a dangling pointer once it is gone.
    CProjMenuPage copy(page);
    EXPECT_EQ(copy.GetItemOfKind(1, 0)->GetPoster().GetOwnerPage(), &copy);
    EXPECT_EQ(copy.GetItemOfKind(1, 0)->GetPoster().GetOwnerFlags(), 1);
}

TEST_F(Menu, FittedRectsKeepTheShapeOfAWholePicture) {
    TempDir dir;
    const std::string picture = (dir / "four-three.pgm").string();
    WriteFileBytes(picture, Pgm(160, 120));
    // A 4:3 picture 100 high is 133 wide, which leaves 33 on either side of 200. On wide output
    // each pixel is shown a third wider, so 100 pixels are enough and 50 stay free. A quarter turn
    // makes it 3:4, about 75 wide. Cover fit, or a picture that cannot be read, gives the full
    // rectangle.
    const struct {
        const char* what;
        std::string path;
        int fit, rotation, wide;
        RECT rect, want;
    } cases[] = {
        {"4:3 in 2:1", picture, 0, 0, 0, {0, 0, 200, 100}, {33, 0, 167, 100}},
        {"wide output", picture, 0, 0, 1, {0, 0, 200, 100}, {50, 0, 150, 100}},
        {"quarter turn", picture, 0, 1, 0, {0, 0, 200, 100}, {63, 0, 137, 100}},
        {"half turn keeps the shape", picture, 0, 2, 0, {0, 0, 200, 100}, {33, 0, 167, 100}},
        {"tall rectangle", picture, 0, 0, 0, {0, 0, 100, 200}, {0, 63, 100, 137}},
        {"cover fit", picture, 2, 0, 0, {0, 0, 200, 100}, {0, 0, 200, 100}},
        {"no picture", "", 0, 0, 0, {0, 0, 200, 100}, {0, 0, 200, 100}},
        {"unreadable picture",
         (dir / "gone.jpg").string(),
         0,
         0,
         0,
         {0, 0, 200, 100},
         {0, 0, 200, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The setting outlives the loop round, so each row writes it, including those with 0.
        WriteSettingInt("AspRatio", c.wide);
        CProjMenuPageItem item(nullptr, 1);
        item.SetRect(&c.rect);
        item.GetPoster().SetFilePath(c.path);
        item.GetPoster().SetFitMode(c.fit);
        item.GetPoster().SetRotation(c.rotation);
        RECT r;
        item.GetFittedRect(&r, 800, 600);
        EXPECT_TRUE(SameRect(r, c.want)) << RectText(r);
    }
}

TEST_F(Menu, HighlightMaskFramesEveryEnabledItemInWhiteAndBlack) {
    TempDir dir;
    const std::string picture = (dir / "four-three.pgm").string();
    WriteFileBytes(picture, Pgm(160, 120));
    CProject project;
    Shape(project, {1, 1});
    CProjMenu& menu = project.GetMenu();
    menu.Reset();
    CProjMenuPage* page = menu.GetPage(1, 0);
    // A picture shown whole narrows its frame to the picture.
    CProjMenuPageItem* first = page->GetItemOfKind(1, 0);
    first->GetPoster().SetFilePath(picture);
    first->GetPoster().SetFitMode(0);
    // Twice as wide as high, so the 4:3 picture cannot fill it and the frame has to be narrower
    // than the item.
    const RECT wide{100, 130, 300, 230};
    first->SetRect(&wide);
    for (bool bottomUp : {true, false}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        Dib mask(720, 576, bottomUp);
        ASSERT_NE(mask.bitmap, nullptr);
        page->RenderHighlightMask(mask.bitmap, TRUE);
        // The frames of the two album buttons and the play-all button.
        std::vector<RECT> frames;
        for (int n = 0; n < page->GetItemCount(); ++n) {
            const CProjMenuPageItem* item = page->GetItem(n);
            EXPECT_EQ(item->GetFrameColor(), 0u);
            // Only enabled items get a frame. That leaves out the title and the hidden buttons, so
            // the three expected are the two groups' buttons and play-all.
            if (!item->IsEnabled())
                continue;
            RECT r;
            item->GetFittedRect(&r, 720, 576);
            frames.push_back(r);
        }
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0].left, 90 + 26);  // 180 x 96 cut to 4:3: 128 x 96
        // The frame is the band of three pixels inside the edge of each fitted rectangle. A pixel
        // in the inner part of one rectangle may still lie in the band of another, so the search
        // goes on.
        auto inFrame = [&](int x, int y) {
            for (const RECT& r : frames) {
                const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                const bool inner =
                    x >= r.left + 3 && x < r.right - 3 && y >= r.top + 3 && y < r.bottom - 3;
                if (inside && !inner)
                    return true;
            }
            return false;
        };
        // White is the sub-picture's transparent value, black its highlight.
        int wrong = 0;
        for (int y = 0; y < 576; ++y)
            for (int x = 0; x < 720; ++x)
                wrong += mask.At(x, y) != (inFrame(x, y) ? 0xFF000000u : 0xFFFFFFFFu);
        EXPECT_EQ(wrong, 0);
    }
}
