/*
 * Drives the real Qt file and folder dialogs behind the Browse calls and checks what those calls
 * return. A Browse call blocks in a modal loop, so a test first arms WhenShown, then makes the
 * call; the armed action runs inside that loop, types or picks something, and copies what it saw
 * into the test's locals. The checks on those locals follow once the call has returned. Files live
 * in temporary folders, but the user folder and the beep hook are set through free functions and
 * outlast the call that sets them.
 */
#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "controls/BrowseFile.h"
#include "controls/CtrlMsgBox.h"
#include "controls/DlgFolder.h"
#include "platform/ui/Edit.h"
#include "services/Settings.h"
#include "tests/support/TempDir.h"

using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

// The next modal widget of type T, as it stands and waits, is handed to act
// (once); a test that waits for one that never comes fails.
template <typename T>
void WhenShown(std::function<void(T*)> act) {
    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    // The lambda outlives this call, so it holds the two pointers and act by value. Whatever act
    // itself captured by reference must still exist when the dialog shows.
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act] {
        T* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) {
            if (clock->elapsed() > 10000) {
                ADD_FAILURE() << "no dialog came";
                timer->deleteLater();
                delete clock;
            }
            return;
        }
        // Stop before calling act: act may run events itself, as Listed does, and another tick
        // would then use the deleted clock and call act twice. The timer goes through deleteLater
        // because this code runs inside its own signal.
        timer->stop();
        timer->deleteLater();
        delete clock;
        act(w);
    });
    // Nothing ticks until an event loop runs, so arming returns at once and the modal call that
    // follows does the polling.
    timer->start(10);
}

// Looks the box up by the object name Qt's own dialog gives it; null if there is no such child.
QLineEdit* NameEdit(QFileDialog* d) {
    return d->findChild<QLineEdit*>("fileNameEdit");
}

// Puts a name in the name box and presses Enter there. The text is set,
// not typed, so that no completion list takes the Enter.
void TypeAndEnter(QFileDialog* d, const QString& name) {
    QLineEdit* edit = NameEdit(d);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

std::string S(const QString& s) {
    return s.toStdString();
}

// The names the dialog lists in its folder once the listing has arrived.
QStringList Listed(QFileDialog* d, int expected) {
    // The file system model fills in the background, so this polls until the count fits. After 5
    // seconds it returns whatever is there, and the caller's comparison reports the difference
    // instead of the test hanging.
    auto* view = d->findChild<QListView*>("listView");
    QStringList names;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        names.clear();
        QAbstractItemModel* model = view->model();
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
            names << model->index(r, 0, view->rootIndex()).data().toString();
        if (names.size() == expected)
            break;
        // Waiting this way keeps events running, without which the model would never receive its
        // rows.
        QTest::qWait(20);
    }
    // Sorted so that the expected lists don't depend on the view's order.
    names.sort();
    return names;
}

}  // namespace

TEST(FileFilters, TextOfTypesAndTheAllFilesEntry) {
    const char* jpeg[] = {"jpg;jpeg"};
    const char* jpegDesc[] = {"JPEG"};
    const char* two[] = {"avi", "mpg;mpeg"};
    const char* twoDesc[] = {"AVI", "MPEG"};
    // A null caption leaves the all-files entry out, while an empty one keeps the entry with a
    // blank label: " (*.*)|*.*|".
    struct Case {
        const char* const* descs;
        const char* const* exts;
        int n;
        const char* caption;
        std::string expected;
    } cases[] = {
        {jpegDesc, jpeg, 1, "All Files", "JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|All Files (*.*)|*.*||"},
        {jpegDesc, jpeg, 1, "", "JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg| (*.*)|*.*||"},
        {twoDesc, two, 2, nullptr, "AVI (*.avi)|*.avi|MPEG (*.mpg;*.mpeg)|*.mpg;*.mpeg||"},
        {nullptr, nullptr, 0, "All Files", "All Files (*.*)|*.*||"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildFileFilter(c.descs, c.exts, c.n, c.caption), c.expected);

    // What the Qt dialog lists: its patterns split at blanks, and every file
    // for "*.*", names without a dot included.
    CFileDialog dialog(TRUE, nullptr, nullptr, 0,
                       "JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|Other|*.png| (*.*)|*.*||");
    EXPECT_EQ(dialog.QtFilters(),
              (std::vector<std::string>{"JPEG (*.jpg *.jpeg)", "Other (*.png)", " (*)"}));
}

TEST(FileDialogs, OpenChoosesAFileInTheInitialFolderWithTheTypesFilter) {
    TempDir dir;
    // Two names match the JPEG type, one of them in upper case; the other two, one without any
    // extension, show up only under all files. Hence the counts 2 and 4 below.
    for (const char* name : {"a.JPG", "b.jpeg", "c.png", "noext"})
        WriteFileBytes(dir / name, "x");
    QStringList filters, listed, listedAll;
    QString start;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters();
        start = d->directory().absolutePath();
        // The type's filter matches without case; every file under "All Files".
        listed = Listed(d, 2);
        d->selectNameFilter(filters.last());
        listedAll = Listed(d, 4);
        TypeAndEnter(d, "b.jpeg");
    });
    const std::string chosen = BrowseOpenFileOfType("jpg;jpeg", "JPEG", true, dir.str().c_str());
    EXPECT_EQ(chosen, (dir / "b.jpeg").string());
    EXPECT_EQ(S(start), dir.str());
    EXPECT_EQ(filters, (QStringList{"JPEG (*.jpg *.jpeg)", "All Files (*)"}));
    EXPECT_EQ(listed, (QStringList{"a.JPG", "b.jpeg"}));
    EXPECT_EQ(listedAll, (QStringList{"a.JPG", "b.jpeg", "c.png", "noext"}));

    // A file that does not exist cannot be chosen: the dialog says so and
    // stays. Cancelled: empty.
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        // Armed before Enter is pressed, because the message box runs its own loop inside
        // TypeAndEnter.
        WhenShown<QMessageBox>([d](QMessageBox* box) {
            box->accept();
            // Queued so that the box can close first. Escape then ends the file dialog, which lets
            // the Browse call return.
            QTimer::singleShot(0, [d] {
                EXPECT_TRUE(d->isVisible());
                QTest::keyClick(d, Qt::Key_Escape);
            });
        });
        TypeAndEnter(d, "missing.jpg");
    });
    EXPECT_EQ(BrowseOpenFileOfType("jpg;jpeg", "JPEG", false, dir.str().c_str()), "");

    // Lists of different lengths: no dialog at all.
    bool shown = false;
    // Had a dialog opened, this would fire in its loop and see it. With none, it fires in the
    // qWait below and shown stays false.
    QTimer::singleShot(0, [&] { shown = QApplication::activeModalWidget() != nullptr; });
    EXPECT_EQ(BrowseOpenFileList({"jpg", "png"}, {"JPEG"}, true, nullptr), "");
    QTest::qWait(20);
    EXPECT_FALSE(shown);
}

TEST(FileDialogs, SeveralFilesInTheUserFolderRememberTheFolderOfTheLast) {
    TempDir start, other;
    for (const char* name : {"1.jpg", "2.png", "3.mov"})
        WriteFileBytes(other / name, "x");
    SetUserFolder(0, start.str() + "/");
    QString startedIn;
    QStringList filters;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        startedIn = d->directory().absolutePath();
        filters = d->nameFilters();
        // Moves away from the starting folder, so that the remembered folder can be told from the
        // one set above.
        d->setDirectory(other.str().c_str());
        // Each quoted name is one file, and the result keeps the typed order: 2, 1, 3.
        TypeAndEnter(d, "\"2.png\" \"1.jpg\" \"3.mov\"");
    });
    std::vector<std::string> files;
    EXPECT_EQ(BrowsePicturesOrVideos(files), 3);
    ASSERT_EQ(filters.size(), 3);
    EXPECT_TRUE(filters[0].startsWith("Picture Files (*.jpg *.jpeg *.gif")) << S(filters[0]);
    EXPECT_EQ(filters[1], "Video Files (*.mpg *.mpeg *.avi *.mov *.mp4 *.m4v *.3gp)");
    EXPECT_EQ(filters[2], "All Files (*)");
    EXPECT_EQ(S(startedIn), start.str());
    EXPECT_EQ(files,
              (std::vector<std::string>{(other / "2.png").string(), (other / "1.jpg").string(),
                                        (other / "3.mov").string()}));
    std::string remembered;
    ASSERT_TRUE(GetUserFolder(0, remembered, true));
    EXPECT_EQ(remembered, other.str() + "/");

    // Cancelled: nothing chosen, nothing stored.
    WhenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(BrowsePictureOrVideo(), "");
    ASSERT_TRUE(GetUserFolder(0, remembered, true));
    EXPECT_EQ(remembered, other.str() + "/");
}

TEST(FileDialogs, SaveAddsTheTypesExtensionBeforeAskingToReplace) {
    TempDir dir;
    // An extension of another type is kept and the right one added after it: clip.mpg becomes
    // clip.mpg.avi. The comparison ignores case, so clip.AVI stays as typed.
    struct Case {
        const char* typed;
        const char* saved;
    } cases[] = {{"clip", "clip.avi"}, {"clip.AVI", "clip.AVI"}, {"clip.mpg", "clip.mpg.avi"}};
    for (const Case& c : cases) {
        WhenShown<QFileDialog>([&](QFileDialog* d) { TypeAndEnter(d, c.typed); });
        EXPECT_EQ(BrowseSaveFileOfType("avi", "AVI", "avi", dir.str().c_str()),
                  (dir / c.saved).string())
            << c.typed;
    }

    // "movie" becomes movie.avi, which exists: the question names it; No
    // keeps the dialog open for another name, Yes saves.
    WriteFileBytes(dir / "movie.avi", "old");
    std::vector<QString> questions;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        WhenShown<QMessageBox>([&, d](QMessageBox* box) {
            questions.push_back(box->text());
            box->button(QMessageBox::No)->click();
            // The second round is queued until the first question has closed; otherwise the new
            // WhenShown could meet the old box.
            QTimer::singleShot(0, [&, d] {
                EXPECT_TRUE(d->isVisible());
                WhenShown<QMessageBox>([&](QMessageBox* again) {
                    questions.push_back(again->text());
                    again->button(QMessageBox::Yes)->click();
                });
                TypeAndEnter(d, "movie");
            });
        });
        TypeAndEnter(d, "movie");
    });
    EXPECT_EQ(BrowseSaveFileOfType("avi", "AVI", "avi", dir.str().c_str()),
              (dir / "movie.avi").string());
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_TRUE(questions[0].startsWith("movie.avi already exists")) << S(questions[0]);

    // A type of several extensions keeps a name with any of them and adds
    // its first to others; the type is the filter chosen.
    for (const auto& [typed, saved] : {std::pair{"pic.JPEG", "pic.JPEG"}, {"pic", "pic.jpg"}}) {
        WhenShown<QFileDialog>([&](QFileDialog* d) {
            // Entry 1 is the JPEG type, so "pic" gets jpg, the first extension of "jpg;jpeg".
            d->selectNameFilter(d->nameFilters().at(1));
            TypeAndEnter(d, typed);
        });
        EXPECT_EQ(BrowseSaveFileList({"png", "jpg;jpeg"}, {"PNG", "JPEG"}, dir.str().c_str()),
                  (dir / saved).string());
    }
    // Cancelled, or no types: empty.
    WhenShown<QFileDialog>([](QFileDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_EQ(BrowseSaveFileOfType("avi", "AVI", "avi", dir.str().c_str()), "");
    // No WhenShown is armed here: with no types the call has to return without a dialog to close.
    EXPECT_EQ(BrowseSaveFileList({}, {}, nullptr), "");
}

TEST(FileDialogs, FolderBrowserStartsAtTheFolderAndBeepsAtANameThatIsNone) {
    TempDir dir;
    std::filesystem::create_directories(dir / "Holiday");
    std::vector<UINT> beeps;
    SetMessageBeepHook([&](UINT type) { beeps.push_back(type); });
    QString startedIn;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        startedIn = d->directory().absolutePath();
        TypeAndEnter(d, "nowhere");
        // Gives the dialog time to react to the bad name before checking that it stayed open.
        QTest::qWait(30);
        EXPECT_TRUE(d->isVisible());
        TypeAndEnter(d, "Holiday");
    });
    EXPECT_EQ(BrowseFolder(dir.str().c_str()), (dir / "Holiday").string() + "/");
    EXPECT_EQ(S(startedIn), dir.str());
    EXPECT_EQ(beeps, (std::vector<UINT>{MB_ICONERROR}));
    // The hook refers to the local beeps, so it must be removed before the test ends.
    SetMessageBeepHook(nullptr);

    // The status line follows the selection; cancelling answers -1.
    CDlgFolder dialog("Pick", dir.str().c_str(), nullptr, BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT);
    QString status;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        EXPECT_FALSE(NameEdit(d)->isVisible());
        auto* view = d->findChild<QListView*>("listView");
        // Called only for its wait: row 0 exists once the single subfolder is listed.
        Listed(d, 1);
        view->setCurrentIndex(view->model()->index(0, 0, view->rootIndex()));
        for (QLabel* label : d->findChildren<QLabel*>())
            if (label->text().endsWith("Holiday"))
                status = label->text();
        d->reject();
    });
    EXPECT_EQ(dialog.DoModal(), -1);
    // The status shows the path without the closing slash that BrowseFolder adds.
    EXPECT_EQ(S(status), (dir / "Holiday").string());
    // A selection alone doesn't set the path; after a cancel it is still empty.
    EXPECT_EQ(dialog.GetPath(), "");
}
