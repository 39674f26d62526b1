// The package and import commands: what they ask, what they tell the user
// and when they tell the views.
#include "shell/PackCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/CtrlMsgBox.h"
#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "services/DecoratedString.h"
#include "tests/support/ProjectFile.h"
#include "tests/support/TempDir.h"

using pixvane::test::SaveProjectFile;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

class PackCommands : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        // A message box would wait for a user, so its text is recorded here and OK is answered at
        // once. The check on the icon applies to every box a command shows: it must be an error.
        CCtrlMsgBox::SetTestSeam([this](CCtrlMsgBox& box) {
            m_messages.push_back(box.GetText());
            EXPECT_EQ(box.GetType() & MB_ICONMASK, MB_ICONERROR);
            return IDOK;
        });
        m_hooks.updateAllViews = [this] { ++m_updates; };
    }
    // The hook holds this fixture's address and must not outlive it.
    void TearDown() override { CCtrlMsgBox::SetTestSeam(nullptr); }

    std::vector<std::string> m_messages;
    int m_updates = 0;
    PackCommandHooks m_hooks;
};

// Every name gets a group of its own, "Group One" for "One", so that an import can be checked for
// the group as well as for the album.
void SaveProject(const fs::path& path, const std::vector<std::string>& albums) {
    CMainDoc doc;
    for (const std::string& name : albums)
        doc.GetProject()->NewGroup(("Group " + name).c_str())->GetAlbum(0)->SetName(name);
    SaveProjectFile(doc, path);
}

}  // namespace

TEST_F(PackCommands, PackAsksForThePackageAndReportsWhatCannotBeWritten) {
    TempDir dir;
    CMainDoc doc;
    std::vector<std::string> asked;
    std::string answer;
    // The answer is captured by reference, so each later assignment to it changes what the next
    // call is told.
    m_hooks.askPackagePath = [&](const std::string& ext, const std::string& description) {
        asked = {ext, description};
        return answer;
    };
    // The answer is still empty, which counts as declining: nothing is written and no error is
    // shown.
    EXPECT_FALSE(PackProject(doc, "zip", 10164, m_hooks)) << "declined";
    EXPECT_EQ(asked, (std::vector<std::string>{"zip", LoadDecoratedString(10164, 0)}));
    EXPECT_TRUE(m_messages.empty());

    // The folder does not exist, so the file cannot be created, and the message must name the path
    // that was chosen.
    answer = (dir / "missing folder" / "p.zip").string();
    EXPECT_FALSE(PackProject(doc, "zip", 10164, m_hooks));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], FillTextArg(LoadDecoratedString(10273, 0), answer));

    answer = (dir / "p.zip").string();
    EXPECT_TRUE(PackProject(doc, "zqf", 10512, m_hooks));
    EXPECT_TRUE(fs::exists(answer));
    // The count is still 1 from the failure before: success is silent.
    EXPECT_EQ(m_messages.size(), 1u);
}

TEST_F(PackCommands, ImportTakesTheTickedAlbumsOfTheFirstFileAndTellsTheViews) {
    TempDir dir;
    SaveProject(dir / "a.jqz", {"One", "Two", "Three"});
    SaveProject(dir / "b.jqz", {"Other"});
    WriteFileBytes(dir / "empty.jqz", "");
    CMainDoc doc;
    std::vector<std::string> files;
    m_hooks.askProjectFiles = [&](const std::string& ext, const std::string&) {
        EXPECT_EQ(ext, "jqz");
        return files;
    };
    std::vector<std::string> offered;
    std::vector<bool> choice;
    // The ticks arrive with one entry per album, all set. The hook overwrites them with the
    // choice, which therefore needs as many entries as the file has albums.
    m_hooks.chooseAlbums = [&](const std::string&, const std::string& prompt,
                               const std::vector<std::string>& names, std::vector<bool>& ticked) {
        EXPECT_EQ(prompt.back(), ':');
        EXPECT_EQ(ticked, std::vector<bool>(names.size(), true));
        offered = names;
        ticked = choice;
        return true;
    };

    EXPECT_EQ(ImportAlbums(doc, m_hooks), 0) << "no file chosen";

    // A file of no bytes cannot be read as a project, so the import returns 0 and shows an error
    // that names it.
    files = {(dir / "empty.jqz").string()};
    EXPECT_EQ(ImportAlbums(doc, m_hooks), 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], FillTextArg(LoadDecoratedString(10412, 0), files[0]));

    files = {(dir / "a.jqz").string(), (dir / "b.jqz").string()};
    choice = {false, false, false};
    EXPECT_EQ(ImportAlbums(doc, m_hooks), 0);
    // Three names and not four: the second file's "Other" is not offered.
    EXPECT_EQ(offered.size(), 3u);
    EXPECT_EQ(m_updates, 0) << "nothing imported, nothing told";

    choice = {false, true, true};
    // The result is the number of albums taken, and two of them still cause a single update.
    EXPECT_EQ(ImportAlbums(doc, m_hooks), 2);
    EXPECT_EQ(m_updates, 1);
    ASSERT_EQ(doc.GetProject()->GetAlbumCount(), 2);
    EXPECT_EQ(doc.GetProject()->GetAlbum(0)->GetName(FALSE), "Two");
    // An album brings its group along. The group of the unticked "One" is left out, so "Group
    // Three" stands at index 1.
    EXPECT_EQ(doc.GetProject()->GetGroup(1)->GetName(FALSE), "Group Three");
    EXPECT_EQ(m_messages.size(), 1u);
}
