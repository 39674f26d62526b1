/*
 * Tests the menu code at two levels: as bare handles, built from a binary template and then
 * queried and changed, and as live menus driven by synthetic mouse and key events. FrameMenu
 * supplies the template that all but the last test use; the Menus fixture puts it on the bar of a
 * Frame, which records the menu messages and commands reaching its window procedure. A choice
 * arrives as a posted message, so events must run before the recorded commands mean anything. The
 * last test runs a free pop-up in its own modal loop, with items its owner measures and draws.
 */
#include "platform/ui/Menu.h"

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/ui/SysColor.h"

namespace {

// Posted messages (a choice from the bar) delivered.
void Drain() {
    // Handling one message may post another, so a single pass might stop too early; a pass with
    // nothing pending simply returns.
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

// A menu template in the standard binary form.
class Template {
public:
    // The header is two zero words: the version, and the number of extra header bytes before the
    // first entry.
    Template() { bytes_.assign(4, '\0'); }
    // A pop-up entry carries no command word. The entries added after it belong to it until one is
    // marked last; MF_END on the pop-up itself ends the level it stands in, not the one it opens.
    Template& Popup(const std::u16string& text, bool last = false) {
        Word(MF_POPUP | (last ? MF_END : 0));
        Text(text);
        return *this;
    }
    // Command 0 with empty text and no flags reads back as a separator, which is how the third
    // entry of File is made.
    Template& Item(UINT id, const std::u16string& text, UINT flags = 0, bool last = false) {
        Word(flags | (last ? MF_END : 0));
        Word(id);
        Text(text);
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

private:
    // Low byte first: command 300 is 0x012C and is stored as 2C 01. Bits above the sixteenth are
    // dropped.
    void Word(UINT w) {
        bytes_.push_back(char(w & 0xFF));
        bytes_.push_back(char(w >> 8));
    }
    // The closing zero word is written even for an empty string, since the reader finds the next
    // entry by it.
    void Text(const std::u16string& t) {
        for (char16_t c : t)
            Word(c);
        Word(0);
    }
    std::string bytes_;
};

// File (New, Open, separator, a greyed Close, Recent > One, Two), Edit
// (Undo, Copy) and a plain Help command on the bar.
std::string FrameMenu() {
    // Two ends Recent, and Recent was itself marked last in File, so after Two both levels are
    // closed and Edit lands on the bar. Without either mark Edit would end up somewhere inside
    // File.
    return Template()
        .Popup(u"&File")
        .Item(100, u"&New\tCtrl+N")
        .Item(101, u"&Open...")
        .Item(0, u"")
        .Item(102, u"&Close", MF_GRAYED)
        .Popup(u"&Recent", true)
        .Item(110, u"&One")
        .Item(111, u"&Two", 0, true)
        .Popup(u"&Edit")
        .Item(200, u"&Undo")
        .Item(201, u"&Copy", 0, true)
        .Item(300, u"&Help", 0, true)
        .bytes();
}

// Menu messages are logged in order of arrival and still passed to CWnd, so recording them does
// not replace the default handling. WM_COMMAND alone stops here.
class Frame : public CWnd {
public:
    std::vector<UINT> commands;
    std::vector<std::pair<UINT, WPARAM>> seen;  // menu messages
    std::function<void(HMENU)> onInitPopup;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        switch (msg) {
            case WM_COMMAND:
                commands.push_back(LOWORD(wParam));
                return 0;
            case WM_ENTERMENULOOP:
            case WM_EXITMENULOOP:
            case WM_INITMENU:
            case WM_MENUSELECT:
                seen.emplace_back(msg, wParam);
                break;
            case WM_INITMENUPOPUP:
                seen.emplace_back(msg, wParam);
                // The hook runs before the base class sees the message and while the pop-up is
                // still opening, so a test can change item states at the moment a real owner
                // would.
                if (onInitPopup)
                    onInitPopup(reinterpret_cast<HMENU>(wParam));
                break;
            default:
                break;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    bool Saw(UINT msg) const {
        for (const auto& s : seen)
            if (s.first == msg)
                return true;
        return false;
    }
};

// Each test gets a fresh visible frame with the template's menu on its bar. The menu is loaded by
// number, so the template has to be registered before LoadMenu.
class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterMenuTemplate(900, FrameMenu());
        ASSERT_TRUE(frame.Create("Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 RECT{100, 100, 500, 400}, nullptr, 0));
        ASSERT_TRUE(bar.LoadMenu(900));
        ASSERT_TRUE(frame.SetMenu(&bar));
        QApplication::processEvents();
    }
    void TearDown() override {
        // A test that failed half-way may leave a menu open, so the loop is ended first. The menu
        // is then detached before the window goes, because in Win32 destroying a window also
        // destroys the menu attached to it, and bar still holds that handle.
        EndMenu();
        frame.SetMenu(nullptr);
        frame.DestroyWindow();
    }
    QWidget* Strip() { return pixvane::ui::MenuBarWidget(&frame); }
    static QWidget* Popup() { return pixvane::ui::ActiveMenuPopup(); }
    // The target is looked up anew for every key: an open pop-up takes the keys, otherwise the
    // frame does. Events run afterwards so that the next key meets the menu state this one left.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QWidget* to = Popup() ? Popup() : frame.GetWidget();
        QTest::keyClick(to, key, mods);
        QApplication::processEvents();
    }
    Frame frame;
    CMenu bar;
};

}  // namespace

TEST(MenuHandles, TemplateBuildsTheTreeAndStatesFollowTheCalls) {
    HMENU menu = LoadMenuIndirect(FrameMenu().data(), FrameMenu().size());
    ASSERT_TRUE(IsMenu(menu));
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_EQ(GetMenuItemCount(file), 5);
    EXPECT_EQ(GetMenuItemID(file, 0), 100u);
    EXPECT_EQ(GetMenuItemID(menu, 2), 300u);
    EXPECT_TRUE(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR);
    // By command the search goes down from the bar into File; by position only the entries of the
    // given handle count, which is why the separator check above needs the file handle.
    EXPECT_TRUE(GetMenuState(menu, 102, MF_BYCOMMAND) & MF_GRAYED);
    // A pop-up's state: flags in the low byte, its item count above.
    EXPECT_EQ(GetMenuState(file, 4, MF_BYPOSITION), UINT(MF_POPUP | (2 << 8)));
    char text[8];
    // The size includes the terminating zero, so a buffer of 8 takes 7 characters of the 11 in the
    // full text.
    EXPECT_EQ(GetMenuString(menu, 100, text, sizeof text, MF_BYCOMMAND), 7);
    EXPECT_STREQ(text, "&New\tCt");
    // With no buffer the call reports the full length, not counting the terminating zero.
    EXPECT_EQ(GetMenuString(menu, 100, nullptr, 0, MF_BYCOMMAND), 11);

    // Found by command in the sub-menus; the previous state comes back.
    EXPECT_EQ(CheckMenuItem(menu, 111, MF_CHECKED), 0u);
    EXPECT_EQ(CheckMenuItem(menu, 111, MF_UNCHECKED), UINT(MF_CHECKED));
    EXPECT_EQ(EnableMenuItem(menu, 102, MF_ENABLED), UINT(MF_GRAYED));
    // An unknown command gives -1, which stays distinct from 0, the previous state of an item that
    // was enabled.
    EXPECT_EQ(EnableMenuItem(menu, 999, MF_GRAYED), UINT(-1));
    ASSERT_TRUE(CheckMenuRadioItem(menu, 110, 111, 110, MF_BYCOMMAND));
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_CHECKMARKS | MIIM_STATE;
    // FALSE means 110 is a command; the later call passes TRUE, and there 0 is a position.
    ASSERT_TRUE(GetMenuItemInfo(menu, 110, FALSE, &info));
    EXPECT_TRUE(info.fState & MF_CHECKED);
    EXPECT_NE(info.hbmpChecked, nullptr);  // the radio mark

    // Owner-drawn: the text argument is the item data.
    HMENU sub = GetSubMenu(menu, 1);
    ASSERT_TRUE(ModifyMenu(sub, 0, MF_BYPOSITION | MF_OWNERDRAW, 200,
                           reinterpret_cast<const char*>(UINT_PTR(0x1234))));
    info.fMask = MIIM_DATA | MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfo(sub, 0, TRUE, &info));
    EXPECT_EQ(info.dwItemData, 0x1234u);
    EXPECT_TRUE(info.fType & MF_OWNERDRAW);

    // Destroying the bar destroys its sub-menus.
    ASSERT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(menu));
    EXPECT_FALSE(IsMenu(file));
}

// The cuts fall at nothing at all, inside the four-byte header, inside a character of the first
// text (header 4, flags 2, then three bytes of "&File"), and one byte short of the final
// terminator. The last shows that even a nearly whole template is refused.
TEST(MenuHandles, BrokenTemplatesGiveNoMenu) {
    const std::string whole = FrameMenu();
    for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(9), whole.size() - 1})
        EXPECT_EQ(LoadMenuIndirect(whole.data(), cut), nullptr) << cut;
    EXPECT_EQ(LoadMenu(4242), nullptr);
}

// The bar lies inside the frame's own widget, so client and widget coordinates differ by its
// height h. Children are placed in client coordinates and must be shifted by h while the menu is
// there.
TEST_F(Menus, TheBarLiesAboveTheClientArea) {
    ASSERT_NE(Strip(), nullptr);
    const int h = Strip()->height();
    EXPECT_EQ(h, GetSystemMetrics(SM_CYMENU));
    RECT client;
    frame.GetClientRect(&client);
    EXPECT_EQ(client.bottom, frame.GetWidget()->height() - h);
    POINT origin{0, 0};
    frame.ClientToScreen(&origin);
    EXPECT_EQ(origin.y, frame.GetWidget()->mapToGlobal(QPoint(0, 0)).y() + h);

    // A child at client (0, 0) sits under the bar.
    CWnd child;
    ASSERT_TRUE(child.Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 20}, &frame, 5));
    EXPECT_EQ(child.GetWidget()->pos(), QPoint(0, h));
    child.MoveWindow(10, 5, 50, 20);
    EXPECT_EQ(child.GetWidget()->pos(), QPoint(10, 5 + h));

    // Without the menu the client area is the whole window again.
    frame.SetMenu(nullptr);
    frame.GetClientRect(&client);
    EXPECT_EQ(client.bottom, frame.GetWidget()->height());
    // The child was not moved by the test; removing the bar alone takes the shift of h off it.
    EXPECT_EQ(child.GetWidget()->pos(), QPoint(10, 5));
}

TEST_F(Menus, MouseOpensTracksAcrossTheBarAndChooses) {
    // Press on "File": its pop-up opens under the item.
    QTest::mousePress(Strip(), Qt::LeftButton, {}, QPoint(10, 5));
    ASSERT_NE(Popup(), nullptr);
    EXPECT_EQ(Popup()->geometry().top(), Strip()->mapToGlobal(QPoint(0, Strip()->height())).y());
    EXPECT_TRUE(frame.Saw(WM_ENTERMENULOOP));
    EXPECT_TRUE(frame.Saw(WM_INITMENU));
    EXPECT_TRUE(frame.Saw(WM_INITMENUPOPUP));
    QWidget* file = Popup();

    // Moving over "Edit" while open switches the pop-ups: the pop-up has
    // the mouse and hands it on.
    RECT edit;
    ASSERT_TRUE(GetMenuItemRect(frame.m_hWnd, bar, 1, &edit));
    const QPoint onEdit(edit.left + 5, edit.top + 5);
    // The event is built by hand because its position lies outside the pop-up it is sent to: the
    // local point is the global one mapped into that widget.
    QMouseEvent move(QEvent::MouseMove, QPointF(file->mapFromGlobal(onEdit)), QPointF(onEdit),
                     Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(file, &move);
    QApplication::processEvents();
    ASSERT_NE(Popup(), nullptr);
    EXPECT_NE(Popup(), file);
    HMENU opened = nullptr;
    // The last match is kept: the log already holds the opening of File, and the one for Edit
    // comes after it.
    for (const auto& s : frame.seen)
        if (s.first == WM_INITMENUPOPUP)
            opened = reinterpret_cast<HMENU>(s.second);
    EXPECT_EQ(opened, GetSubMenu(bar, 1));

    // Release on its first item (Undo) chooses it; the command comes after
    // the loop ends.
    QTest::mouseRelease(Popup(), Qt::LeftButton, {}, QPoint(20, 8));
    EXPECT_EQ(Popup(), nullptr);
    EXPECT_TRUE(frame.Saw(WM_EXITMENULOOP));
    // The pop-up is already gone here, but the command is still queued until events run.
    Drain();
    EXPECT_EQ(frame.commands, std::vector<UINT>{200});
}

TEST_F(Menus, KeyboardReachesEveryLevel) {
    // Keys are pressed in turn, starting with no menu open. The commands are compared as a whole
    // list, so an unexpected extra one fails the case too.
    struct Case {
        const char* what;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        std::vector<UINT> commands;
    };
    const Qt::KeyboardModifiers none{};
    // Opening a pop-up by key selects its first item. Up from New wraps round to Recent, Right
    // then enters it at One, and a further Right from One, which has no sub-menu, moves on to
    // Edit, where Enter takes Undo (200).
    const std::vector<Case> cases = {
        {"Alt+F opens File, Enter takes New",
         {{Qt::Key_F, Qt::AltModifier}, {Qt::Key_Return, none}},
         {100}},
        {"arrows walk down past the separator, the greyed item is not chosen",
         {{Qt::Key_F, Qt::AltModifier},
          {Qt::Key_Down, none},
          {Qt::Key_Down, none},
          {Qt::Key_Return, none},
          {Qt::Key_Escape, none},
          {Qt::Key_Escape, none}},
         {}},
        {"Right opens the sub-menu, Enter takes its first item",
         {{Qt::Key_F, Qt::AltModifier},
          {Qt::Key_Up, none},
          {Qt::Key_Right, none},
          {Qt::Key_Return, none}},
         {110}},
        {"Left leaves the sub-menu, Right moves across the bar",
         {{Qt::Key_F, Qt::AltModifier},
          {Qt::Key_Up, none},
          {Qt::Key_Right, none},
          {Qt::Key_Left, none},
          {Qt::Key_Right, none},
          {Qt::Key_Right, none},
          {Qt::Key_Return, none}},
         {200}},
        {"a mnemonic in the open pop-up", {{Qt::Key_E, Qt::AltModifier}, {Qt::Key_C, none}}, {201}},
        {"Alt alone, then arrows and Enter",
         {{Qt::Key_Alt, none}, {Qt::Key_Right, none}, {Qt::Key_Down, none}, {Qt::Key_Return, none}},
         {200}},
        {"Escape closes one level at a time",
         {{Qt::Key_F, Qt::AltModifier},
          {Qt::Key_Escape, none},
          {Qt::Key_Escape, none},
          {Qt::Key_Return, none}},
         {}},
        {"a bar command by its mnemonic", {{Qt::Key_H, Qt::AltModifier}}, {300}},
    };
    for (const Case& c : cases) {
        frame.commands.clear();
        for (const auto& [key, mods] : c.keys) {
            if (key == Qt::Key_Alt) {
                // Alt by itself acts as a press and a release with nothing between, so the release
                // must no longer carry the modifier. It goes to the frame, as no pop-up is open
                // yet.
                QTest::keyPress(frame.GetWidget(), Qt::Key_Alt, Qt::AltModifier);
                QTest::keyRelease(frame.GetWidget(), Qt::Key_Alt, Qt::NoModifier);
            } else {
                Key(key, mods);
            }
        }
        Drain();
        EXPECT_EQ(frame.commands, c.commands) << c.what;
        EXPECT_EQ(Popup(), nullptr) << c.what;
        // Ends whatever a failed case left open, so that the next one starts from a closed menu.
        EndMenu();
        Drain();
    }
}

// Enter on the greyed item must neither choose it nor close the pop-up. Two Escapes then leave the
// pop-up and the bar before the commands are checked.
TEST_F(Menus, PopupStatesSetWhileOpeningAreShownAndKept) {
    // The owner greys New as the pop-up opens (its command-update step).
    frame.onInitPopup = [&](HMENU menu) { EnableMenuItem(menu, 100, MF_GRAYED); };
    Key(Qt::Key_F, Qt::AltModifier);
    ASSERT_NE(Popup(), nullptr);
    Key(Qt::Key_Return);  // New is selected first, but greyed now
    EXPECT_NE(Popup(), nullptr);
    Key(Qt::Key_Escape);
    Key(Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(frame.commands.empty());
}

TEST(TrackPopup, OwnerDrawnItemsAreMeasuredDrawnAndChosenThroughTheOwner) {
    // Answers the size query with 120 by 31 for each item and paints each one solid green, so that
    // both the layout and the drawing can be checked by number.
    struct Owner : CWnd {
        std::vector<UINT> measured, drawn;
        UINT_PTR data = 0;
        HMENU drawnMenu = nullptr;
        UINT menuChar = 0;
        void OnMeasureItem(int, MEASUREITEMSTRUCT* m) override {
            measured.push_back(m->itemID);
            m->itemWidth = 120;
            m->itemHeight = 31;
        }
        void OnDrawItem(int, DRAWITEMSTRUCT* d) override {
            drawn.push_back(d->itemID);
            data = d->itemData;
            // For a menu item hwndItem holds the menu handle instead of a window.
            drawnMenu = reinterpret_cast<HMENU>(d->hwndItem);
            HBRUSH b = CreateSolidBrush(RGB(0, 128, 0));
            FillRect(d->hDC, &d->rcItem, b);
            DeleteObject(b);
        }
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
            if (msg == WM_MENUCHAR) {
                menuChar = LOWORD(wParam);
                // The low word is the position of an item and the high word the action, so any
                // unmatched key runs the second item, command 8.
                return LRESULT(MAKELPARAM(1, MNC_EXECUTE));
            }
            return CWnd::WindowProc(msg, wParam, lParam);
        }
    } owner;
    ASSERT_TRUE(owner.Create("Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{50, 50, 250, 250},
                             nullptr, 0));
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_OWNERDRAW, 7, reinterpret_cast<const char*>(UINT_PTR(77)));
    menu.AppendMenu(MF_OWNERDRAW, 8, reinterpret_cast<const char*>(UINT_PTR(88)));

    QImage face;
    QRect where;
    QTimer::singleShot(0, [&] {
        QWidget* popup = pixvane::ui::ActiveMenuPopup();
        // A failed assertion leaves only this lambda; the null check on face further down is what
        // stops the test itself.
        ASSERT_NE(popup, nullptr);
        where = popup->geometry();
        face = popup->grab().toImage();
        QTest::keyClick(popup, Qt::Key_X);  // the owner answers: execute item 1
    });
    // The call does not return until the menu closes, so the timer set before it fires inside its
    // loop. With TPM_RETURNCMD the chosen command is the return value.
    const UINT picked = menu.TrackPopupMenu(TPM_RETURNCMD, 60, 70, &owner);
    EXPECT_EQ(picked, 8u);
    EXPECT_EQ(owner.menuChar, UINT('x'));
    EXPECT_EQ(owner.measured, (std::vector<UINT>{7, 8}));
    EXPECT_EQ(owner.drawnMenu, menu.m_hMenu);
    EXPECT_TRUE(owner.data == 77 || owner.data == 88);
    // Two measured items inside a one-pixel frame, at the point asked for.
    EXPECT_EQ(where, QRect(60, 70, 122, 64));
    ASSERT_FALSE(face.isNull());
    EXPECT_EQ(face.pixelColor(10, 10), QColor(0, 128, 0));
    // Below the one-pixel frame the first item covers rows 1 to 31 and the second rows 32 to 62,
    // so rows 10 and 40 probe one item each.
    EXPECT_EQ(face.pixelColor(10, 40), QColor(0, 128, 0));
    owner.DestroyWindow();
}
