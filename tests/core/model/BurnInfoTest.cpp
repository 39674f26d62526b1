/*
 * Checks how a burn's output folder is normalised, defaulted and stored. A path set on the object
 * is kept with forward slashes and one trailing separator. When none is set, the folder comes from
 * the document's title, or from a fallback text if nothing usable remains of it. The last test
 * reads bodies written under older version numbers.
 */
#include <gtest/gtest.h>

#include "core/model/BurnInfo.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "ModelTestUtil.h"
#include "util/FileUtil.h"

using namespace pixvane::test;

TEST(BurnInfo, OutputPathGetsOneTrailingSeparator) {
    struct Case {
        const char* in;
        const char* stored;
    } cases[] = {{"/media/out/disc", "/media/out/disc/"},
                 {"/media/out/disc/", "/media/out/disc/"},
                 {"E:\\Disc", "E:/Disc/"},
                 {"", ""}};
    for (const Case& c : cases) {
        CBurnInfo info;
        info.SetOutputPath(c.in);
        EXPECT_EQ(info.GetStoredOutputPath(), c.stored) << c.in;
    }
    // Starting the flag at TRUE proves that the call clears it when a path was set.
    CBurnInfo info;
    info.SetOutputPath("/tmp/x");
    BOOL usedDefault = TRUE;
    EXPECT_EQ(info.GetOutputPath(&usedDefault), "/tmp/x/");
    EXPECT_FALSE(usedDefault);
}

// In the first row the extension ".x" goes, leaving "Summer.2009.", and then the trailing dot goes
// too. The second loses its angle brackets and outer spaces, and the third has nothing left.
TEST(BurnInfo, DefaultNameFromTheDocumentTitle) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"/home/u/Summer.2009..x", "Summer.2009"},
        {"/home/u/ Trip <2010> .jqz", "Trip 2010"},
        {"/home/u/..?*.jqz", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBurnInfo::MakeDefaultName(c.path), c.name) << c.path;
}

TEST(BurnInfo, DefaultFolderFallsBackToTheUntitledText) {
    CMainDoc doc(TRUE);
    doc.SetPathName("/home/u/..?*.jqz");
    BOOL usedDefault = FALSE;
    std::string path = doc.GetProject()->GetBurnInfo().GetOutputPath(&usedDefault);
    EXPECT_TRUE(usedDefault);
    std::string output;
    GetUserFolder(4, output, true);
    EXPECT_EQ(path, AddTrailingBackslash(CombinePath(output, LoadDecoratedString(10265, 0))));

    // The default follows the document's current path rather than being fixed at first use. The
    // flag pointer may be null.
    doc.SetPathName("/home/u/Holiday.jqz");
    EXPECT_EQ(doc.GetProject()->GetBurnInfo().GetOutputPath(nullptr),
              AddTrailingBackslash(CombinePath(output, "Holiday")));
}

TEST(BurnInfo, BodiesOfEveryVersion) {
    CBurnInfo info;
    info.SetOutputPath("/srv/disc");
    Bytes current = Store(info);
    EXPECT_EQ(current, Build([](CArchive& ar) { ar << std::string("/srv/disc/"); }));

    // Version 9 holds two strings. The folder of the first is kept and its file name dropped; the
    // second has no effect on the result.
    Bytes v9 = Build([](CArchive& ar) {
        ar << std::string("E:\\Disc\\video.mpg") << std::string("E:\\Other\\x");
    });
    CBurnInfo old;
    ReadBody(v9, 9, [&](CArchive& ar) { old.Serialize(ar); });
    EXPECT_EQ(old.GetStoredOutputPath(), "E:/Disc/");

    Bytes noFolder = Build([](CArchive& ar) { ar << std::string("video.mpg") << std::string(); });
    // The object still holds "E:/Disc/" from the previous read, so this also shows that loading
    // replaces the old path.
    ReadBody(noFolder, 5, [&](CArchive& ar) { old.Serialize(ar); });
    EXPECT_EQ(old.GetStoredOutputPath(), "");
}
