/*
 * Checks the music strip in two ways: by painting it and reading single pixels, and by sending it
 * a file drop while it shows the active album of a document. For the painting, a subclass replaces
 * the visible range and the time-to-x mapping with plain numbers, so that an expected x can be
 * worked out by hand, and silent WAV files in a temporary folder give the tracks their lengths.
 * The drop uses the strip class itself and is followed from the window message to the album's
 * list, the undo count, the modified flag and the hint that reaches a listening view.
 */
#include "shell/MusicTimeline.h"

#include <filesystem>
#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/MusicFile.h"
#include "core/model/Project.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/View.h"
#include "tests/controls/ControlsTest.h"
#include "tests/core/model/SoundFixtures.h"

namespace {

// A grid's time scale of its own: [start, end] over the strip's 300
// pixels, 5 pixels a second when the view spans 60 seconds.
class ScaledTimeline : public CMusicTimeline {
public:
    double start = 0, end = 60, length = 60;
    int flag = 1;

protected:
    bool GetVisibleRange(double* s, double* e, int* width, int* x, double* l) const override {
        *s = start;
        *e = end;
        *width = 300;
        *x = flag;
        *l = length;
        return true;
    }
    // Without extrapolation a time off the view gives a marker, -2 before the start and -1 past
    // the end, not a position. With it the result may lie outside the strip: in a view from 25 s
    // to 85 s, a track that starts at 20 s gets (20 - 25) * 300 / 60 = -25.
    int TimeToX(double t, BOOL extrapolate) const override {
        if (!extrapolate && t < start)
            return -2;
        if (!extrapolate && t > end)
            return -1;
        return static_cast<int>((t - start) * 300 / (end - start));
    }
};

struct Tracks {
    QTemporaryDir dir;
    // A silent track of that many seconds.
    std::string Wav(int seconds, const char* name = nullptr) {
        // Without a name the file is called after its length, so both 10 s tracks of a case are
        // the same t10.wav, written again by the second call.
        const std::string path =
            dir.filePath(name ? name : ("t" + std::to_string(seconds) + ".wav").c_str())
                .toStdString();
        std::ofstream(path, std::ios::binary) << pixvane::test::TinyWav(8000 * seconds);
        return path;
    }
};

constexpr COLORREF kWhite = 0xFFFFFF, kPost = RGB(96, 96, 96);
const COLORREF kFirst[] = {RGB(244, 156, 156), RGB(191, 233, 178)};
const COLORREF kRepeat[] = {RGB(252, 228, 228), RGB(229, 246, 224)};
// Half way from the first colour to white, truncated per channel.
constexpr COLORREF kHalfFaded = RGB(249, 205, 205);

}  // namespace

TEST(MusicTimeline, TracksFadesRepetitionsAndTheEndAsDrawn) {
    Tracks files;
    struct Case {
        const char* what;
        std::vector<int> seconds;  // 0: a track without a file
        int loop;
        double fadeIn, fadeOut, start, end, length;
        std::vector<std::pair<int, COLORREF>> probes;  // x, colour at y = 3
        int postX;                                     // the end marker's post, -1 for none
    };
    // At 5 pixels a second x is (t - start) * 5. The fade-out of 4 s to 40 s covers x 180 to 200,
    // so x 180 still has the full colour and x 190 is half way: (244 + 255) / 2 = 249.5, cut to
    // 249. In the fade-in x 1 is 0.2 s, a twentieth of the way: 255 - 99 / 20 = 250.05, cut to
    // 250. Scrolled to 25 s, the third track ends at x 25 and the fourth at x 75.
    const Case cases[] = {
        {"no music: white, the frame and the end at 0",
         {},
         0,
         0,
         0,
         0,
         60,
         60,
         {{0, 0}, {150, kWhite}, {299, 0}},
         1},
        {"two tracks, no loop: the end after them",
         {10, 10},
         0,
         0,
         0,
         0,
         60,
         60,
         {{25, kFirst[0]}, {75, kFirst[1]}, {150, kWhite}},
         100},
        {"looped: repetitions in the paler set",
         {10, 10},
         2,
         0,
         0,
         0,
         60,
         60,
         {{25, kFirst[0]},
          {75, kFirst[1]},
          {125, kRepeat[0]},
          {175, kRepeat[1]},
          {225, kRepeat[0]},
          {275, kRepeat[1]}},
         -1},
        {"scrolled to 25 s: starts at 20 s, repeated",
         {10, 10},
         2,
         0,
         0,
         25,
         85,
         85,
         {{10, kRepeat[0]}, {40, kRepeat[1]}, {90, kRepeat[0]}},
         -1},
        {"fade-out of 4 s to the album end at 40 s",
         {60},
         0,
         0,
         4,
         0,
         60,
         40,
         {{175, kFirst[0]}, {180, kFirst[0]}, {190, kHalfFaded}, {250, kWhite}},
         -1},
        {"fade-in of 4 s from white",
         {60},
         0,
         4,
         0,
         0,
         60,
         60,
         {{1, RGB(254, 250, 250)}, {10, kHalfFaded}, {25, kFirst[0]}},
         -1},
        {"looped tracks of no length end the drawing",
         {0, 0},
         2,
         0,
         0,
         0,
         60,
         60,
         {{150, kWhite}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestParent parent{RECT{0, 0, 320, 40}};
        ScaledTimeline strip;
        strip.start = c.start;
        strip.end = c.end;
        strip.length = c.length;
        ASSERT_TRUE(strip.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 30}, &parent, 0xFFFF));
        std::vector<CMusicFile> music;
        for (int s : c.seconds) {
            // A length of 0 still adds an entry, one without a file, which is how a looped list
            // whose total length is zero comes about; the drawing has to end on it instead of
            // repeating for ever.
            music.emplace_back();
            if (s > 0) {
                music.back().SetFile(files.Wav(s), TRUE);
                ASSERT_TRUE(music.back().IsValid());
            }
        }
        strip.SetMusic(&music);
        strip.SetMusicParams(c.fadeIn, c.fadeOut, c.loop);
        const QImage img = Grab(strip);
        for (auto [x, colour] : c.probes)
            EXPECT_EQ(PixelOf(img, x, 3), colour) << "x " << x;
        if (c.postX >= 0) {
            EXPECT_EQ(PixelOf(img, c.postX, 25), kPost);
        }
        // The strip is 30 pixels high, so y 29 is its bottom row.
        EXPECT_EQ(PixelOf(img, 150, 29), 0u);  // the frame
    }
}

TEST(MusicTimeline, DroppedMusicGoesThroughTheAlbumIntoTheDocument) {
    CMainDoc doc(TRUE);
    doc.OnNewDocument();
    // The new project's first album is made current, and GetActiveAlbum then has an album to
    // return.
    doc.GetProject()->SetCurrentAlbum(doc.GetProject()->GetGroup(0)->GetAlbum(0));
    CAlbum* album = GetActiveAlbum();
    ASSERT_NE(album, nullptr);
    // Keeps hint and sender of every update, which tells one notice for a whole drop from one
    // notice per file.
    struct Listener : CView {
        std::vector<std::pair<LPARAM, CObject*>> hints;
        void OnUpdate(CView*, LPARAM hint, CObject* object) override {
            hints.emplace_back(hint, object);
        }
        void OnDraw(HDC) override {}
    } view;
    doc.AddView(&view);

    Tracks files;
    // Both files hold the same valid sound, so notes.txt is turned down for its name and not for
    // its content, while the upper-case extension is accepted. The folder has a music extension
    // but is no file.
    const std::string wav = files.Wav(3, "Song.WAV"), text = files.Wav(3, "notes.txt");
    const std::string folder = files.dir.filePath("music.mp3").toStdString();
    std::filesystem::create_directory(folder);

    TestParent parent{RECT{0, 0, 320, 40}};
    CMusicTimeline strip;
    ASSERT_TRUE(strip.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 30}, &parent, 0xFFFF));
    strip.SetMusic(&album->GetMusicList());
    auto drop = [&](const std::vector<std::string>& paths) {
        strip.SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(
                                            pixvane::ui::MakeDropFiles(paths, {5, 5}, FALSE)));
    };
    const size_t undo = doc.GetUndoCount();
    // A drop with nothing usable must leave no trace: no track, no update and no modified flag.
    drop({folder, text, files.dir.filePath("missing.mp3").toStdString()});
    EXPECT_EQ(album->GetMusicCount(), 0);
    EXPECT_TRUE(view.hints.empty());
    EXPECT_FALSE(doc.IsModified());

    // The unusable first path does not stop the rest, and a file dropped twice gives two tracks.
    drop({text, wav, wav});
    ASSERT_EQ(album->GetMusicCount(), 2);
    EXPECT_EQ(album->GetMusicList()[1].GetPath(), wav);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetUndoCount(), undo + 1);  // one step for the drop
    ASSERT_EQ(view.hints.size(), 1u);
    EXPECT_EQ(view.hints[0].first, CMusicTimeline::kHintMusicChanged);
    EXPECT_EQ(view.hints[0].second, strip.GetUpdateSender());
    // The view goes out of scope before the document does, so it is taken off the document's list
    // first.
    doc.RemoveView(&view);
}
