/*
 * Exercises the project, group and album layers of the model through their public calls, adding
 * slides only where an album must count as playable or carry files. The tests build their objects
 * on the stack, and the application context, touched by the last test, is the one thing they
 * share. Change reports climb from album to group to project to listeners, so the tests on
 * reporting attach a counter and compare its value after each step. A group made by the project
 * already holds one album, while a bare CAlbumGrp starts empty, and the expected indexes depend on
 * that difference.
 */
#include <gtest/gtest.h>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/Image.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "services/AppContext.h"

namespace {

// A report carries no details, so the number of calls is all a test can compare.
struct CountingListener : IProjectListener {
    int calls = 0;
    void OnProjectModified() override { ++calls; }
};

std::string Names(const CProject& p) {
    std::string out;
    for (int i = 0; i < p.GetGroupCount(); ++i)
        out += p.GetGroup(i)->GetName(FALSE) + " ";
    return out;
}

}  // namespace

TEST(ProjectChanges, ReportsClimbToEveryListenerOnce) {
    CProject p;
    CountingListener a, b;
    p.AddListener(&a);
    p.AddListener(&a);  // no duplicates
    p.AddListener(&b);
    CAlbumGrp* g = p.NewGroup("G");
    ASSERT_NE(g, nullptr);
    // NewGroup has already reported by now; starting from zero leaves just the steps below in the
    // counts.
    a.calls = b.calls = 0;

    g->NewAlbum("second");  // album -> group -> project -> listeners
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    EXPECT_TRUE(g->MoveAlbum(1, 0));
    EXPECT_TRUE(g->DeleteAlbum(g->GetAlbum(0)));
    // One report each for adding, moving and deleting: 1 + 1 + 1 = 3, although a was registered
    // twice.
    EXPECT_EQ(a.calls, 3);
    // A null album and a move onto the same index are refused, and a refused call sends no report.
    EXPECT_FALSE(g->DeleteAlbum(nullptr));
    EXPECT_FALSE(g->MoveAlbum(0, 0));
    EXPECT_EQ(a.calls, 3);
}

TEST(ProjectChanges, BatchesFoldIntoOneReportAndDoNotNest) {
    CProject p;
    CountingListener l;
    p.AddListener(&l);

    p.BeginUpdate();
    p.EndUpdate();
    EXPECT_EQ(l.calls, 0);  // nothing changed

    p.BeginUpdate();
    // Two additions and a move stay silent while the batch is open and come out as a single report
    // when it ends.
    p.NewGroup(nullptr);
    p.NewGroup(nullptr);
    p.MoveGroup(0, 1);
    EXPECT_EQ(l.calls, 0);
    p.EndUpdate();
    EXPECT_EQ(l.calls, 1);

    // An inner EndUpdate turns reporting back on for the rest of the outer batch.
    l.calls = 0;
    p.BeginUpdate();
    p.BeginUpdate();
    // Held back but remembered. The inner EndUpdate delivers it (1), the next NotifyChanged goes
    // straight through (2), and the outer EndUpdate finds the flag still set and reports again
    // (3).
    p.NotifyChanged();
    p.EndUpdate();
    EXPECT_EQ(l.calls, 1);
    p.NotifyChanged();
    EXPECT_EQ(l.calls, 2);
    p.EndUpdate();
    EXPECT_EQ(l.calls, 3);  // the pending flag lasts until the next BeginUpdate
}

TEST(ProjectNames, DefaultGroupAndAlbumNames) {
    CProject p;
    CAlbumGrp* first = p.NewGroup(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(FALSE), "Group 1");
    EXPECT_EQ(first->GetAlbum(0)->GetName(FALSE), "Album 1");
    p.NewGroup("GROUP 2");  // taken without regard to case
    // An empty name asks for a default just as null does. Numbers 1 and 2 are taken, so the search
    // stops at 3.
    EXPECT_EQ(p.NewGroup("")->GetName(FALSE), "Group 3");
    EXPECT_EQ(p.GetFirstGroupNumber(), 1);  // never advanced

    // The search restarts at 1 on each call and reuses gaps: this rename frees "Album 1" and
    // blocks "Album 2", so the next two albums get 1 and 3.
    first->GetAlbum(0)->SetName("album 2");
    EXPECT_EQ(first->NewAlbum(nullptr)->GetName(FALSE), "Album 1");
    EXPECT_EQ(first->NewAlbum(nullptr)->GetName(FALSE), "Album 3");
}

TEST(ProjectNames, AllThousandCandidatesTakenLeavesTheProjectUnchanged) {
    CProject p;
    for (int i = 1; i <= 1000; ++i)
        p.NewGroup(("Group " + std::to_string(i)).c_str());
    // Attached only after the thousand groups exist, so a count above zero could come only from
    // the failed calls.
    CountingListener l;
    p.AddListener(&l);
    EXPECT_EQ(p.NewGroup(nullptr), nullptr);
    // This call needs a new default-named group too, so it fails for the same reason and must not
    // leave half of its work behind.
    EXPECT_EQ(p.NewGroupAlbum(), nullptr);
    EXPECT_EQ(p.GetGroupCount(), 1000);
    EXPECT_EQ(l.calls, 0);
}

TEST(ProjectMoves, MoveGroupAndCurrentIndex) {
    CProject p;
    for (const char* n : {"A", "B", "C"})
        p.NewGroup(n);
    // Choosing an album also makes its group current, here B at index 1.
    ASSERT_TRUE(p.SetCurrentAlbum(p.GetGroup(1)->GetAlbum(0)));
    ASSERT_EQ(p.GetCurrentGroupIndex(), 1);

    // Taking C from 2 to 0 shifts A and B up by one, yet the current index stays at 1 and so names
    // another group than before.
    EXPECT_TRUE(p.MoveGroup(2, 0));
    EXPECT_EQ(Names(p), "C A B ");
    EXPECT_EQ(p.GetCurrentGroupIndex(), 1);  // now A: only the moved index follows

    EXPECT_TRUE(p.MoveGroup(1, 2));  // the current one moves with it
    EXPECT_EQ(Names(p), "C B A ");
    EXPECT_EQ(p.GetCurrentGroupIndex(), 2);

    // Equal indexes and values outside 0 to 2 are refused on either side, and the order stays as
    // it was.
    for (auto [from, to] : {std::pair{1, 1}, {-1, 0}, {3, 0}, {0, 3}, {0, -1}})
        EXPECT_FALSE(p.MoveGroup(from, to)) << from << "->" << to;
    EXPECT_EQ(Names(p), "C B A ");
}

TEST(ProjectIndexes, OverallAlbumIndexesAndCurrentRules) {
    CProject p;
    CAlbumGrp* g1 = p.NewGroup("one");
    CAlbumGrp* g2 = p.NewGroup("two");
    CAlbum* a2 = g2->NewAlbum("b");
    CAlbum* a3 = g2->NewAlbum("c");
    // Overall indexes run through the groups in order: the first album of "one" is 0, that of
    // "two" is 1, then b is 2 and c is 3.
    EXPECT_EQ(p.GetAlbumCount(), 4);
    EXPECT_EQ(p.GetAlbum(2), a2);
    EXPECT_EQ(p.GetAlbum(4), nullptr);
    EXPECT_EQ(p.GetAlbumIndex(a3), 3);
    EXPECT_EQ(p.GetCurrentAlbumIndex(), -1);

    EXPECT_TRUE(p.SetCurrentAlbum(a3));
    EXPECT_EQ(p.GetCurrentAlbumIndex(), 3);
    // Within its own group the same album has index 2, behind the first album and b.
    EXPECT_EQ(g2->GetCurrentAlbumIndex(), 2);

    // Deleting albums before and at the current one.
    EXPECT_TRUE(g2->DeleteAlbum(a2));
    // Removing an earlier album lowers the current index by one, 2 to 1 to 0, so it keeps naming
    // c. Removing c itself resets it to -1.
    EXPECT_EQ(g2->GetCurrentAlbumIndex(), 1);
    EXPECT_TRUE(g2->DeleteAlbum(g2->GetAlbum(0)));
    EXPECT_EQ(g2->GetCurrentAlbumIndex(), 0);
    EXPECT_TRUE(g2->DeleteAlbum(a3));
    EXPECT_EQ(g2->GetCurrentAlbumIndex(), -1);
    EXPECT_EQ(g2->GetCurrentAlbum(), nullptr);

    // A deleted current group leaves an index that names nothing.
    p.SetCurrentAlbum(g1->GetAlbum(0));
    p.MoveGroup(0, 1);
    EXPECT_EQ(p.GetCurrentGroupIndex(), 1);
    EXPECT_TRUE(p.DeleteGroup(g1));
    // Only one group is left, at index 0, so index 1 is out of range and the current album index
    // reads -1.
    EXPECT_EQ(p.GetCurrentGroupIndex(), 1);
    EXPECT_EQ(p.GetCurrentAlbumIndex(), -1);
    CAlbum stranger;
    // A refused album is not without effect: the current group is reset to -1.
    EXPECT_FALSE(p.SetCurrentAlbum(&stranger));
    EXPECT_EQ(p.GetCurrentGroupIndex(), -1);
}

TEST(ProjectIndexes, PlayableAlbumsAndUnreachableGroups) {
    CProject p;
    CAlbumGrp* g1 = p.NewGroup("one");
    CAlbumGrp* g2 = p.NewGroup("two");
    CAlbum* empty = g1->GetAlbum(0);
    CAlbum* full = g2->GetAlbum(0);
    CSlide slide;
    full->InsertSlideCopy(&slide, -1);
    // Null searches from the first album. Otherwise the search starts behind the given album, and
    // one that the project does not hold finds nothing.
    EXPECT_EQ(p.GetNextPlayableAlbum(nullptr), full);
    EXPECT_EQ(p.GetNextPlayableAlbum(empty), full);
    EXPECT_EQ(p.GetNextPlayableAlbum(full), nullptr);
    CAlbum stranger;
    EXPECT_EQ(p.GetNextPlayableAlbum(&stranger), nullptr);

    EXPECT_FALSE(p.HasUnreachableGroups());
    g2->SetLoop(7);
    // A nonzero value is stored as 1, so 7 does not come back.
    EXPECT_EQ(g2->IsLoop(), 1);
    EXPECT_FALSE(p.HasUnreachableGroups());  // nothing follows the looping group
    // Now "two" stands behind a looping group, and playback in order would never get there.
    g1->SetLoop(TRUE);
    EXPECT_TRUE(p.HasUnreachableGroups());
    p.GetMenu().SetMenuType(1);
    EXPECT_FALSE(p.HasUnreachableGroups());  // the menu reaches every group
}

TEST(ProjectIndexes, FindNonEmptyAlbums) {
    CAlbumGrp g;
    for (const char* n : {"0", "1", "2", "3"})
        g.NewAlbum(n);
    CSlide slide;
    g.GetAlbum(1)->InsertSlideCopy(&slide, -1);
    g.GetAlbum(3)->InsertSlideCopy(&slide, -1);
    // Start indexes outside the list are accepted: -5 searches forward from the front, and 99
    // further down searches backward from the end.
    EXPECT_EQ(g.FindNonEmptyAlbum(-5, FALSE), g.GetAlbum(1));
    EXPECT_EQ(g.FindNonEmptyAlbumAfter(g.GetAlbum(3), FALSE), nullptr);
    // With wrapping allowed the search goes on from the front and reaches album 1.
    EXPECT_EQ(g.FindNonEmptyAlbumAfter(g.GetAlbum(3), TRUE), g.GetAlbum(1));
    EXPECT_EQ(g.FindNonEmptyAlbumBackward(99), g.GetAlbum(3));
    EXPECT_EQ(g.FindNonEmptyAlbumBackward(2), g.GetAlbum(1));
    EXPECT_EQ(g.FindNonEmptyAlbumBackward(0), nullptr);
    EXPECT_EQ(g.GetSlideCount(), 2);
}

TEST(Album, LengthSlideTimesAndMusicFlags) {
    CAlbum album;
    double two = 2.0;
    album.SetTransition(nullptr, &two);
    EXPECT_DOUBLE_EQ(album.GetDuration(), 0.0);
    CSlide slide;
    slide.SetPictureTime(2);
    slide.SetTransitionTime(3);
    CSlide* s = album.InsertSlideCopy(&slide, -1);
    // Own transition 3, picture time 2 and the album's closing transition 2 add up to 7.
    EXPECT_DOUBLE_EQ(album.GetDuration(), 7.0);
    EXPECT_DOUBLE_EQ(album.GetSlideTime(s), 2.0);  // last slide: the album's transition
    EXPECT_DOUBLE_EQ(s->GetDuration(), 7.0);
    slide.SetTransitionTime(1);
    album.InsertSlideCopy(&slide, -1);
    // The first slide is no longer last, so the new slide's transition of 1 replaces the album's
    // 2.
    EXPECT_DOUBLE_EQ(album.GetSlideTime(s), 1.0);

    album.SetMusicFlags(0x1F, 0);
    // The first argument sets bits and the second clears them. Only the low four bits are kept, so
    // 0x1F becomes 0xF, and clearing the loop bit leaves 0xD.
    EXPECT_EQ(album.GetMusicFlags(), 0xF);
    album.SetMusicFlags(0, ALBUM_MUSIC_LOOP);
    EXPECT_EQ(album.GetMusicFlags(), 0xD);
}

TEST(Album, MediaFilesAreListedOnceAndRemapped) {
    CAlbum album;
    CSlide slide;
    CImage picture("/p/a.jpg");
    slide.InsertItem(&picture, -1);
    slide.SetBackgroundPicture("/p/back.jpg");
    album.InsertSlideCopy(&slide, -1);
    album.InsertSlideCopy(&slide, -1);  // the same files again
    CMusicFile song;
    song.SetFile("/m/song.mp3", TRUE);
    // A track without a file is not listed as media but must keep its place in the music list.
    CMusicFile silence;
    silence.SetFile("", TRUE);
    album.InsertMusic(song, -1);
    album.InsertMusic(silence, -1);
    album.InsertMusic(song, -1);

    using List = std::vector<std::string>;
    List list;
    album.AppendMediaFiles(list, nullptr);
    // Slides come before music, and within the slide its item comes before the background.
    EXPECT_EQ(list, (List{"/p/a.jpg", "/p/back.jpg", "/m/song.mp3"}));
    // The caller's map carries what earlier albums listed.
    std::map<std::string, int> seen{{"/m/song.mp3", 0}};
    list.clear();
    album.AppendMediaFiles(list, &seen);
    EXPECT_EQ(list, (List{"/p/a.jpg", "/p/back.jpg"}));
    // The two newly listed paths were added to the song already in the map.
    EXPECT_EQ(seen.size(), 3u);

    // Every slide and track that uses a mapped path has to change, not just the first, or the
    // album would point at both old and new places.
    album.RemapMediaPaths({{"/p/a.jpg", "Files\\a.jpg"}, {"/m/song.mp3", "Files\\song.mp3"}});
    EXPECT_EQ(album.GetSlide(0)->GetMainItemPath(), "Files\\a.jpg");
    EXPECT_EQ(album.GetSlide(1)->GetMainItemPath(), "Files\\a.jpg");
    EXPECT_EQ(album.GetMusicList()[0].GetPath(), "Files\\song.mp3");
    EXPECT_EQ(album.GetMusicList()[1].GetPath(), "");
    EXPECT_EQ(album.GetMusicList()[2].GetPath(), "Files\\song.mp3");
    list.clear();
    album.AppendMediaFiles(list, nullptr);
    EXPECT_EQ(list, (List{"Files\\a.jpg", "/p/back.jpg", "Files\\song.mp3"}));  // unmapped stays
}

TEST(Album, DisplayNameDependsOnTheGroup) {
    CAlbumGrp g;
    g.SetName("Trip");
    CAlbum* a = g.NewAlbum("Day 1");
    // A sole album goes by its group's name; its own name appears once a second album makes the
    // distinction necessary.
    EXPECT_EQ(a->GetDisplayName(FALSE), "Trip");
    g.NewAlbum("Day 2");
    EXPECT_EQ(a->GetDisplayName(TRUE), "[Trip:Day 1]");
    CAlbum loose;
    loose.SetName("Solo");
    EXPECT_EQ(loose.GetDisplayName(FALSE), "Solo");
}

TEST(Project, ActiveAlbumOfTheApplicationContext) {
    CProject p;
    GetAppContext()->SetProject(&p);
    EXPECT_EQ(GetActiveAlbum(), nullptr);
    CAlbum* a = p.NewGroupAlbum();
    p.SetCurrentAlbum(a);
    EXPECT_EQ(GetActiveAlbum(), a);
    // The context holds a pointer to the local project, so it is cleared before that project is
    // destroyed.
    GetAppContext()->SetProject(nullptr);
}
