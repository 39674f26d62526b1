// The document's reports through the program's message box.
#include "dialogs/DocumentDialogs.h"

#include <gtest/gtest.h>

#include "controls/CtrlMsgBox.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/support/TempDir.h"

TEST(DocumentDialogs, AFileCutShortIsReportedByNameAndCause) {
    UseResourceFrames();
    RegisterModelClasses();
    InstallDocumentDialogs();
    pixvane::test::TempDir dir;
    CMainDoc doc;
    doc.OnNewDocument();
    const std::string good = (dir / "good.jqz").string(), cut = (dir / "cut.jqz").string();
    ASSERT_TRUE(doc.OnSaveDocument(good));
    const std::string bytes = pixvane::test::ReadFileBytes(good);
    // The cut goes through a value of 4 bytes. Two of its bytes are left, as the message says, so
    // the third byte removed came after it. A change to the end of the file format changes these
    // numbers.
    pixvane::test::WriteFileBytes(cut, bytes.substr(0, bytes.size() - 3));

    std::vector<std::string> shown;
    // Answers in place of the user, so no box waits for a click, and collects the texts.
    CCtrlMsgBox::SetTestSeam([&](CCtrlMsgBox& box) {
        shown.push_back(box.GetText());
        return IDOK;
    });
    EXPECT_FALSE(doc.OnOpenDocument(cut));
    CCtrlMsgBox::SetTestSeam(nullptr);
    SetDocumentPrompts(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              "The project \"" + cut +
                  "\" cannot be opened: unexpected end of file: wanted 4 bytes, found 2.");
    // A failed open must not leave groups that were half read.
    EXPECT_EQ(doc.GetProject()->GetGroupCount(), 0);
}
