#include "controls/CtrlMenu.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/gdi/TextLayout.h"
#include "platform/ui/SysColor.h"
#include "platform/win/XdgPaths.h"
#include "tests/controls/ToolbarFile.h"

namespace {

struct Entry {
    int depth;  // 0 the bar
    bool popup;
    unsigned id;
    std::u16string text;
    unsigned flags = 0;
};

// The standard template of a tree given in reading order.
std::string TemplateOf(const std::vector<Entry>& entries) {
    std::string out(4, '\0');
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // Last of its level: no later entry at this depth before one above.
        bool last = true;
        for (std::size_t k = i + 1; k < entries.size() && entries[k].depth >= e.depth; ++k)
            if (entries[k].depth == e.depth) {
                last = false;
                break;
            }
        Word(out, e.flags | (e.popup ? MF_POPUP : 0) | (last ? MF_END : 0));
        if (!e.popup)
            Word(out, e.id);
        for (char16_t c : e.text)
            Word(out, c);
        Word(out, 0);
    }
    return out;
}

// File (New, Open, separator, Close greyed), Tools (New again, Grid
// checked, View > Large, Small), a plain Help.
const std::vector<Entry> kMenu = {
    {0, true, 0, u"&File"},
    {1, false, 100, u"&New\tCtrl+N"},
    {1, false, 101, u"&Open..."},
    {1, false, 0, u""},
    {1, false, 102, u"&Close", MF_GRAYED},
    {0, true, 0, u"&Tools"},
    {1, false, 100, u"New &Again"},
    {1, false, 103, u"&Grid"},
    {1, true, 0, u"&View"},
    {2, false, 104, u"&Large"},
    {2, false, 105, u"&Small\tF5"},
    {0, false, 300, u"&Help"},
};

// The owner hands the menu messages over as the main frame does.
class Owner : public CWnd {
public:
    CCtrlMenu* menu = nullptr;

protected:
    void OnMeasureItem(int id, MEASUREITEMSTRUCT* item) override {
        if (item->CtlType == ODT_MENU && IsMenu(reinterpret_cast<HMENU>(UINT_PTR(item->itemID))) &&
            CCtrlMenu::IsCtrlMenuHandle(reinterpret_cast<HMENU>(UINT_PTR(item->itemID))) && menu)
            menu->MeasureItem(item);
        else
            CWnd::OnMeasureItem(id, item);
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_INITMENUPOPUP) {
            const LRESULT r = CWnd::WindowProc(msg, wParam, lParam);
            CMenu* popup = CMenu::FromHandle(reinterpret_cast<HMENU>(wParam));
            if (CCtrlMenu::IsCtrlMenu(popup))
                CCtrlMenu::OnInitMenuPopup(popup);
            return r;
        }
        if (msg == WM_MENUCHAR) {
            CMenu* m = CMenu::FromHandle(reinterpret_cast<HMENU>(lParam));
            if (CCtrlMenu::IsCtrlMenu(m))
                return CCtrlMenu::OnMenuChar(LOWORD(wParam), HIWORD(wParam), m);
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};

class CtrlMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        CCtrlMenu::SetImageSize(24, 24);
        RegisterMenuTemplate(950, TemplateOf(kMenu));
        ASSERT_TRUE(owner.Create("Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{40, 40, 400, 300},
                                 nullptr, 0));
        ASSERT_TRUE(menu.LoadMenuById(950));
        owner.menu = &menu;
    }
    void TearDown() override {
        CCtrlMenu::ForceClassicStyle(false);
        owner.DestroyWindow();
    }
    CCtrlMenu* Sub(int position) {
        return dynamic_cast<CCtrlMenu*>(CMenu::FromHandlePermanent(::GetSubMenu(menu, position)));
    }
    // The pop-up's picture while open, after the keys given.
    QImage Grab(CCtrlMenu* popup, std::vector<Qt::Key> keys = {}) {
        QImage face;
        QTimer::singleShot(0, [&] {
            QWidget* w = pixvane::ui::ActiveMenuPopup();
            if (!w)
                return;
            for (Qt::Key k : keys)
                QTest::keyClick(w, k);
            face = w->grab().toImage();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        popup->TrackPopupMenu(TPM_RETURNCMD, 100, 100, &owner);
        return face;
    }
    Owner owner;
    CCtrlMenu menu;
};

QRgb Rgb(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

TEST(CtrlMenuColours, LightenAndDarkenByChannel) {
    struct Case {
        COLORREF in;
        double f;
        bool lighten;
        COLORREF out;
    };
    for (const Case& c :
         {Case{0x123456, 0, true, 0x123456}, Case{0x123456, 1.5, true, 0x123456},
          Case{0x123456, -0.5, false, 0x123456}, Case{0x000000, 1, true, 0xFFFFFF},
          Case{0x808080, 0.5, true, 0xBFBFBF}, Case{0xFFFFFF, 0.02, false, 0xF9F9F9},
          Case{0x0080FF, 0.5, false, 0x00407F}, Case{0x0A141E, 0.3, true, 0x535A61}})
        EXPECT_EQ(c.lighten ? LightenRgb(c.in, c.f) : DarkenRgb(c.in, c.f), c.out)
            << std::hex << c.in << " " << c.f;
}

TEST(CtrlMenuColours, VariantsChangeAllButTheButtonFace) {
    const QRgb face = Rgb(GetSysColor(COLOR_BTNFACE));
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, face);
    image.setPixel(1, 0, qRgb(0, 0, 0));
    QImage faded = image, shadow = image, grey = image, greyOn = image;
    pixvane::ctrlmenu::Fade(faded);
    pixvane::ctrlmenu::Shadow(shadow);
    pixvane::ctrlmenu::Grey(grey);
    pixvane::ctrlmenu::Grey(greyOn, 0x00FF00);
    EXPECT_EQ(faded.pixel(0, 0), face);
    EXPECT_EQ(faded.pixel(1, 0), qRgb(76, 76, 76));  // 0.3 of the way to white
    EXPECT_EQ(shadow.pixel(1, 0), Rgb(LightenRgb(GetSysColor(COLOR_BTNSHADOW), 0.49)));
    EXPECT_EQ(grey.pixel(1, 0), Rgb(GetSysColor(COLOR_BTNSHADOW)));  // black stays the shadow
    EXPECT_EQ(grey.pixel(0, 0), face);
    EXPECT_EQ(greyOn.pixel(0, 0), qRgb(0, 0xFF, 0));
    QImage silver(1, 1, QImage::Format_ARGB32);
    silver.setPixel(0, 0, qRgb(0xC0, 0xC0, 0xC0));
    pixvane::ctrlmenu::GreyToFace(silver);
    EXPECT_EQ(silver.pixel(0, 0), face);
}

TEST_F(CtrlMenuTest, LoadingKeepsTheBarPlainAndEveryPopupItemOwnerDrawn) {
    EXPECT_TRUE(menu.IsMenuBar());
    ASSERT_EQ(menu.GetMenuItemCount(), 3);
    // The bar's own items: plain text, their data marked so.
    EXPECT_FALSE(menu.GetMenuState(0, MF_BYPOSITION) & MF_OWNERDRAW);
    std::string text;
    menu.GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, "&File");
    EXPECT_EQ(menu.ItemData()[0]->flags, UINT(MF_BYPOSITION | MF_POPUP));
    EXPECT_EQ(menu.ItemData()[2]->flags, UINT(MF_BYPOSITION));
    EXPECT_EQ(menu.GetMenuItemID(2), 300u);

    CCtrlMenu* file = Sub(0);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(CCtrlMenu::IsCtrlMenuHandle(file->m_hMenu));
    EXPECT_TRUE(CCtrlMenu::IsCtrlMenu(Sub(1)));
    EXPECT_FALSE(CCtrlMenu::IsCtrlMenu(&menu));  // the bar itself is no pop-up of ours
    ASSERT_EQ(file->ItemData().size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(file->GetMenuState(UINT(k), MF_BYPOSITION) & MF_OWNERDRAW) << k;
    EXPECT_EQ(file->ItemData()[2]->flags, UINT(MF_SEPARATOR | MF_OWNERDRAW));
    EXPECT_TRUE(file->ItemData()[3]->flags & MF_GRAYED);

    // The labels of a level end at one width: the accelerator after the
    // padded label; a label without a tab is left alone.
    const std::u16string newText = file->ItemData()[0]->text;
    EXPECT_EQ(newText.substr(newText.find(u'\t')), u"\tCtrl+N");
    EXPECT_GT(newText.find(u'\t'), 4u);
    EXPECT_EQ(file->ItemData()[1]->text, u"&Open...");

    // Found in the sub-menus, first occurrence first.
    int position = -1;
    EXPECT_EQ(
        menu.FindItem(105, position),
        dynamic_cast<CCtrlMenu*>(CMenu::FromHandlePermanent(::GetSubMenu(Sub(1)->m_hMenu, 2))));
    EXPECT_EQ(position, 1);
    EXPECT_EQ(menu.FindItem(100, position), file);
    EXPECT_EQ(menu.FindItem(999, position), nullptr);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(menu.GetItemText(101, text, MF_BYCOMMAND), 1);
    EXPECT_EQ(text, "&Open...");
    EXPECT_EQ(file->GetItemText(9, text, MF_BYPOSITION), 0);

    // Appending to a loaded bar keeps its pop-ups plain.
    menu.AppendItem("&Extra", 0, 400);
    EXPECT_FALSE(menu.GetMenuState(0, MF_BYPOSITION) & MF_OWNERDRAW);
    EXPECT_TRUE(menu.GetMenuState(0, MF_BYPOSITION) & MF_POPUP);

    // A separator is one whatever it was asked to be.
    file->AppendItem("ignored", MF_CHECKED | MF_POPUP, 0);
    EXPECT_EQ(file->ItemData().back()->flags, UINT(MF_SEPARATOR | MF_OWNERDRAW));

    // Destroying frees the sub-menus and their registry entries.
    const HMENU fileHandle = file->m_hMenu;
    menu.DestroyMenu();
    EXPECT_FALSE(CCtrlMenu::IsCtrlMenuHandle(fileHandle));
    EXPECT_FALSE(IsMenu(fileHandle));
    EXPECT_FALSE(menu.LoadMenuById(4711));
    EXPECT_EQ(menu.m_hMenu, nullptr);
}

TEST_F(CtrlMenuTest, ToolbarImagesAreSharedByCommandAndReplacedEverywhere) {
    const QRgb red = qRgb(200, 0, 0), blue = qRgb(0, 0, 200), green = qRgb(0, 160, 0);
    // New, a separator, Close; the second tool bar gives New another image.
    ToolbarFile first(9501, {100, 0, 102}, {red, blue});
    ToolbarFile second(9502, {100}, {green});
    ASSERT_TRUE(menu.LoadToolbarImages(first.id()));
    CCtrlMenu* file = Sub(0);
    CCtrlMenu* tools = Sub(1);
    const int u = file->ItemData()[0]->sharedImage;
    ASSERT_GE(u, 0);
    EXPECT_EQ(tools->ItemData()[0]->sharedImage, u);  // New in both pop-ups
    const auto& ids = CCtrlMenu::SharedIds();
    ASSERT_GE(ids.size(), std::size_t(u) + 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(ids[std::size_t(u + k)], 100u);
    EXPECT_EQ(ImageList_GetImage(CCtrlMenu::SharedImages(), u).pixel(10, 10), red);
    EXPECT_EQ(ImageList_GetImage(CCtrlMenu::SharedImages(), u).pixel(1, 1), 0u);  // silver is clear
    // Close: the second image, by its own number past the separator.
    const int g = file->ItemData()[3]->sharedImage;
    EXPECT_EQ(ImageList_GetImage(CCtrlMenu::SharedImages(), g).pixel(10, 10), blue);
    // Items without a command on the tool bar keep none.
    EXPECT_EQ(file->ItemData()[1]->sharedImage, -1);

    ASSERT_TRUE(menu.LoadToolbarImages(second.id()));
    EXPECT_EQ(file->ItemData()[0]->sharedImage, u);
    EXPECT_EQ(ImageList_GetImage(CCtrlMenu::SharedImages(), u).pixel(10, 10), green);
    EXPECT_EQ(ImageList_GetImage(CCtrlMenu::SharedImages(), u + 1).pixel(10, 10),
              qRgb(76, 160 + int(0.3 * 95), 76));  // the faded green

    // Appended later, a command takes the image it already has; a tool bar
    // that is not there leaves the menu as it was.
    tools->AppendItem("New &Third", 0, 100);
    EXPECT_EQ(tools->ItemData().back()->sharedImage, u);
    EXPECT_FALSE(menu.LoadToolbarImages(9599));
    EXPECT_EQ(file->ItemData()[0]->sharedImage, u);
}

TEST_F(CtrlMenuTest, MeasuredSizesFollowTheImageSizeAndTheText) {
    CCtrlMenu* file = Sub(0);
    MEASUREITEMSTRUCT separator{ODT_MENU, 0, 0, 9, 9, UINT_PTR(file->ItemData()[2].get())};
    file->MeasureItem(&separator);
    EXPECT_EQ(separator.itemWidth, 0u);
    EXPECT_EQ(separator.itemHeight, 3u);

    MEASUREITEMSTRUCT open{ODT_MENU, 0, 101, 0, 0, UINT_PTR(file->ItemData()[1].get())};
    file->MeasureItem(&open);
    NONCLIENTMETRICS metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT font = CreateFontIndirect(&metrics.lfMenuFont);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32(dc, "&Open...", 8, &extent);
    DeleteDC(dc);
    DeleteObject(font);
    EXPECT_EQ(open.itemWidth, UINT(extent.cx + 24 + 7 + 8));
    EXPECT_EQ(open.itemHeight, UINT(std::max(31, GetSystemMetrics(SM_CYMENU))));

    // The owner measures a pop-up item of its own menu; the real pop-up
    // lays its items out by those sizes inside its frame.
    QRect shown;
    QTimer::singleShot(0, [&] {
        if (QWidget* w = pixvane::ui::ActiveMenuPopup()) {
            shown = w->geometry();
            QTest::keyClick(w, Qt::Key_Escape);
        }
    });
    file->TrackPopupMenu(TPM_RETURNCMD, 100, 100, &owner);
    EXPECT_EQ(shown.height(), 2 + 3 * int(open.itemHeight) + 3);
    EXPECT_GE(shown.width(), int(open.itemWidth) + 2);
}

TEST_F(CtrlMenuTest, XpFacesReadBackFromThePopup) {
    ToolbarFile images(9503, {101}, {qRgb(200, 0, 0)});
    ASSERT_TRUE(menu.LoadToolbarImages(images.id()));
    CCtrlMenu* tools = Sub(1);
    tools->CheckMenuItem(103, MF_CHECKED);  // Grid: checked, no image
    const COLORREF back = DarkenRgb(GetSysColor(COLOR_WINDOW), 0.02);
    const COLORREF gutter = LightenRgb(GetSysColor(COLOR_BTNFACE), 0.25);
    const COLORREF selection = LightenRgb(GetSysColor(COLOR_HIGHLIGHT), 0.85);
    const COLORREF checkFill = LightenRgb(GetSysColor(COLOR_HIGHLIGHT), 0.85);
    const int h = std::max(31, GetSystemMetrics(SM_CYMENU));

    // Tools: New Again (no image), Grid (checked), View (sub-menu).
    const QImage plain = Grab(tools);
    ASSERT_FALSE(plain.isNull());
    const int mid0 = 1 + h / 2, mid1 = 1 + h + h / 2;
    EXPECT_EQ(plain.pixel(1 + 3, mid0), Rgb(gutter));                        // empty image column
    EXPECT_EQ(plain.pixel(1 + 31 + 2, mid0), Rgb(back));                     // before the text
    EXPECT_EQ(plain.pixel(1 + 1, mid1), Rgb(GetSysColor(COLOR_HIGHLIGHT)));  // check box frame
    EXPECT_EQ(plain.pixel(1 + 3, 1 + h + 3), Rgb(checkFill));
    // The check glyph, its first stroke at the box's centre less 3.
    const int boxW = 31 - 3, boxH = h - 2;
    const int gx = 1 + 1 + boxW / 2 - 3, gy = 1 + h + 1 + boxH / 2 - 3;
    EXPECT_EQ(plain.pixel(gx, gy + 2), Rgb(GetSysColor(COLOR_MENUTEXT)));
    EXPECT_EQ(plain.pixel(gx + 2, gy + 4), Rgb(GetSysColor(COLOR_MENUTEXT)));
    EXPECT_EQ(plain.pixel(gx, gy + 1), Rgb(checkFill));

    // Selected (the first item after Down): the selection fill, framed.
    const QImage selected = Grab(tools, {Qt::Key_Down});
    EXPECT_EQ(selected.pixel(1 + 40, 1 + 2), Rgb(selection));
    EXPECT_EQ(selected.pixel(1, 1 + 5), Rgb(GetSysColor(COLOR_HIGHLIGHT)));

    // File: New (no image), Open with the red image faded, and Close greyed:
    // under the keyboard it is painted as if not selected.
    CCtrlMenu* file = Sub(0);
    const QImage f = Grab(file, {Qt::Key_Up});
    const QRgb fadedRed = qRgb(200 + int(0.3 * 55), 76, 76);
    EXPECT_EQ(f.pixel(1 + 3 + 10, 1 + h + 3 + 10), fadedRed);
    const int closeTop = 1 + 2 * h + 3;
    EXPECT_EQ(f.pixel(1 + 40, closeTop + 2), Rgb(back));
    EXPECT_EQ(f.pixel(1 + 3, closeTop + 3), Rgb(gutter));
    // Its text in the lightened grey, somewhere in the label.
    bool greyText = false;
    for (int x = 1 + 39; x < 1 + 90 && !greyText; ++x)
        for (int y = closeTop; y < closeTop + h; ++y)
            greyText =
                greyText || f.pixel(x, y) == Rgb(LightenRgb(GetSysColor(COLOR_GRAYTEXT), 0.4));
    EXPECT_TRUE(greyText);
}

TEST_F(CtrlMenuTest, ClassicStyleHighlightsGreyedItemsAndRadioMarksAreDots) {
    CCtrlMenu::ForceClassicStyle(true);
    CCtrlMenu* view =
        dynamic_cast<CCtrlMenu*>(CMenu::FromHandlePermanent(::GetSubMenu(Sub(1)->m_hMenu, 2)));
    ASSERT_NE(view, nullptr);
    view->CheckMenuRadioItem(104, 105, 105, MF_BYCOMMAND);
    view->EnableMenuItem(104, MF_GRAYED);
    const int h = std::max(31, GetSystemMetrics(SM_CYMENU));
    // Large is greyed and selected: highlighted all along (no image, no mark).
    const QImage face = Grab(view, {Qt::Key_Down});
    ASSERT_FALSE(face.isNull());
    EXPECT_EQ(face.pixel(1 + 2, 1 + 2), Rgb(GetSysColor(COLOR_HIGHLIGHT)));
    // Small: the radio dot at the box corner + (5, 4).
    const int e = std::max(0, (h - 24 - 4) / 2);
    const int boxLeft = 1 + 1, boxTop = 1 + h + e + 2;
    EXPECT_EQ(face.pixel(boxLeft + 5 + 3, boxTop + 4 + 3), Rgb(GetSysColor(COLOR_MENUTEXT)));
    EXPECT_EQ(face.pixel(boxLeft + 5 + 3, boxTop + 4 + 8),
              Rgb(LightenRgb(GetSysColor(COLOR_MENU), 0.6)));

    // XP style: a greyed item under the keyboard is not highlighted.
    CCtrlMenu::ForceClassicStyle(false);
    const QImage xp = Grab(view, {Qt::Key_Down});
    EXPECT_EQ(xp.pixel(1 + 40, 1 + 2), Rgb(DarkenRgb(GetSysColor(COLOR_WINDOW), 0.02)));
}

TEST_F(CtrlMenuTest, TypedLettersRunItemsByTheirStoredText) {
    CCtrlMenu* tools = Sub(1);
    // A text changed after loading (as a command update does) counts once
    // the pop-up opened and synchronised.
    tools->ModifyMenu(103, MF_BYCOMMAND | MF_STRING, 103, "G&rid Lines");
    struct Case {
        Qt::Key key;
        UINT command;
    };
    for (const Case& c : {Case{Qt::Key_A, 100}, Case{Qt::Key_R, 103}, Case{Qt::Key_G, 0}}) {
        UINT picked = 1;
        QTimer::singleShot(0, [&] {
            if (QWidget* w = pixvane::ui::ActiveMenuPopup()) {
                QTest::keyClick(w, c.key);
                if (pixvane::ui::ActiveMenuPopup())
                    QTest::keyClick(pixvane::ui::ActiveMenuPopup(), Qt::Key_Escape);
            }
        });
        picked = tools->TrackPopupMenu(TPM_RETURNCMD, 100, 100, &owner);
        EXPECT_EQ(picked, c.command) << char(c.key);
    }
    EXPECT_EQ(tools->ItemData()[1]->text, u"G&rid Lines");
    EXPECT_TRUE(tools->GetMenuState(103, MF_BYCOMMAND) & MF_OWNERDRAW);
    // Only pop-up menus of this class answer.
    EXPECT_EQ(CCtrlMenu::OnMenuChar('a', 0, tools), 0);
    EXPECT_EQ(CCtrlMenu::OnMenuChar('a', MF_POPUP, tools), LRESULT(MAKELPARAM(0, MNC_EXECUTE)));
    CMenu plain;
    plain.CreatePopupMenu();
    EXPECT_EQ(CCtrlMenu::OnMenuChar('a', MF_POPUP, &plain), 0);
}

TEST(CtrlMenuResources, ShippedMenusLoadWithTheIconThemesImages) {
    CCtrlMenu::SetImageSize(24, 24);
    struct Case {
        UINT menu;
        int toolbar;   // -1: none
        UINT command;  // one that shows an image
    };
    for (const Case& c : {Case{127, 127, 57600}, Case{131, 141, 32794}, Case{137, 135, 32795},
                          Case{140, 135, 32783}, Case{138, -1, 0}, Case{139, -1, 0}}) {
        CCtrlMenu menu;
        ASSERT_TRUE(menu.LoadMenuById(c.menu)) << c.menu;
        ASSERT_NE(menu.GetSubMenu(0), nullptr) << c.menu;
        if (c.toolbar < 0)
            continue;
        ASSERT_TRUE(menu.LoadToolbarImages(UINT(c.toolbar))) << c.menu;
        int position = -1;
        CCtrlMenu* level = menu.FindItem(c.command, position);
        ASSERT_NE(level, nullptr) << c.menu;
        const int u = level->ItemData()[std::size_t(position)]->sharedImage;
        ASSERT_GE(u, 0) << c.menu;
        const QImage image = ImageList_GetImage(CCtrlMenu::SharedImages(), u);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) == 255;
        EXPECT_GT(opaque, 40) << c.menu;  // a picture, not an empty square
        EXPECT_LT(opaque, 24 * 24) << c.menu;
    }
    // The main menu's pop-up 3 takes the plug-in commands.
    CCtrlMenu main;
    ASSERT_TRUE(main.LoadMenuById(127));
    EXPECT_TRUE(main.GetMenuState(3, MF_BYPOSITION) & MF_POPUP);
}
