// Template packs: a pack written with libzip and read back, its pictures
// handed over as bytes and its sounds extracted into a private folder; packs
// with hostile members refused with nothing written outside that folder; the
// expandable slide's added pictures and times.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <atomic>
#include <fstream>
#include <thread>

#include "core/ProjTmpl.h"
#include "core/model/Album.h"
#include "core/model/MainDoc.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/render/EffectMgr.h"
#include "services/AppContext.h"
#include "platform/mfc/Archive.h"
#include "tests/Effects/PluginFolder.h"
#include "tests/core/model/ModelTestUtil.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDir.h"
#include "util/FileUtil.h"

using namespace pixvane::test;
namespace fs = std::filesystem;

namespace {

// A project of one album: a slide of three pictures with a song, and a
// slide naming a plug-in effect that only the pack carries.
Bytes ProjectFile() {
    CMainDoc doc(FALSE);
    CAlbum* album = doc.GetProject()->NewGroupAlbum();
    CSlide pictures;
    // The order matters: -1 appends, and later tests expect the slide to read sunset, beach,
    // dunes. The drive and folder are those of the author's machine; the pack knows the same files
    // as Files/...
    for (const char* p : {"Z:\\Files\\sunset.jpg", "Z:\\Files\\beach.jpg", "Z:\\Files\\dunes.jpg"})
        pictures.InsertPictureItem(p, -1);
    pictures.GetOwnSound().SetFile("Z:\\Files\\song.mp3", TRUE);
    album->InsertSlideCopy(&pictures, -1);
    CSlide effect;
    effect.InsertPictureItem("Z:\\Files\\sunset.jpg", -1);
    effect.InsertPictureItem("Z:\\Files\\beach.jpg", -1);
    effect.SetMultiEffect("Z:\\Files\\evil.so:Evil");
    album->InsertSlideCopy(&effect, -1);
    return Build([&](CArchive& ar) {
        ar.m_pDocument = &doc;
        doc.Serialize(ar);
    });
}

struct Member {
    std::string name;
    std::string data;
};

// An ASSERT in here leaves only this helper, not the calling test, so after a failed write the
// test goes on until its own checks on the pack fail.
void WritePack(const fs::path& path, const std::vector<Member>& members) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const Member& m : members) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it only in
        // zip_close, so the members must stay alive and unchanged until then; the reference held
        // here sees to that.
        zip_source_t* s = zip_source_buffer(z, m.data.data(), m.data.size(), 0);
        ASSERT_GE(zip_file_add(z, m.name.c_str(), s, ZIP_FL_ENC_UTF_8), 0) << m.name;
    }
    ASSERT_EQ(zip_close(z), 0);
}

std::string Text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// A stored ZIP written byte by byte, for members no well-behaved writer
// makes: any name, a Unix mode, a declared size that lies.
struct RawMember {
    std::string name;
    std::string data;
    // Octal Unix mode with the file type in its top bits: 0100644 is a regular file, 0120777 a
    // symbolic link whose data is the target path.
    std::uint32_t mode = 0100644;
    std::uint32_t declared = 0xFFFFFFFF;  // the real size unless set
};

// Walks the members once, appending each local header and its data to the output while collecting
// the matching central directory entries aside; the directory and the end record follow. Method 0
// means stored, so both size fields carry the same number. The checksum always comes from the real
// data, even when the declared size differs.
std::string RawZip(const std::vector<RawMember>& members) {
    std::string out, central;
    for (const RawMember& m : members) {
        const std::uint32_t crc =
            crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), m.data.size());
        const std::uint32_t size = m.declared != 0xFFFFFFFF ? m.declared : m.data.size();
        // Taken before the local header is appended, since the directory entry must point at the
        // start of that header. It counts bytes really written, so a false declared size does not
        // shift the members after it.
        const std::uint32_t offset = out.size();
        out += le32(0x04034b50) + le16(20) + le16(0) + le16(0) + le16(0) + le16(0) + le32(crc) +
               le32(size) + le32(size) + le16(m.name.size()) + le16(0) + m.name + m.data;
        // The high byte 3 of 0x0314 marks the entry as made on Unix, which is what gives the upper
        // half of the external attributes the meaning of a file mode. A link's 0120777 is 0xA1FF
        // and is stored as 0xA1FF0000.
        central += le32(0x02014b50) + le16(0x0314) + le16(20) + le16(0) + le16(0) + le16(0) +
                   le16(0) + le32(crc) + le32(size) + le32(size) + le16(m.name.size()) + le16(0) +
                   le16(0) + le16(0) + le16(0) + le32(m.mode << 16) + le32(offset) + m.name;
    }
    const std::uint32_t at = out.size();
    out += central + le32(0x06054b50) + le16(0) + le16(0) + le16(members.size()) +
           le16(members.size()) + le32(central.size()) + le32(at) + le16(0);
    return out;
}

// Directories are listed as well as files, so even an empty stray folder shows up. The result is
// sorted because directory iteration has no fixed order. A missing folder throws, so calling this
// also demands that the folder exists.
std::vector<std::string> FilesUnder(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

// The application's effect manager over an installed-plug-ins folder that
// holds the test library, registered before anything asks for the manager.
void UseInstalledEffects() {
    // Both statics are set up once per process, in this order, because the second fills the folder
    // made by the first. The folder must outlive the call: the registered factory reads its path
    // whenever the manager is first created. Each test calls this function first, so that any of
    // them can run alone.
    static PluginFolder installed("pxvn-tmpl-fx");
    static const bool made = [] {
        installed.Add("TestPlugin", "TestPlugin.so");
        CAppContext::RegisterEffectMgr([] { return new CEffectMgr(installed.str().c_str()); },
                                       [](CEffectMgr* m) { delete m; });
        return true;
    }();
    ASSERT_TRUE(made);
}

}  // namespace

TEST(ProjTmpl, PackReadBackPicturesAsBytesSoundsExtractedOnce) {
    UseInstalledEffects();
    TempDir dir;
    const auto pack = dir / "Holiday.zqf";
    const std::string jpeg = EncodeJpeg(SmoothPattern(64, 48));
    // The first member is a decoy, so opening must find the project in b.hzk and not simply take
    // the first entry. The plug-in's literal is split because E is a hex digit and would otherwise
    // be read as part of the \x7f escape.
    WritePack(pack, {{"a.jqz", "not the project"},
                     {"b.hzk", Text(ProjectFile())},
                     {"Files/sunset.jpg", jpeg},
                     {"Files/beach.jpg", jpeg},
                     {"Files/song.mp3", "ID3 sound bytes"},
                     {"Files/evil.so",
                      "\x7f"
                      "ELF pretend plug-in"}});
    // An outside tool lists what was written.
    const auto listing = dir / "list.txt";
    ASSERT_EQ(RunTool("zipinfo -1 " + pack.string() + " > " + listing.string()), 0);
    EXPECT_EQ(ReadFileBytes(listing),
              "a.jqz\nb.hzk\nFiles/sunset.jpg\nFiles/beach.jpg\nFiles/song.mp3\nFiles/evil.so\n");

    CProjTmpl tmpl;
    ASSERT_TRUE(tmpl.Open(pack.c_str())) << tmpl.GetLastError();
    ASSERT_NE(tmpl.GetAlbum(), nullptr);
    EXPECT_EQ(tmpl.GetAlbum()->GetSlideCount(), 2);
    // The pack's own effect is not installed, so there is no expandable slide.
    EXPECT_FALSE(tmpl.HasExpandableSlide());
    std::vector<std::string> assets;
    tmpl.ListAssets(assets, FALSE);
    // Assets are listed by their place in the pack, with backslashes: Z:\Files\sunset.jpg in the
    // project becomes Files\sunset.jpg.
    EXPECT_NE(std::find(assets.begin(), assets.end(), "Files\\sunset.jpg"), assets.end());
    EXPECT_NE(std::find(assets.begin(), assets.end(), "Files\\song.mp3"), assets.end());

    // Either separator and any case reach the member.
    void* data = nullptr;
    int size = 0;
    // On success the caller owns the buffer and frees it with delete[] as a char array.
    ASSERT_EQ(tmpl.LoadAsset("FILES\\Sunset.JPG", &data, &size), 1);
    EXPECT_EQ(std::string(static_cast<char*>(data), size), jpeg);
    delete[] static_cast<char*>(data);
    data = nullptr;
    EXPECT_EQ(tmpl.LoadAsset("Files/none.jpg", &data, &size), 0);
    EXPECT_EQ(data, nullptr);

    // Sounds go to a private folder once; the plug-in never leaves the pack.
    CAlbum built;
    tmpl.BuildAlbum(&built, TRUE);
    const std::string folder = tmpl.GetTempFolder();
    ASSERT_FALSE(folder.empty());
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits; 0700 leaves access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Only the song is written out. The pictures stay in the pack and are served as bytes, and the
    // member's own Files folder is not recreated.
    EXPECT_EQ(FilesUnder(folder), std::vector<std::string>{"song.mp3"});
    // Asking again, now by name, gives the path that BuildAlbum already produced rather than a
    // second copy.
    const std::string song = tmpl.ExtractAsset("Files\\song.mp3");
    EXPECT_EQ(song, (fs::path(folder) / "song.mp3").string());
    EXPECT_EQ(ReadFileBytes(song), "ID3 sound bytes");
    EXPECT_EQ(tmpl.ExtractAsset("Files/evil.so"), "");
    EXPECT_NE(tmpl.GetLastError().find("plug-in"), std::string::npos);
    std::map<std::string, int> paths;
    built.CollectMediaPaths(paths);
    // In the built album the sound points at the extracted file, while the picture keeps its pack
    // name.
    EXPECT_EQ(paths.count(song), 1u);
    EXPECT_EQ(paths.count("Files\\sunset.jpg"), 1u);

    // Replacements are the user's files and survive closing.
    tmpl.SetReplacement("Files\\beach.jpg", "/home/me/beach.jpg");
    std::vector<std::string> packaged;
    tmpl.ListPackagedAssets(packaged);
    // An asset with a replacement no longer counts as packaged; the others still do.
    EXPECT_EQ(std::count(packaged.begin(), packaged.end(), "Files\\beach.jpg"), 0);
    EXPECT_EQ(std::count(packaged.begin(), packaged.end(), "Files\\sunset.jpg"), 1);
    // Closing deletes the extracted song and its folder, so paths handed out earlier, including
    // those in the built album, stop being valid here.
    tmpl.Close();
    EXPECT_FALSE(fs::exists(song));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(tmpl.GetReplacement("Files\\beach.jpg"), "/home/me/beach.jpg");
}

TEST(ProjTmpl, HostilePacksAreRefusedAndNothingLeavesThePrivateFolder) {
    UseInstalledEffects();
    TempDir dir;
    const std::string project = Text(ProjectFile());
    // The cause is a fragment of the error text, which ties each refusal to its own reason;
    // without it a member refused for some other reason would pass unnoticed.
    struct Case {
        const char* what;
        RawMember member;
        const char* cause;
    } cases[] = {
        {"a name climbing out", {"../evil.mp3", "x"}, "leaves the template folder"},
        {"a name climbing out later", {"Files/../../evil.mp3", "x"}, "leaves the template folder"},
        {"an absolute name", {"/tmp/evil.mp3", "x"}, "leaves the template folder"},
        {"a drive name", {"C:/evil.mp3", "x"}, "leaves the template folder"},
        {"a symbolic link", {"Files/link.mp3", "/etc/passwd", 0120777}, "symbolic link"},
        {"a huge declared size", {"Files/huge.mp3", "short", 0100644, 0xFFFFFF00u}, "declares"},
        {"a size larger than the data", {"Files/cut.mp3", "short", 0100644, 64}, "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pack = dir / "bad.zqf";
        WriteFileBytes(pack, RawZip({{"p.hzk", project}, c.member}));
        CProjTmpl tmpl;
        // One bad member does not keep the pack from opening, since the project beside it is
        // sound. The refusal comes when that member is asked for.
        ASSERT_TRUE(tmpl.Open(pack.c_str())) << tmpl.GetLastError();
        EXPECT_EQ(tmpl.ExtractAsset(c.member.name.c_str()), "");
        EXPECT_NE(tmpl.GetLastError().find(c.cause), std::string::npos) << tmpl.GetLastError();
        EXPECT_NE(tmpl.GetLastError().find("bad.zqf"), std::string::npos);
        void* data = nullptr;
        int size = 0;
        // Loading as bytes must refuse the same members as extraction, although it writes no file.
        EXPECT_EQ(tmpl.LoadAsset(c.member.name.c_str(), &data, &size), 0);
        // Read before Close, because the path is still needed afterwards to look beside the
        // folder.
        const std::string folder = tmpl.GetTempFolder();
        EXPECT_TRUE(FilesUnder(folder).empty());
        tmpl.Close();
        EXPECT_EQ(FilesUnder(dir.path()), std::vector<std::string>{"bad.zqf"});
        // A name such as ../evil.mp3, joined to the private folder unchecked, would land in that
        // folder's parent.
        EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "evil.mp3"));
    }
    // A cut archive and one without a project do not open.
    const std::string whole = RawZip({{"p.hzk", project}, {"Files/a.mp3", "sound"}});
    const auto cut = dir / "cut.zqf";
    // Half the archive lacks the end record, which stands in the last 22 bytes and is where a
    // reader learns the position of the central directory.
    WriteFileBytes(cut, whole.substr(0, whole.size() / 2));
    CProjTmpl tmpl;
    EXPECT_FALSE(tmpl.Open(cut.c_str()));
    EXPECT_NE(tmpl.GetLastError().find("cut.zqf: not a readable ZIP archive"), std::string::npos);
    const auto empty = dir / "empty.zqf";
    // The member has the project's extension but no bytes, and that counts as having no project.
    // The same template object is used again after its failed Open.
    WriteFileBytes(empty, RawZip({{"p.hzk", ""}, {"Files/a.mp3", "sound"}}));
    EXPECT_FALSE(tmpl.Open(empty.c_str()));
    EXPECT_NE(tmpl.GetLastError().find("no project"), std::string::npos);
    fs::remove(cut);
    fs::remove(empty);
}

TEST(ProjTmpl, MembersSharingABaseNameGetFilesOfTheirOwn) {
    UseInstalledEffects();
    TempDir dir;
    const auto pack = dir / "twins.zqf";
    WriteFileBytes(pack, RawZip({{"p.hzk", Text(ProjectFile())},
                                 {"Files/a/song.mp3", "first"},
                                 {"Files/b/song.mp3", "second"}}));
    CProjTmpl tmpl;
    ASSERT_TRUE(tmpl.Open(pack.c_str()));
    // Extraction drops the member's folders, so both of these would become song.mp3. The second
    // needs another name, or it would overwrite the first or be answered with the first one's
    // sound.
    const std::string a = tmpl.ExtractAsset("Files/a/song.mp3");
    const std::string b = tmpl.ExtractAsset("Files/b/song.mp3");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(ReadFileBytes(a), "first");
    EXPECT_EQ(ReadFileBytes(b), "second");
}

TEST(ProjTmpl, AddedPicturesOfTheExpandableSlide) {
    UseInstalledEffects();
    TempDir dir;
    const auto pack = dir / "t.zqf";
    WriteFileBytes(pack, RawZip({{"p.hzk", Text(ProjectFile())}}));
    struct Case {
        // An insert index of -1 appends, -2 inserts before the last picture and 0 puts each new
        // picture first. A maximum of -1 sets no limit on these calls; a maximum of 4 counts the
        // slide's own three pictures, so only one more fits.
        int insertIndex, maxPictures;
        // Each result is the zero-based number of the added picture, whatever its position in the
        // slide, or -1 when the slide is full.
        std::vector<int> results;        // of three AddPicture calls
        std::vector<std::string> added;  // GetAddedPictures, newest first
        std::vector<std::string> items;  // the slide after the calls
    } cases[] = {
        {-1, -1, {0, 1, 2}, {"n3", "n2", "n1"}, {"s", "b", "d", "n1", "n2", "n3"}},
        {-2, -1, {0, 1, 2}, {"n3", "n2", "n1"}, {"s", "b", "n1", "n2", "n3", "d"}},
        {0, -1, {0, 1, 2}, {"n3", "n2", "n1"}, {"n3", "n2", "n1", "s", "b", "d"}},
        {-1, 4, {0, -1, -1}, {"n1"}, {"s", "b", "d", "n1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.insertIndex);
        CProjTmpl tmpl;
        ASSERT_TRUE(tmpl.Open(pack.c_str()));
        CSlide* slide = tmpl.GetAlbum()->GetSlide(0);
        slide->SetPictureTime(7);
        slide->SetTransitionTime(2);
        // The fixed part is all of the slide's length that is not picture time. It must not grow
        // as pictures are added. Both values are taken while the slide still has its original
        // three pictures.
        const double duration = slide->GetDuration(), fixed = duration - 7;
        tmpl.SetExpandable(slide, c.insertIndex, 1, c.maxPictures);
        EXPECT_EQ(tmpl.GetAddedCount(), 0);
        std::vector<int> results;
        for (const char* p : {"n1", "n2", "n3"})
            results.push_back(tmpl.AddPicture(p));
        EXPECT_EQ(results, c.results);
        std::vector<std::string> added, items;
        tmpl.GetAddedPictures(added);
        EXPECT_EQ(added, c.added);
        for (int i = 0; i < slide->GetItemCount(-1); ++i) {
            std::string name;
            GetFileName(slide->GetItemPath(i), name);
            // Shortens the template's own names to one letter and leaves the added names whole, so
            // that the lists can be compared directly.
            items.push_back(name.substr(0, name.find('.')) == "sunset" ? "s"
                            : name.find("beach") == 0                  ? "b"
                            : name.find("dunes") == 0                  ? "d"
                                                                       : name);
        }
        EXPECT_EQ(items, c.items);
        // Every picture keeps its share of the template slide's length.
        double picture = 0;
        slide->GetTimes(&picture, nullptr, nullptr);
        const int count = slide->GetItemCount(-1);
        // The total length grows with the number of pictures and the fixed part is then taken off.
        // With a length of 9, of which 2 are fixed, six pictures give 6 * 9 / 3 - 2 = 16 of
        // picture time: 18 in total, still 3 for each picture.
        EXPECT_NEAR(picture, count * duration / 3 - fixed, 1e-9);
        // Removing the added pictures must also bring back the original picture time of 7, so that
        // a template can be filled again from the same start.
        tmpl.RemoveAddedPictures();
        EXPECT_EQ(slide->GetItemCount(-1), 3);
        EXPECT_EQ(tmpl.GetAddedCount(), 0);
        slide->GetTimes(&picture, nullptr, nullptr);
        EXPECT_NEAR(picture, 7, 1e-9);
    }
    // A template slide without items keeps its time instead of dividing by none.
    CProjTmpl tmpl;
    ASSERT_TRUE(tmpl.Open(pack.c_str()));
    CSlide* slide = tmpl.GetAlbum()->GetSlide(0);
    // Always removes index 0, as the remaining items move down after each removal.
    while (slide->GetItemCount(-1) > 0)
        slide->RemoveItem(0);
    slide->SetPictureTime(5);
    tmpl.SetExpandable(slide, -1, 0, -1);
    EXPECT_EQ(tmpl.AddPicture("n1"), 0);
    double picture = 0;
    slide->GetTimes(&picture, nullptr, nullptr);
    EXPECT_EQ(picture, 5);
}

TEST(ProjTmpl, SlideLoaderThreadsShareThePack) {
    UseInstalledEffects();
    TempDir dir;
    const auto pack = dir / "shared.zqf";
    const std::string jpeg = EncodeJpeg(SmoothPattern(64, 48));
    WriteFileBytes(pack, RawZip({{"p.hzk", Text(ProjectFile())},
                                 {"Files/sunset.jpg", jpeg},
                                 {"Files/song.mp3", "sound"}}));
    CProjTmpl tmpl;
    ASSERT_TRUE(tmpl.Open(pack.c_str()));
    // Each thread writes only its own element and the vector never changes size, so no lock is
    // needed; the elements are read after the joins.
    std::vector<std::string> extracted(4);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                void* data = nullptr;
                int size = 0;
                if (tmpl.LoadAsset("Files\\sunset.jpg", &data, &size) &&
                    std::string(static_cast<char*>(data), size) == jpeg)
                    ++good;
                // Runs after a failed load too, which is harmless because deleting a null pointer
                // does nothing.
                delete[] static_cast<char*>(data);
            }
            extracted[t] = tmpl.ExtractAsset("Files\\song.mp3");
        });
    for (auto& t : threads)
        t.join();
    // Four threads with 20 loads each; any load that failed or returned other bytes leaves the
    // count short.
    EXPECT_EQ(good, 80);
    // Four empty strings would also be equal, so the first path must be shown to exist before the
    // comparison means anything.
    ASSERT_FALSE(extracted[0].empty());
    for (const auto& e : extracted)
        EXPECT_EQ(e, extracted[0]);  // extracted once
}

// The multi-picture effect of the expandable slide comes from the installed
// plug-ins; the copy of a plug-in inside the pack is never loaded, even when
// the slide names it by its pack path.
TEST(ProjTmpl, ExpandableSlideUsesTheInstalledEffectAndNeverThePacksPlugIn) {
    UseInstalledEffects();
    TempDir dir;
    // The marker library leaves this file behind when it is loaded, so its absence at the end is
    // the proof. The variable has to be set before the pack is opened, as any later step might
    // load a library.
    const auto marker = dir / "loaded.txt";
    ::setenv("PIXVANE_PLUGIN_MARKER", marker.c_str(), 1);

    CMainDoc doc(FALSE);
    CAlbum* album = doc.GetProject()->NewGroupAlbum();
    CSlide grid;
    for (const char* p : {"Z:\\Files\\a.jpg", "Z:\\Files\\b.jpg", "Z:\\Files\\c.jpg"})
        grid.InsertPictureItem(p, -1);
    // The project names a .dll while the installed library is TestPlugin.so, so the effect has to
    // be found without regard to folder and extension.
    grid.SetMultiEffect("Z:\\Files\\TestPlugin.dll:Grid");
    album->InsertSlideCopy(&grid, -1);
    CSlide marked;
    marked.InsertPictureItem("Z:\\Files\\a.jpg", -1);
    marked.InsertPictureItem("Z:\\Files\\b.jpg", -1);
    marked.SetMultiEffect("Z:\\Files\\Marked.so:Fade Plugin");
    album->InsertSlideCopy(&marked, -1);
    const Bytes project = Build([&](CArchive& ar) {
        ar.m_pDocument = &doc;
        doc.Serialize(ar);
    });
    const auto pack = dir / "fx.zqf";
    // Both plug-in members hold the marker library. One has a name that is not installed, the
    // other shares the installed library's name, so loading either from the pack would leave the
    // marker.
    WritePack(pack, {{"p.hzk", Text(project)},
                     {"Files/Marked.so", ReadFileBytes(BuiltPlugin("MarkerPlugin"))},
                     {"Files/TestPlugin.dll", ReadFileBytes(BuiltPlugin("MarkerPlugin"))}});
    CProjTmpl tmpl;
    ASSERT_TRUE(tmpl.Open(pack.c_str())) << tmpl.GetLastError();
    ASSERT_TRUE(tmpl.HasExpandableSlide());
    EXPECT_EQ(tmpl.GetExpandableSlide(), tmpl.GetAlbum()->GetSlide(0));
    EXPECT_EQ(tmpl.GetMaxPictures(), 30);
    EXPECT_EQ(tmpl.AddPicture("/home/me/d.jpg"), 0);  // insert index -1 appends
    EXPECT_EQ(tmpl.GetExpandableSlide()->GetItemCount(-1), 4);
    // The template's own pictures, without the added one, replaced where the
    // user gave a file.
    tmpl.SetReplacement("Files\\b.jpg", "/home/me/b.jpg");
    std::vector<std::string> pictures;
    tmpl.GetPictureList(pictures, TRUE, TRUE);
    EXPECT_EQ(pictures,
              (std::vector<std::string>{"Files\\a.jpg", "/home/me/b.jpg", "Files\\c.jpg"}));
    pictures.clear();
    tmpl.GetPictureList(pictures, FALSE, FALSE);
    // With both flags off the added picture is listed too: three of the template's and one added.
    EXPECT_EQ(pictures.size(), 4u);
    CAlbum built;
    tmpl.BuildAlbum(&built, TRUE);
    EXPECT_EQ(tmpl.ExtractAsset("Files/Marked.so"), "");
    EXPECT_EQ(tmpl.ExtractAsset("Files/TestPlugin.dll"), "");
    // Checked only after opening, building the album and both extraction attempts, so that each of
    // them had its chance to load the library.
    EXPECT_FALSE(fs::exists(marker)) << "a plug-in of the pack was loaded";
    EXPECT_TRUE(FilesUnder(tmpl.GetTempFolder()).empty());
    ::unsetenv("PIXVANE_PLUGIN_MARKER");
}
