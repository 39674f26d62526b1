// The template pack dialog: the installed add-on packs and the library
// button in the running dialog. Apart from the album page's suite: Qt's file
// dialog watches its folder from a thread of Qt's own.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "platform/ui/Menu.h"
#include "platform/win/Registry.h"
#include "shell/FileDialogTmpl.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using pixvane::test::TempDir;

namespace {

TEST(FileDialogTmpl, ListsTheInstalledPacksAndShowsOnlyFoldersThatExist) {
    TempDir dir;
    fs::create_directories(dir / "one");
    HKEY key = nullptr;
    // The dialog reads its packs from this key of the current user: each value's name is the
    // pack's name and its text the folder.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Talvex\\Pixvane\\Reelpacks", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size counts the terminating null, as REG_SZ data should.
    auto text = [&](const char* name, const std::string& value) {
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD(value.size() + 1));
    };
    {
        // The key exists but holds no values yet. The menu then has one greyed item with id 0,
        // which is no pack's command.
        CFileDialogTmpl none("x|*.zqf||");
        CMenu menu;
        none.GetLibraryButton().BuildMenu(menu);
        ASSERT_EQ(GetMenuItemCount(menu.m_hMenu), 1);
        EXPECT_EQ(GetMenuItemID(menu.m_hMenu, 0), 0u);
        EXPECT_TRUE(GetMenuState(menu.m_hMenu, 0, MF_BYPOSITION) & MF_GRAYED);
    }
    text("Volume One", (dir / "one").string());
    const DWORD number = 5;
    // A value that is not text must be skipped: Count is missing from the names expected below.
    RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof number);
    text("Gone", (dir / "gone").string());
    // The folder "one" exists under the temporary folder, but the value gives no full path to it,
    // so choosing this pack must show nothing.
    text("Relative", "one");
    RegCloseKey(key);

    CFileDialogTmpl dialog("x|*.zqf||");
    const auto& lib = dialog.GetLibraryButton();
    // Packs whose folder cannot be shown are listed all the same; the folder matters only when one
    // is chosen.
    EXPECT_EQ(lib.GetPackNames(), (std::vector<std::string>{"Volume One", "Gone", "Relative"}));
    CMenu menu;
    lib.BuildMenu(menu);
    ASSERT_EQ(GetMenuItemCount(menu.m_hMenu), 3);
    // Commands count up from 1024 in the order of the list, so the item at index 1 has 1025.
    EXPECT_EQ(GetMenuItemID(menu.m_hMenu, 1), 1025u);
    const struct {
        UINT command;
        BOOL handled;
        std::string folder;
    } cases[] = {{1024, TRUE, (dir / "one").string()},
                 {1025, TRUE, ""},
                 {1026, TRUE, ""},
                 {1027, FALSE, ""},
                 {1023, FALSE, ""}};
    for (const auto& c : cases) {
        // Emptied before each case, so a folder left by the case before cannot pass for this
        // one's. Three packs take 1024 to 1026. The commands just outside, 1023 and 1027, are not
        // handled, while 1025 and 1026 are handled but set no folder.
        dialog.m_ofn.lpstrInitialDir.clear();
        EXPECT_EQ(dialog.ChoosePack(c.command), c.handled) << c.command;
        EXPECT_EQ(dialog.m_ofn.lpstrInitialDir, c.folder) << c.command;
    }
    // The next test uses the same key and expects exactly its own two packs in the menu.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Talvex\\Pixvane\\Reelpacks");
}

// The library button of a running dialog: under Cancel, of its size; its
// menu lists the packs and choosing one shows its folder with the typed
// name kept.
TEST(FileDialogTmpl, TheButtonUnderCancelShowsAPackFolderAndKeepsTheTypedName) {
    TempDir dir;
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    const char* kKey = "Software\\Talvex\\Pixvane\\Reelpacks";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    for (const char* name : {"one", "two"}) {
        const std::string value = (dir / name).string();
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD(value.size() + 1));
    }
    RegCloseKey(key);

    CFileDialogTmpl dialog("x|*.zqf||");
    std::vector<std::string> items;
    POINT at{};
    // Answers the menu in place of a user: it notes where the menu would open and what it lists,
    // then returns 1025, the command of the second pack, "two".
    CMenu::SetTestSeam([&](const CMenu& menu, POINT point) {
        at = point;
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
            std::string text;
            menu.GetMenuString(UINT(i), text, MF_BYPOSITION);
            items.push_back(text);
        }
        return 1025u;
    });
    QRect cancel, button;
    QPoint corner;
    QString folder, typed;
    // Queued before DoModal, which blocks; the timer fires once the dialog's event loop runs. The
    // results go into locals and are checked after the dialog has closed.
    QTimer::singleShot(0, [&] {
        auto* frame = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(frame, nullptr);
        auto* name = frame->findChild<QLineEdit*>("fileNameEdit");
        QPushButton* cancelButton =
            frame->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel);
        CWnd* library = nullptr;
        // The button is found by its control id among all the widgets of the frame. Those with no
        // CWnd behind them are passed over by the null check.
        for (QWidget* widget : frame->findChildren<QWidget*>())
            if (CWnd* wnd = CWnd::FromWidget(widget); wnd && wnd->GetDlgCtrlID() == 4711)
                library = wnd;
        ASSERT_NE(library, nullptr);
        ASSERT_NE(name, nullptr);
        // Both rectangles are mapped to the frame, as the two buttons may have different parents
        // and their own coordinates could not be compared.
        cancel = QRect(cancelButton->mapTo(frame, QPoint(0, 0)), cancelButton->size());
        button = QRect(library->GetWidget()->mapTo(frame, QPoint(0, 0)),
                       library->GetWidget()->size());
        // In screen coordinates, to match the point the menu is given.
        const QPoint bottomLeft = library->GetWidget()->mapToGlobal(
            QPoint(0, library->GetWidget()->height()));
        corner = bottomLeft;
        // Typed before the click, since the change of folder is what could wipe the name.
        name->setText("mine.zqf");
        // The click is handled before this call returns, menu and change of folder included, so
        // the next lines already read the outcome.
        QTest::mouseClick(library->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        folder = frame->directory().absolutePath();
        typed = name->text();
        // Ends the modal loop, so DoModal returns IDCANCEL.
        frame->reject();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The seam refers to items and at, so it must be gone before they are.
    CMenu::SetTestSeam(nullptr);
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey);

    EXPECT_EQ(items, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(QPoint(at.x, at.y), corner);
    EXPECT_EQ(button.left(), cancel.left());
    EXPECT_EQ(button.width(), cancel.width());
    EXPECT_EQ(button.height(), cancel.height());
    // QRect's bottom() is top + height - 1. For a Cancel button at top 100 with height 30 it is
    // 129, so the library button may start anywhere from 130 to 141: below it without overlap, and
    // close.
    EXPECT_GT(button.top(), cancel.bottom());
    EXPECT_LE(button.top(), cancel.bottom() + 12);
    EXPECT_EQ(folder.toStdString(), (dir / "two").string());
    EXPECT_EQ(typed, "mine.zqf");
}

}  // namespace
