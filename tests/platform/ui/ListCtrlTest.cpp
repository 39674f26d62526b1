// The list view: its messages and the records of its notifications, free
// icon positions, item and sub-item rectangles and hit tests, custom draw
// stages read back from the pixels, label editing, mouse and keys.
#include "platform/ui/ListCtrl.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/ui/SysColor.h"

namespace {

// One notification reduced to the values the tests compare. They are copied while the message is
// being handled, since the record behind lParam belongs to the sender. Fields that a code does not
// carry keep their defaults, such as item -1.
struct Note {
    UINT code;
    int item = -1, sub = 0;
    UINT newState = 0, oldState = 0, changed = 0;
    POINT pt{0, 0};
    DWORD stage = 0;
    std::string text;
    // Tells a null text, as a cancelled edit sends it, from an empty one; text is "" in both
    // cases.
    bool hasText = false;
};

// The list's parent: logs every notification and answers through a hook.
class Parent : public CWnd {
public:
    std::vector<Note> notes;
    // While this is empty, notifications are answered with 0. Setting it also turns on the logging
    // of custom draw.
    std::function<LRESULT(NMHDR*)> answer;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg != WM_NOTIFY)
            return CWnd::WindowProc(msg, wParam, lParam);
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        EXPECT_EQ(wParam, hdr->idFrom);
        Note n;
        n.code = hdr->code;
        // Each of these records begins with an NMHDR, and its code alone tells which larger record
        // the pointer may be cast to.
        if (hdr->code == NM_CUSTOMDRAW) {
            auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
            n.stage = cd->nmcd.dwDrawStage;
            n.item = static_cast<int>(cd->nmcd.dwItemSpec);
            n.sub = cd->iSubItem;
        } else if (hdr->code == LVN_BEGINLABELEDIT || hdr->code == LVN_ENDLABELEDIT) {
            auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
            n.item = di->item.iItem;
            n.hasText = di->item.pszText != nullptr;
            n.text = n.hasText ? di->item.pszText : "";
        } else if (hdr->code == NM_CLICK || hdr->code == NM_DBLCLK || hdr->code == NM_RCLICK ||
                   hdr->code == LVN_ITEMACTIVATE) {
            auto* ia = reinterpret_cast<NMITEMACTIVATE*>(hdr);
            n.item = ia->iItem;
            n.pt = ia->ptAction;
        } else if (hdr->code == LVN_GETINFOTIP) {
            auto* tip = reinterpret_cast<NMLVGETINFOTIP*>(hdr);
            n.item = tip->iItem;
            // Copied before the hook runs, so the note keeps the text the list offered, not the
            // one the hook writes over it in the same buffer.
            n.text = tip->pszText;
        } else if (hdr->code != LVN_KEYDOWN && hdr->code != NM_SETFOCUS &&
                   hdr->code != NM_KILLFOCUS) {
            // What remains, such as LVN_ITEMCHANGED, LVN_COLUMNCLICK or LVN_BEGINDRAG, comes with
            // an NMLISTVIEW. Key and focus notifications are kept out because their records are
            // smaller, and reading them as this type would run past their end.
            auto* lv = reinterpret_cast<NMLISTVIEW*>(hdr);
            n.item = lv->iItem;
            n.sub = lv->iSubItem;
            n.newState = lv->uNewState;
            n.oldState = lv->uOldState;
            n.changed = lv->uChanged;
            n.pt = lv->ptAction;
        }
        // Paints happen at times a test does not choose, so without a hook they stay out of the
        // log and cannot upset tests that count all notes. The note is stored before the hook
        // answers, so a refused notification is logged too.
        if (hdr->code != NM_CUSTOMDRAW || answer)
            notes.push_back(n);
        return answer ? answer(hdr) : 0;
    }
    // The result is a copy in order of arrival and stays valid when notes is cleared or grows
    // afterwards.
    std::vector<Note> Of(UINT code) const {
        std::vector<Note> out;
        for (const Note& n : notes)
            if (n.code == code)
                out.push_back(n);
        return out;
    }
};

struct Scene {
    Parent top;
    CListCtrl list;
    HIMAGELIST big = ImageList_Create(48, 48, ILC_COLOR32, 0, 4);
    HIMAGELIST small = ImageList_Create(16, 16, ILC_COLOR32, 0, 4);
    explicit Scene(DWORD style) {
        EXPECT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 420, 300}, nullptr, 0));
        EXPECT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | style, RECT{0, 0, 400, 280}, &top, 7));
        // One plain blue picture serves in both sizes, so a blue pixel in a shot shows that an
        // icon was drawn there.
        QImage blue(48, 48, QImage::Format_ARGB32_Premultiplied);
        blue.fill(QColor(0, 0, 255));
        ImageList_AddImage(big, blue);
        ImageList_AddImage(small, blue.scaled(16, 16));
        list.SetImageList(big, LVSIL_NORMAL);
        list.SetImageList(small, LVSIL_SMALL);
    }
    ~Scene() {
        // The child window goes before its parent, and both go before the image lists the list
        // draws from.
        list.DestroyWindow();
        top.DestroyWindow();
        ImageList_Destroy(big);
        ImageList_Destroy(small);
    }
    // The number in the text is the index at insertion, which lets a test recognise an item after
    // deleting or sorting has moved it.
    void Fill(int n) {
        for (int i = 0; i < n; ++i)
            list.InsertItem(i, ("item " + std::to_string(i)).c_str(), 0);
    }
    // The widths put the column edges at 0, 120, 200 and 300; the cell rectangles, hit tests and
    // pixel positions in the report tests rest on these numbers.
    void Columns() {
        list.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
        list.InsertColumn(1, "Time", LVCFMT_RIGHT, 80);
        list.InsertColumn(2, "Effect", LVCFMT_LEFT, 100);
    }
    // Invalidate comes first because UpdateWindow paints only what is pending; together they
    // redraw the whole list before its surface is read.
    QImage Shot() {
        list.Invalidate();
        list.UpdateWindow();
        QApplication::processEvents();
        return list.Surface();
    }
};

QPoint Mid(const RECT& r) {
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

}  // namespace

TEST(ListCtrl, ItemsAndStatesReachTheParentWithTheirRecords) {
    Scene s(LVS_ICON | LVS_SHOWSELALWAYS);
    s.Fill(3);
    ASSERT_EQ(s.list.GetItemCount(), 3);
    const auto inserted = s.top.Of(LVN_INSERTITEM);
    ASSERT_EQ(inserted.size(), 3u);
    EXPECT_EQ(inserted[2].item, 2);

    s.top.notes.clear();
    // Both state bits travel together: one changing and one changed notification, so two notes and
    // not four.
    EXPECT_TRUE(s.list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
    ASSERT_EQ(s.top.notes.size(), 2u);
    EXPECT_EQ(s.top.notes[0].code, LVN_ITEMCHANGING);
    EXPECT_EQ(s.top.notes[1].code, LVN_ITEMCHANGED);
    EXPECT_EQ(s.top.notes[1].item, 1);
    EXPECT_EQ(s.top.notes[1].newState, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(s.top.notes[1].oldState, 0u);
    EXPECT_EQ(s.top.notes[1].changed, LVIF_STATE);
    // The same state again is no change and tells nobody.
    s.top.notes.clear();
    // Item 1 still has both bits. The mask limits the call to LVIS_SELECTED, which is already set,
    // so nothing differs.
    s.list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_TRUE(s.top.notes.empty());

    // Focus moves, it is never on two items; a non-zero answer to the
    // changing notification keeps the old state.
    s.list.SetItemState(2, LVIS_FOCUSED, LVIS_FOCUSED);
    EXPECT_EQ(s.list.GetItemState(1, LVIS_FOCUSED), 0u);
    EXPECT_EQ(s.list.GetNextItem(-1, LVNI_FOCUSED), 2);
    // The comparison gives 1 for the changing notification, which refuses the change, and 0 for
    // the rest.
    s.top.answer = [](NMHDR* h) -> LRESULT { return h->code == LVN_ITEMCHANGING; };
    EXPECT_FALSE(s.list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED));
    s.top.answer = nullptr;
    EXPECT_EQ(s.list.GetSelectedCount(), 1u);
    EXPECT_EQ(s.list.GetNextItem(-1, LVNI_SELECTED), 1);

    // Texts are cut to the caller's buffer; data travels unchanged.
    char small[5];
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = 2;
    item.pszText = small;
    // Five bytes hold four characters and the terminator, so "item 2" comes back as "item".
    item.cchTextMax = sizeof small;
    s.list.SetItemData(2, 0xBEEF);
    ASSERT_TRUE(s.list.GetItem(&item));
    EXPECT_STREQ(small, "item");
    EXPECT_EQ(item.lParam, 0xBEEF);
    // The comma expression sets the index to 3, one past the last item, and then passes the same
    // record.
    EXPECT_FALSE(s.list.GetItem(&(item.iItem = 3, item)));

    s.top.notes.clear();
    EXPECT_TRUE(s.list.DeleteItem(0));
    ASSERT_EQ(s.top.Of(LVN_DELETEITEM).size(), 1u);
    // The items behind the deleted one move down by one, so the former item 1 now answers to index
    // 0.
    EXPECT_EQ(s.list.GetItemText(0, 0), "item 1");
    EXPECT_FALSE(s.list.DeleteItem(5));
}

// A changed item repaints its own cell alone: thumbnails arriving one by
// one for items out of view must not repaint the whole list each time.
TEST(ListCtrl, AChangedItemRepaintsItsCellAlone) {
    for (DWORD view : {LVS_ICON, LVS_REPORT}) {
        Scene s(view | LVS_AUTOARRANGE);
        if (view == LVS_REPORT)
            s.Columns();
        s.Fill(60);
        // Paints whatever the filling left pending, so that any update rectangle found afterwards
        // comes from the change under test.
        s.Shot();
        RECT pending;
        ASSERT_FALSE(s.list.GetUpdateRect(&pending)) << view;
        LVITEM item{};
        // iImage stays 0, the image the item already has. Setting it must still mark a visible
        // cell, as the assertions for item 1 show.
        item.mask = LVIF_IMAGE;
        item.iItem = 59;  // below the bottom edge
        ASSERT_TRUE(s.list.SetItem(&item));
        EXPECT_FALSE(s.list.GetUpdateRect(&pending)) << view;
        item.iItem = 1;
        ASSERT_TRUE(s.list.SetItem(&item));
        RECT cell;
        s.list.GetItemRect(1, &cell, LVIR_BOUNDS);
        ASSERT_TRUE(s.list.GetUpdateRect(&pending)) << view;
        // The update rectangle is clipped to the client area, so a cell that begins left of it is
        // counted from 0.
        EXPECT_EQ(pending.left, std::max(0, static_cast<int>(cell.left))) << view;
        EXPECT_EQ(pending.top, cell.top) << view;
        EXPECT_EQ(pending.bottom, cell.bottom) << view;
        EXPECT_LE(pending.right, cell.right) << view;
        // A selection change is the same: the two cells, not the list.
        s.list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
        s.list.GetItemRect(2, &cell, LVIR_BOUNDS);
        s.list.GetUpdateRect(&pending);
        EXPECT_LE(pending.top, cell.top) << view;
        EXPECT_GE(pending.bottom, cell.bottom) << view;
        // The list is 280 high, so a pending height below 100 rules out a repaint of the whole.
        EXPECT_LT(pending.bottom - pending.top, 100) << view;
    }
}

TEST(ListCtrl, IconsStayWhereTheyArePutAndHitTestsFindThem) {
    Scene s(LVS_ICON);
    s.Fill(3);
    ASSERT_TRUE(s.list.SetItemPosition(0, POINT{200, 120}));
    POINT pt{};
    ASSERT_TRUE(s.list.GetItemPosition(0, &pt));
    EXPECT_EQ(pt.x, 200);
    EXPECT_EQ(pt.y, 120);
    RECT bounds, icon, label;
    s.list.GetItemRect(0, &bounds, LVIR_BOUNDS);
    s.list.GetItemRect(0, &icon, LVIR_ICON);
    s.list.GetItemRect(0, &label, LVIR_LABEL);
    // The position is the top left corner of the bounds as long as nothing is scrolled.
    EXPECT_EQ(bounds.left, 200);
    EXPECT_EQ(bounds.top, 120);
    EXPECT_EQ(icon.right - icon.left, 48);
    EXPECT_EQ(icon.bottom - icon.top, 48);
    EXPECT_GE(label.top, icon.bottom);

    // Adding an item moves nobody without auto-arrange.
    s.list.InsertItem(3, "late", 0);
    s.list.GetItemPosition(0, &pt);
    EXPECT_EQ(pt.x, 200);

    struct Case {
        POINT at;
        int item;
        UINT flags;
    } cases[] = {
        {POINT{(icon.left + icon.right) / 2, icon.top + 5}, 0, LVHT_ONITEMICON},
        {POINT{(label.left + label.right) / 2, label.top + 2}, 0, LVHT_ONITEMLABEL},
        {POINT{395, 275}, -1, LVHT_NOWHERE},
    };
    // The last case, (395, 275), is still inside the 400 by 280 window but clear of every item, so
    // it reports no item and LVHT_NOWHERE.
    for (const Case& c : cases) {
        UINT flags = 0;
        EXPECT_EQ(s.list.HitTest(c.at, &flags), c.item) << c.at.x << "," << c.at.y;
        EXPECT_EQ(flags, c.flags);
    }
    // Over each other: the later item is on top and is hit.
    s.list.SetItemPosition(2, POINT{210, 120});
    // Item 2 stands ten pixels to the right of item 0 at the same height, so a point two pixels
    // inside the right edge of item 0's icon lies on both icons.
    EXPECT_EQ(s.list.HitTest(POINT{icon.right - 2, icon.top + 5}), 2);

    // Scrolling moves the rectangles, not the positions.
    s.list.SetItemPosition(1, POINT{0, 600});
    ASSERT_TRUE(s.list.Scroll(SIZE{0, 100}));
    RECT after;
    s.list.GetItemRect(0, &after, LVIR_BOUNDS);
    // Position 120 less the 100 scrolled; the origin read next gives the same 100.
    EXPECT_EQ(after.top, 20);
    POINT origin{};
    s.list.SendMessage(LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
    EXPECT_EQ(origin.y, 100);
    EXPECT_TRUE(s.list.EnsureVisible(1, FALSE));
    s.list.GetItemRect(1, &after, LVIR_BOUNDS);
    // The view moves just far enough for the item's bottom to meet the lower edge of the window at
    // 280.
    EXPECT_EQ(after.bottom, 280);
    // In pixels here, and it ends where the last item does.
    SCROLLINFO bar{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(s.list.GetScrollInfo(SB_VERT, &bar));
    // nMax is the last pixel of the content, so its height is nMax + 1. With a content of 700, for
    // example, the item's bottom at 280 plus a position of 420 gives 700, and nMax is 699.
    EXPECT_EQ(bar.nMax + 1, after.bottom + bar.nPos);
    EXPECT_EQ(bar.nPos, bar.nMax - static_cast<int>(bar.nPage) + 1);

    // Arranging puts every item back on the grid, in index order.
    s.list.Scroll(SIZE{0, -10000});
    ASSERT_TRUE(s.list.Arrange(LVA_DEFAULT));
    POINT p0{}, p1{};
    s.list.GetItemPosition(0, &p0);
    s.list.GetItemPosition(1, &p1);
    // Items 0 and 1 stood at y 120 and 600; both are now in the first row, item 1 to the right of
    // item 0.
    EXPECT_EQ(p0.x, 0);
    EXPECT_EQ(p0.y, 0);
    EXPECT_EQ(p1.y, 0);
    EXPECT_GT(p1.x, 0);
}

TEST(ListCtrl, ReportRowsAndCellsHaveTheirRectangles) {
    Scene s(LVS_REPORT | LVS_SHOWSELALWAYS);
    s.Columns();
    s.Fill(40);
    s.list.SetItemText(3, 1, "4.5");
    s.list.SetItemText(3, 2, "Fade");
    EXPECT_EQ(s.list.GetItemText(3, 1), "4.5");
    // The columns are 0 to 2, so a text for column 3 is refused and no column is added for it.
    EXPECT_FALSE(s.list.SetItemText(3, 3, "no column"));
    EXPECT_EQ(s.list.GetColumnWidth(1), 80);

    const int header = s.list.HeaderHeight();
    RECT row0, row3, cell;
    s.list.GetItemRect(0, &row0, LVIR_BOUNDS);
    s.list.GetItemRect(3, &row3, LVIR_BOUNDS);
    const int h = row0.bottom - row0.top;
    EXPECT_EQ(row0.top, header);
    EXPECT_EQ(row3.top, header + 3 * h);
    // The three columns together, 120 + 80 + 100, not the 400 of the window.
    EXPECT_EQ(row0.right - row0.left, 300);
    ASSERT_TRUE(s.list.GetSubItemRect(3, 2, LVIR_BOUNDS, &cell));
    EXPECT_EQ(cell.left, 200);
    EXPECT_EQ(cell.right, 300);
    EXPECT_EQ(cell.top, row3.top);
    EXPECT_FALSE(s.list.GetSubItemRect(3, 3, LVIR_BOUNDS, &cell));

    struct Case {
        POINT at;
        int item, sub;
        UINT flags;
    } cases[] = {
        {POINT{210, row3.top + 1}, 3, 2, LVHT_ONITEMLABEL},
        {POINT{5, row3.top + 1}, 3, 0, LVHT_ONITEMICON},
        {POINT{130, row0.top}, 0, 1, LVHT_ONITEMLABEL},
        {POINT{10, header - 1}, -1, 0, LVHT_ABOVE},
        {POINT{350, row3.top + 1}, -1, 0, LVHT_NOWHERE},
    };
    // x 210 is in column 2, x 5 on the icon, x 130 in column 1, and x 350 lies right of the last
    // column, which ends at 300. The y of header - 1 is still on the titles, hence LVHT_ABOVE.
    for (const Case& c : cases) {
        // The hit test writes its answer into the record it is given, so each case starts with a
        // new one.
        LVHITTESTINFO info{c.at, 0, 0, 0};
        EXPECT_EQ(s.list.SubItemHitTest(&info), c.item) << c.at.x << "," << c.at.y;
        EXPECT_EQ(info.iSubItem, c.sub);
        EXPECT_EQ(info.flags, c.flags);
    }

    // A click on a title names its column.
    s.top.notes.clear();
    // x 150 falls in column 1, which runs from 120 to 200.
    QTest::mouseClick(s.list.GetWidget(), Qt::LeftButton, {}, QPoint(150, header / 2));
    const auto clicks = s.top.Of(LVN_COLUMNCLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].item, -1);
    EXPECT_EQ(clicks[0].sub, 1);
    EXPECT_EQ(s.list.GetSelectedCount(), 0u);

    // Rows scroll whole: a few pixels are a row, the top index follows.
    const int perPage = s.list.GetCountPerPage();
    // The division drops a row that is only partly visible at the bottom.
    EXPECT_EQ(perPage, (280 - header) / h);
    s.list.Scroll(SIZE{0, 3});
    EXPECT_EQ(s.list.GetTopIndex(), 1);
    // row0 is used again, now for item 1, which has moved up to sit right below the header.
    s.list.GetItemRect(1, &row0, LVIR_BOUNDS);
    EXPECT_EQ(row0.top, header);
    s.list.EnsureVisible(39, FALSE);
    // The last row ends up at the bottom of the page: with 15 rows to a page, for example, the top
    // index would be 25 and rows 25 to 39 would show.
    EXPECT_EQ(s.list.GetTopIndex(), 40 - perPage);
    // The bar counts rows; at the end its position is maximum - page + 1.
    SCROLLINFO bar{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(s.list.GetScrollInfo(SB_VERT, &bar));
    EXPECT_EQ(bar.nMin, 0);
    EXPECT_EQ(bar.nMax, 39);
    EXPECT_EQ(static_cast<int>(bar.nPage), perPage);
    EXPECT_EQ(bar.nPos, bar.nMax - static_cast<int>(bar.nPage) + 1);
    // Asking for far more than is left stops at the same top index.
    s.list.Scroll(SIZE{0, 100000});
    EXPECT_EQ(s.list.GetTopIndex(), 40 - perPage);
    // Row 39 is the last on this page, so a point just past perPage rows has no item under it.
    LVHITTESTINFO below{POINT{10, header + perPage * h + 1}, 0, 0, 0};
    EXPECT_EQ(s.list.HitTest(&below), -1);
    EXPECT_EQ(below.flags, LVHT_BELOW);
}

TEST(ListCtrl, CustomDrawStagesAndTheirColoursShowInThePixels) {
    Scene s(LVS_REPORT);
    s.Columns();
    s.Fill(3);
    s.list.SetItemText(0, 1, "1.0");
    s.top.answer = [](NMHDR* h) -> LRESULT {
        if (h->code != NM_CUSTOMDRAW)
            return 0;
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(h);
        switch (cd->nmcd.dwDrawStage) {
            case CDDS_PREPAINT:
                // Each stage has to be asked for: the first flag brings the item stages, the
                // second the closing stage at the end of the paint.
                return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
            case CDDS_ITEMPREPAINT:
                // Item 2 is drawn by nobody: its row stays the background.
                return cd->nmcd.dwItemSpec == 2 ? CDRF_SKIPDEFAULT
                                                : CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT;
            case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
                // The colour is written into the list's own record and should hold for this cell
                // alone; the cell in column 2 is checked for the plain window colour afterwards.
                if (cd->iSubItem == 1)
                    cd->clrTextBk = RGB(255, 0, 0);
                return CDRF_DODEFAULT;
            default:
                return CDRF_DODEFAULT;
        }
    };
    s.top.notes.clear();
    const QImage shot = s.Shot();
    // The last paint's stages, in order.
    std::vector<std::string> stages;
    for (const Note& n : s.top.Of(NM_CUSTOMDRAW)) {
        // More than one paint may be in the log. Each begins with CDDS_PREPAINT, so starting over
        // there leaves the last one.
        if (n.stage == CDDS_PREPAINT)
            stages.clear();
        stages.push_back(std::to_string(n.stage) + ":" + std::to_string(n.item) + "." +
                         std::to_string(n.sub));
    }
    // Each entry is stage:item.sub. 65537 is CDDS_ITEMPREPAINT, 196609 the same with CDDS_SUBITEM
    // added (65537 + 131072), and 65538 is CDDS_ITEMPOSTPAINT. Item 2 has a single entry because
    // its answer was CDRF_SKIPDEFAULT.
    const std::vector<std::string> expected = {
        "1:0.0",                                                             //
        "65537:0.0", "196609:0.0", "196609:0.1", "196609:0.2", "65538:0.0",  //
        "65537:1.0", "196609:1.0", "196609:1.1", "196609:1.2", "65538:1.0",  //
        "65537:2.0",                                                         //
        "2:0.0"};
    EXPECT_EQ(stages, expected);

    RECT red, plain, skipped;
    s.list.GetSubItemRect(1, 1, LVIR_BOUNDS, &red);
    s.list.GetSubItemRect(1, 2, LVIR_BOUNDS, &plain);
    s.list.GetSubItemRect(2, 1, LVIR_BOUNDS, &skipped);
    // The centre of column 1 is x 160, so this reads x 130, ten pixels inside its left edge and
    // away from where right-aligned text would stand.
    EXPECT_EQ(shot.pixelColor(Mid(red).x() - 30, Mid(red).y()), QColor(255, 0, 0));
    const QColor window =
        QColor::fromRgb(GetRValue(GetSysColor(COLOR_WINDOW)), GetGValue(GetSysColor(COLOR_WINDOW)),
                        GetBValue(GetSysColor(COLOR_WINDOW)));
    EXPECT_EQ(shot.pixelColor(Mid(plain).x() + 40, Mid(plain).y()), window);
    EXPECT_EQ(shot.pixelColor(Mid(skipped).x(), Mid(skipped).y()), window);
    RECT icon2;
    s.list.GetItemRect(2, &icon2, LVIR_ICON);
    EXPECT_EQ(shot.pixelColor(Mid(icon2).x(), Mid(icon2).y()), window);  // no icon drawn either
    RECT icon1;
    s.list.GetItemRect(1, &icon1, LVIR_ICON);
    // Item 1 does show its icon, so the missing one on item 2 comes from the skip and not from
    // images that fail to draw.
    EXPECT_EQ(shot.pixelColor(Mid(icon1).x(), Mid(icon1).y()), QColor(0, 0, 255));
}

TEST(ListCtrl, LabelEditsEndWithTheirTextOrNoneWhenCancelled) {
    Scene s(LVS_ICON | LVS_EDITLABELS);
    s.Fill(2);
    // Typed keys go to QApplication::focusWidget(), so the window has to be up and active before
    // the label editor can receive them.
    s.top.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.top.GetWidget()));

    // A non-zero answer to the beginning refuses the edit.
    s.top.answer = [](NMHDR* h) -> LRESULT { return h->code == LVN_BEGINLABELEDIT; };
    EXPECT_EQ(s.list.EditLabel(0), nullptr);
    ASSERT_EQ(s.top.Of(LVN_BEGINLABELEDIT).size(), 1u);
    EXPECT_EQ(s.top.Of(LVN_BEGINLABELEDIT)[0].text, "item 0");

    // end is the key that closes the editor, accept the parent's answer to LVN_ENDLABELEDIT, and
    // after the label expected then. The Escape case accepts as well, yet the label stays because
    // no text is sent.
    struct Case {
        Qt::Key end;
        LRESULT accept;
        bool hasText;
        const char* after;
    } cases[] = {
        {Qt::Key_Return, TRUE, true, "renamed"},
        {Qt::Key_Return, FALSE, true, "item 1"},  // the parent refuses the text
        {Qt::Key_Escape, TRUE, false, "item 1"},
    };
    for (const Case& c : cases) {
        // The first case really renames the item, so the label is put back before each round, and
        // the log is cleared after that.
        s.list.SetItemText(1, 0, "item 1");
        s.top.notes.clear();
        // Everything but the end is answered with 0, which lets the edit begin.
        s.top.answer = [&](NMHDR* h) -> LRESULT {
            return h->code == LVN_ENDLABELEDIT ? c.accept : 0;
        };
        CEdit* edit = s.list.EditLabel(1);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(s.list.GetEditControl(), edit);
        EXPECT_EQ(edit->GetDlgCtrlID(), 1u);
        // Nothing is deleted first, so for "renamed" alone to come out, the typing has to replace
        // the old label and not add to it.
        QTest::keyClicks(QApplication::focusWidget(), "renamed");
        // This key ends the edit, so the edit pointer is not used again; the check afterwards goes
        // through GetEditControl().
        QTest::keyClick(QApplication::focusWidget(), c.end);
        const auto ends = s.top.Of(LVN_ENDLABELEDIT);
        ASSERT_EQ(ends.size(), 1u) << c.after;
        EXPECT_EQ(ends[0].item, 1);
        EXPECT_EQ(ends[0].hasText, c.hasText);
        if (c.hasText) {
            EXPECT_EQ(ends[0].text, "renamed");
        }
        EXPECT_EQ(s.list.GetItemText(1, 0), c.after);
        EXPECT_EQ(s.list.GetEditControl(), nullptr);
    }
}

TEST(ListCtrl, MouseSelectsDragsAndKeysMoveTheFocus) {
    Scene s(LVS_REPORT);
    s.Columns();
    s.Fill(6);
    s.top.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.top.GetWidget()));
    QWidget* w = s.list.GetWidget();
    RECT r1, r4;
    s.list.GetItemRect(1, &r1, LVIR_BOUNDS);
    s.list.GetItemRect(4, &r4, LVIR_BOUNDS);
    const QPoint p1(30, Mid(r1).y()), p4(30, Mid(r4).y());

    s.top.notes.clear();
    QTest::mouseClick(w, Qt::LeftButton, {}, p1);
    EXPECT_EQ(s.list.GetItemState(1, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
    ASSERT_EQ(s.top.Of(NM_CLICK).size(), 1u);
    EXPECT_EQ(s.top.Of(NM_CLICK)[0].item, 1);
    QTest::mouseClick(w, Qt::LeftButton, Qt::ShiftModifier, p4);
    // The range runs from item 1, clicked before, to item 4, both included.
    EXPECT_EQ(s.list.GetSelectedCount(), 4u);
    // Ctrl+click takes item 1 out of the selection, which leaves items 2, 3 and 4.
    QTest::mouseClick(w, Qt::LeftButton, Qt::ControlModifier, p1);
    EXPECT_EQ(s.list.GetSelectedCount(), 3u);
    EXPECT_EQ(s.list.GetItemState(1, LVIS_SELECTED), 0u);

    // Keys: down moves focus and selection, shift stretches it.
    QTest::keyClick(w, Qt::Key_Down);
    EXPECT_EQ(s.list.GetNextItem(-1, LVNI_FOCUSED), 2);
    EXPECT_EQ(s.list.GetSelectedCount(), 1u);
    QTest::keyClick(w, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(s.list.GetSelectedCount(), 2u);
    QTest::keyClick(w, Qt::Key_End);
    // The search returns the first selected item, so getting 5 also shows that End dropped the
    // earlier selection.
    EXPECT_EQ(s.list.GetNextItem(-1, LVNI_SELECTED), 5);

    // Pressing on an item and moving past a few pixels starts a drag, once,
    // at the point pressed.
    s.top.notes.clear();
    QTest::mousePress(w, Qt::LeftButton, {}, p4);
    // Two pixels across and one down are still taken for an unsteady hand, so no drag begins.
    QTest::mouseMove(w, p4 + QPoint(2, 1));
    EXPECT_TRUE(s.top.Of(LVN_BEGINDRAG).empty());
    QTest::mouseMove(w, p4 + QPoint(20, 30));
    // A further move during the drag must not report a second beginning.
    QTest::mouseMove(w, p4 + QPoint(30, 40));
    QTest::mouseRelease(w, Qt::LeftButton, {}, p4 + QPoint(30, 40));
    const auto drags = s.top.Of(LVN_BEGINDRAG);
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].item, 4);
    EXPECT_EQ(drags[0].pt.x, p4.x());
    EXPECT_EQ(drags[0].pt.y, p4.y());
    // A press that turned into a drag is not reported as a click when the button is released.
    EXPECT_TRUE(s.top.Of(NM_CLICK).empty());
}

TEST(ListCtrl, SortingOrdersByTheDataAndTheDragImageIsTheItemAsDrawn) {
    Scene s(LVS_ICON);
    s.Fill(4);
    const LPARAM keys[] = {30, 10, 40, 20};
    for (int i = 0; i < 4; ++i) {
        s.list.SetItemData(i, keys[i]);
        s.list.SetItemPosition(i, POINT{i * 90, 0});
    }
    // The sort's own value reaches the comparison: 1 ascending, -1 descending.
    auto compare = [](LPARAM a, LPARAM b, LPARAM order) {
        // For data 30 and 10, order 1 gives 20, so 30 sorts behind 10; order -1 gives -20 and
        // turns them round.
        return static_cast<int>((a - b) * order);
    };
    // The data 30, 10, 40, 20 belong to items 0 to 3, so ascending data are 10, 20, 30, 40, that
    // is items 1, 3, 0, 2.
    struct Case {
        LPARAM order;
        std::vector<std::string> texts;
    } cases[] = {{1, {"item 1", "item 3", "item 0", "item 2"}},
                 {-1, {"item 2", "item 0", "item 3", "item 1"}}};
    for (const Case& c : cases) {
        // An order of -1 goes through the unsigned type and is -1 again when the comparison
        // receives it as LPARAM.
        ASSERT_TRUE(s.list.SortItems(compare, static_cast<DWORD_PTR>(c.order)));
        std::vector<std::string> texts;
        for (int i = 0; i < 4; ++i)
            texts.push_back(s.list.GetItemText(i, 0));
        EXPECT_EQ(texts, c.texts);
    }
    // Without auto-arrange, each item took its position along.
    POINT pt{};
    s.list.GetItemPosition(0, &pt);
    // The last sort was descending, so index 0 now holds "item 2", which was placed at 2 * 90 =
    // 180.
    EXPECT_EQ(pt.x, 2 * 90);

    POINT corner{};
    // The new image list belongs to the caller and is destroyed below, once its picture has been
    // read.
    HIMAGELIST drag = s.list.CreateDragImage(3, &corner);
    ASSERT_NE(drag, nullptr);
    RECT bounds, icon;
    s.list.GetItemRect(3, &bounds, LVIR_BOUNDS);
    s.list.GetItemRect(3, &icon, LVIR_ICON);
    EXPECT_EQ(corner.x, bounds.left);
    int w = 0, h = 0;
    ImageList_GetIconSize(drag, &w, &h);
    EXPECT_EQ(w, bounds.right - bounds.left);
    EXPECT_EQ(h, bounds.bottom - bounds.top);
    const QImage image = ImageList_GetImage(drag, 0);
    // The picture starts at the corner of the item's bounds, so that corner is subtracted to turn
    // list coordinates into image coordinates.
    EXPECT_EQ(image.pixelColor(Mid(icon).x() - bounds.left, Mid(icon).y() - bounds.top),
              QColor(0, 0, 255));
    ImageList_Destroy(drag);
    EXPECT_EQ(s.list.CreateDragImage(9, &corner), nullptr);
}

TEST(ListCtrl, IconKeysGoToTheNearestItemThatWay) {
    Scene s(LVS_ICON);
    s.Fill(4);
    // 0 . 1
    // 2 . . 3   placed freely
    s.list.SetItemPosition(0, POINT{0, 0});
    s.list.SetItemPosition(1, POINT{160, 0});
    s.list.SetItemPosition(2, POINT{0, 120});
    s.list.SetItemPosition(3, POINT{250, 120});
    s.list.SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    s.top.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.top.GetWidget()));
    s.list.SetFocus();
    struct Step {
        Qt::Key key;
        int focus;
    } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 3}, {Qt::Key_Left, 2},
                 {Qt::Key_Up, 0},    {Qt::Key_Left, 0}, {Qt::Key_End, 3}};
    // Each step starts from the focus the last one left. Down from item 1 at x 160 prefers item 3,
    // 90 pixels aside, to item 2, 160 aside. Left from item 0 finds nothing that way and stays,
    // and End takes the last index.
    for (const Step& step : steps) {
        QTest::keyClick(s.list.GetWidget(), step.key);
        EXPECT_EQ(s.list.GetNextItem(-1, LVNI_FOCUSED), step.focus) << step.key;
    }
}

TEST(ListCtrl, ADoubleClickOnAnItemOrEnterOnTheFocusedOneActivatesIt) {
    Scene s(LVS_REPORT | LVS_SHOWSELALWAYS);
    s.Columns();
    s.Fill(3);
    RECT r{};
    s.list.GetItemRect(1, &r, LVIR_BOUNDS);
    s.top.notes.clear();
    QTest::mouseDClick(s.list.GetWidget(), Qt::LeftButton, {}, Mid(r));
    auto activated = s.top.Of(LVN_ITEMACTIVATE);
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0].item, 1);
    // Below the last row: a double click, but nothing to activate.
    s.top.notes.clear();
    QTest::mouseDClick(s.list.GetWidget(), Qt::LeftButton, {}, QPoint(40, 260));
    EXPECT_EQ(s.top.Of(NM_DBLCLK).size(), 1u);
    EXPECT_TRUE(s.top.Of(LVN_ITEMACTIVATE).empty());

    // The focus bit alone is set, so Enter is shown to go by the focus and not by the selection.
    s.list.SetItemState(2, LVIS_FOCUSED, LVIS_FOCUSED);
    s.top.notes.clear();
    QTest::keyClick(s.list.GetWidget(), Qt::Key_Return);
    activated = s.top.Of(LVN_ITEMACTIVATE);
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0].item, 2);
}

TEST(ListCtrl, InfoTipsAskTheParentForTheTextOfTheItemUnderThePointer) {
    Scene s(LVS_REPORT);
    s.Columns();
    s.Fill(3);
    s.top.answer = [](NMHDR* hdr) -> LRESULT {
        if (hdr->code == LVN_GETINFOTIP) {
            auto* tip = reinterpret_cast<NMLVGETINFOTIP*>(hdr);
            // cchTextMax is the size of the list's buffer, and snprintf cuts the text to it,
            // terminator included.
            std::snprintf(tip->pszText, size_t(tip->cchTextMax), "tip of %d", tip->iItem);
        }
        return 0;
    };
    RECT r{};
    s.list.GetItemRect(2, &r, LVIR_BOUNDS);
    QTest::mouseMove(s.list.GetWidget(), Mid(r));
    EXPECT_TRUE(s.top.Of(LVN_GETINFOTIP).empty()) << "not without the style";
    EXPECT_TRUE(s.list.GetWidget()->toolTip().isEmpty());

    s.list.SetExtendedStyle(LVS_EX_INFOTIP);
    // A pixel further on, still on item 2, so that the pointer really moves after the style has
    // been set.
    QTest::mouseMove(s.list.GetWidget(), Mid(r) + QPoint(1, 0));
    const auto asked = s.top.Of(LVN_GETINFOTIP);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].item, 2);
    EXPECT_EQ(asked[0].text, "item 2") << "the item's own text comes first";
    // The note above holds the text from before the answer, the tooltip the text the hook put in
    // its place.
    EXPECT_EQ(s.list.GetWidget()->toolTip(), "tip of 2");
    // Off the items: no tip.
    QTest::mouseMove(s.list.GetWidget(), QPoint(40, 260));
    EXPECT_TRUE(s.list.GetWidget()->toolTip().isEmpty());
}

TEST(ListCtrl, ItemsActivateOnEnterADoubleClickOrOneClickWhenAsked) {
    for (const bool oneClick : {false, true}) {
        SCOPED_TRACE(oneClick ? "one click" : "double click");
        Scene s(LVS_ICON);
        s.Fill(3);
        if (oneClick)
            s.list.SetExtendedStyle(LVS_EX_ONECLICKACTIVATE);
        QWidget* w = s.list.GetWidget();
        RECT r;
        s.list.GetItemRect(2, &r, LVIR_ICON);
        s.top.notes.clear();
        QTest::mouseClick(w, Qt::LeftButton, {}, Mid(r));
        EXPECT_EQ(s.top.Of(LVN_ITEMACTIVATE).size(), oneClick ? 1u : 0u);
        // The single click activated nothing in this mode, so either way exactly one activation
        // has been logged when the checks below begin.
        if (!oneClick)
            QTest::mouseDClick(w, Qt::LeftButton, {}, Mid(r));
        const auto activated = s.top.Of(LVN_ITEMACTIVATE);
        ASSERT_EQ(activated.size(), 1u);
        EXPECT_EQ(activated.back().item, 2);
        // Nowhere on an item: nothing.
        QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(390, 270));
        EXPECT_EQ(s.top.Of(LVN_ITEMACTIVATE).size(), activated.size());
        QTest::keyClick(w, Qt::Key_Return);
        // One more activation means that the double click on empty ground left an item focused for
        // Enter to act on.
        EXPECT_EQ(s.top.Of(LVN_ITEMACTIVATE).size(), activated.size() + 1);
    }
}

TEST(ListCtrl, ARowOfPicturesWithoutLabelsNeedsNoScrollBar) {
    Scene s(LVS_ICON | LVS_AUTOARRANGE | WS_BORDER);
    // Cells are 60 wide and 56 high: four of them take 240 of the width, and one row just fits the
    // 58 pixel window less its two border lines.
    s.list.SendMessage(LVM_SETICONSPACING, 0, MAKELPARAM(60, 56));
    // Filled while it has no size, then given its one row's height: the
    // bars shown meanwhile go again.
    s.list.MoveWindow(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i)
        s.list.InsertItem(i, "", 0);
    s.list.MoveWindow(0, 0, 400, 58);
    RECT bounds;
    s.list.GetItemRect(0, &bounds, LVIR_BOUNDS);
    // Two pixels of margin above and below the 48 pixel picture; with all labels empty, no room is
    // kept for a text.
    EXPECT_EQ(bounds.bottom, 2 + 48 + 2);
    EXPECT_FALSE(s.list.GetStyle() & WS_VSCROLL);
    EXPECT_FALSE(s.list.GetStyle() & WS_HSCROLL);
    // A label brings its room back.
    s.list.SetItemText(0, 0, "named");
    s.list.GetItemRect(0, &bounds, LVIR_BOUNDS);
    EXPECT_GT(bounds.bottom, 52);
    // A selected picture is framed in the highlight colour with the flag.
    s.list.SetItemText(0, 0, "");
    s.list.SetExtendedStyle(LVS_EX_BORDERSELECT);
    s.list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    RECT icon;
    s.list.GetItemRect(1, &icon, LVIR_ICON);
    const QImage shot = s.Shot();
    const COLORREF h = GetSysColor(COLOR_HIGHLIGHT);
    const QColor highlight(GetRValue(h), GetGValue(h), GetBValue(h));
    // The items share one row, so this height serves for item 2 as well as for item 1.
    const int y = (icon.top + icon.bottom) / 2;
    EXPECT_EQ(shot.pixelColor(icon.left - 1, y), highlight);
    EXPECT_EQ(shot.pixelColor(icon.left - 2, y), highlight);
    RECT other;
    s.list.GetItemRect(2, &other, LVIR_ICON);
    // Item 2 is not selected, so the same place beside its picture must not have the frame's
    // colour.
    EXPECT_NE(shot.pixelColor(other.left - 1, y), highlight);
}
