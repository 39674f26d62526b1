// The face search before a face-keeping pan-and-zoom: nothing to do shows
// nothing, stored faces are skipped, every other item is looked at on the
// worker (a picture that does not open just gets none).
#include "dialogs/DlgFaceDetect.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>

#include "core/model/AlbumItem.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/support/TempDir.h"

namespace {

using pixvane::test::TempDir;

class FaceDetectDialog : public ::testing::Test {
protected:
    void SetUp() override { UseResourceFrames(); }

    std::string Picture(const std::string& name) {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor(90, 140, 200));
        const std::string path = (m_dir / name).string();
        image.save(QString::fromStdString(path));
        return path;
    }

    TempDir m_dir;
};

TEST_F(FaceDetectDialog, NothingToDoAnswersAtOnceWithoutAWindow) {
    const std::vector<RECT> face{{10, 10, 40, 40}};
    CAlbumItem stored;
    stored.SetFilePath(Picture("a.png"));
    stored.SetFaces(&face, 320, 240);
    bool shown = false;
    auto live = WhenShown<CDlgFaceDetect>([&](CDlgFaceDetect& d) {
        shown = true;
        d.EndDialog(IDCANCEL);
    });
    for (const std::vector<CAlbumItem*>& items :
         {std::vector<CAlbumItem*>{}, std::vector<CAlbumItem*>{&stored, nullptr}}) {
        CDlgFaceDetect dialog(items);
        EXPECT_TRUE(dialog.GetPending().empty());
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    *live = false;
    EXPECT_FALSE(shown);
    EXPECT_EQ(stored.GetFaces()->size(), 1u);
}

TEST_F(FaceDetectDialog, LooksAtEveryItemWithoutStoredFacesInOrder) {
    const std::vector<RECT> face{{10, 10, 40, 40}};
    CAlbumItem items[4];
    items[0].SetFilePath(Picture("0.png"));
    items[1].SetFilePath(Picture("1.png"));
    items[1].SetFaces(&face, 320, 240);
    items[2].SetFilePath((m_dir / "missing.png").string());
    items[3].SetFilePath(Picture("3.png"));
    CDlgFaceDetect dialog({&items[0], &items[1], &items[2], &items[3]});
    ASSERT_EQ(dialog.GetPending(),
              (std::vector<CAlbumItem*>{&items[0], &items[2], &items[3]}));
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(items[0].HasFaces());
    EXPECT_TRUE(items[0].GetFaces()->empty());  // a plain colour holds no face
    EXPECT_EQ(items[1].GetFaces()->size(), 1u);  // stored faces stay
    EXPECT_FALSE(items[2].HasFaces());           // does not open: none stored
    EXPECT_TRUE(items[3].HasFaces());
}

}  // namespace
