#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/model/ModelClasses.h"
#include "core/model/ProjMenu.h"
#include "core/model/ProjMenuPage.h"
#include "core/model/Project.h"
#include "ModelMedia.h"
#include "ModelTestUtil.h"
#include "SoundFixtures.h"
#include "tests/support/TempDir.h"

using namespace pixvane::test;

namespace {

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
    if (v >= 18)
        ar << 0.5 << 0.25;
    ar << items;
}

}  // namespace

TEST_F(Menu, OlderPageAndItemBodiesReadIntoTodaysObjects) {
    TempDir dir;
    const std::string song = (dir / "song.wav").string();
    WriteFileBytes(song, TinyWav(8000));  // 1 s
    for (double v : {15.0, 18.0}) {
        SCOPED_TRACE(v);
        Bytes bytes = Build([&](CArchive& ar) {
            ar << 3;
            if (v >= 16)
                ar << 1;
            ar << 0 << 1;                           // no main pages, one group page
            WriteNewClassTag(ar, "CProjMenuPage");  // class 1, page object 2
            WriteOldPage(ar, v, 2, 1, "/menu/old.jpg", song, 2);
            WriteNewClassTag(ar, "CProjMenuPageItem");  // class 3, object 4
            WriteOldItem(ar, 2, 1, 1, {272, 352, 368, 424}, "/menu/b.png", 2, 3, 4, 1, 4, "Album");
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
        EXPECT_EQ(page->GetBackground().GetFitMode(), 1);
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
        ar << 3 << 1 << 2;
        WriteNewClassTag(ar, "CProjMenuPage");  // class 1, object 2
        WriteOldPage(ar, 18, 1, 0, "", "", 0);
        ar << static_cast<WORD>(0x8000 | 1);  // object 3
        WriteOldPage(ar, 18, 1, 0, "", "", 1);
        WriteNewClassTag(ar, "CProjMenuPageItem");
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
    page.SetDuration(-3);
    EXPECT_EQ(page.GetDuration(), 0.0);

    // A picture, even one the poster cannot check the range against, is
    // used whole.
    page.SetBackground("/menu/missing.jpg");
    double start = -1, length = 0;
    page.GetBackground().GetTrim(&start, &length);
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(length, -1.0);
    EXPECT_TRUE(page.IsStill());

    page.SetBackground(Media().clip);
    EXPECT_NEAR(page.GetBackgroundDuration(), 6.0, 0.1);
    EXPECT_FALSE(page.IsStill());
    EXPECT_TRUE(page.SetBackgroundRange(1.0, 2.0));
    page.GetBackgroundRange(&start, &length);
    EXPECT_EQ(start, 1.0);
    EXPECT_EQ(length, 2.0);

    // A still background with a clip on a button is no still page.
    page.SetBackground("/menu/back.jpg");
    page.SetItemCount(1, 1);
    EXPECT_TRUE(page.IsStill());
    page.GetItem(0)->GetPoster().SetFilePath(Media().clip);
    EXPECT_FALSE(page.IsStill());
}

TEST_F(Menu, SetItemCountAddsAtTheEndAndRemovesFromTheEnd) {
    CProjMenuPage page;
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
    page.GetItemOfKind(1, 3)->GetPoster().SetLabelFlags(3);
    page.SetItemCount(1, 6);
    ASSERT_EQ(page.CountItemsOfKind(1), 6);
    EXPECT_EQ(page.GetItemOfKind(1, 4)->GetPoster().GetLabelFlags(), 3);
    EXPECT_EQ(page.GetItemOfKind(1, 5)->GetPoster().GetLabelFlags(), 3);
    EXPECT_EQ(page.GetItem(page.GetItemCount() - 1), page.GetItemOfKind(1, 5));

    // Fewer: the last ones of that kind go, the other kinds stay.
    CProjMenuPageItem* first = page.GetItemOfKind(1, 0);
    page.SetItemCount(1, 1);
    EXPECT_EQ(page.CountItemsOfKind(1), 1);
    EXPECT_EQ(page.GetItemOfKind(1, 0), first);
    EXPECT_EQ(page.GetItemOfKind(1, 1), nullptr);
    EXPECT_EQ(page.GetItemCount(), 6);
    page.SetItemCount(0, 0);
    EXPECT_EQ(page.GetItem(0), first);
}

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
    EXPECT_FALSE(title.IsEnabled());
    EXPECT_TRUE(button.IsEnabled());
    button.SetHidden(TRUE);
    EXPECT_FALSE(button.IsEnabled());
}

TEST_F(Menu, MediaPathsOfItemsBackgroundAndValidMusic) {
    TempDir dir;
    const std::string song = (dir / "song.wav").string();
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
    const std::map<std::string, int> want = {
        {"/menu/back.jpg", 0}, {"/menu/b.png", 0}, {"/menu/mask.png", kMediaBorderMask}, {song, 0}};
    EXPECT_EQ(paths, want);
}
