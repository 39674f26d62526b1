// The picture time edited in a list cell: its mask and its text use the
// user's decimal separator (run under each locale).
#include <QLocale>

#include "controls/CtrlList.h"
#include "tests/controls/EditTest.h"

namespace {

// The list's parent, which keeps the text a finished edit reports. A null pszText, the sign of a
// cancelled edit, adds nothing.
class Parent : public CWnd {
public:
    std::vector<std::string> texts;
    Parent() { Create("", WS_VISIBLE, RECT{0, 0, 400, 200}, nullptr, 0); }

protected:
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        const auto* di = reinterpret_cast<const NMLVDISPINFO*>(lParam);
        if (di->hdr.code == LVN_ENDLABELEDIT && di->item.pszText)
            texts.emplace_back(di->item.pszText);
        *result = 0;
        return TRUE;
    }
};

}  // namespace

TEST(CtrlListEdit, ThePictureTimeTakesTheLocalesDecimalSeparator) {
    // The cases are written with a point and translated: under a comma locale "2.50" becomes
    // "2,50".
    const QChar point = QLocale().decimalPoint().at(0);
    auto local = [&](std::string s) {
        for (char& c : s)
            if (c == '.')
                c = char(point.unicode());
        return s;
    };
    const std::string mask = local("#########.##");
    // The letter in "7a.5" is dropped; in "1.234" the mask has two places after the separator, so
    // the 4 finds no room.
    const struct {
        const char* typed;
        const char* text;
    } cases[] = {
        {"12.75", "12.75"},
        {"7a.5", "7.5"},
        {"1.234", "1.23"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Parent parent;
        QApplication::setActiveWindow(parent.GetWidget());
        CCtrlList list;
        ASSERT_TRUE(
            list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 380, 180}, &parent, 3));
        list.InsertColumn(0, "Name", LVCFMT_LEFT, 200);
        list.InsertColumn(1, "Time", LVCFMT_LEFT, 100);
        list.InsertItem(0, "a.jpg");
        CCtrlListEdit* edit = list.EditCellText(0, 1, local("2.50").c_str(), mask.c_str());
        ASSERT_NE(edit, nullptr);
        Deliver();
        EXPECT_EQ(edit->GetWindowText(), local("2.50"));
        // Selects the old "2.50" so that the typed keys replace it; the closing return then ends
        // the edit and makes the list notify its parent.
        edit->SetSel(0, -1);
        Type(*edit, local(c.typed) + "\r");
        ASSERT_EQ(parent.texts.size(), 1u);
        EXPECT_EQ(parent.texts[0], local(c.text));
        bool ok = false;
        // Parsing under the same locale shows that the stored text is a number to this user.
        QLocale().toDouble(QString::fromStdString(parent.texts[0]), &ok);
        EXPECT_TRUE(ok);
        Deliver();
    }
}
