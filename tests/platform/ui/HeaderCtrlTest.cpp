/*
 * Checks that a header control keeps its columns' indexes apart from the order in which they are
 * shown. The fixture makes columns of 50, 0 and 100 pixels; the test reorders them and reads back
 * rectangles, hit tests and the order array. Its steps build on one another, so a changed step
 * alters what the later ones should expect.
 */
#include "platform/ui/HeaderCtrl.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

class HeaderWindow : public ::testing::Test {
protected:
    CWnd parent;
    CHeaderCtrl header;
    void SetUp() override {
        ASSERT_TRUE(parent.Create("", 0, RECT{0, 0, 400, 100}, nullptr, 0));
        ASSERT_TRUE(
            header.Create(WS_CHILD | WS_VISIBLE | HDS_BUTTONS, RECT{0, 0, 400, 24}, &parent, 3));
        for (int w : {50, 0, 100}) {
            HDITEM item{};
            item.mask = HDI_WIDTH;
            item.cxy = w;
            header.InsertItem(header.GetItemCount(), &item);
        }
    }
};

TEST_F(HeaderWindow, GeometryFollowsTheDisplayOrder) {
    // Read from the left: column 2 covers 0 to 100, column 0 covers 100 to 150, and the empty
    // column 1 sits at 150.
    const int order[] = {2, 0, 1};
    ASSERT_TRUE(header.SetOrderArray(3, order));
    RECT r;
    ASSERT_TRUE(header.GetItemRect(0, &r));
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 150);
    EXPECT_EQ(r.bottom, 24);
    EXPECT_EQ(header.OrderToIndex(0), 2);
    struct Case {
        int x, y;
        UINT flags;
        int item;
    };
    // Column 1 is empty: its divider at 150 lies over column 0's and wins.
    for (const Case& c : {Case{20, 10, HHT_ONHEADER, 2}, Case{98, 10, HHT_ONDIVIDER, 2},
                          Case{125, 10, HHT_ONHEADER, 0}, Case{149, 10, HHT_ONDIVIDER, 1},
                          Case{300, 10, HHT_NOWHERE, -1}, Case{20, 30, HHT_BELOW, -1}}) {
        HDHITTESTINFO hit{{c.x, c.y}, 0, -2};
        EXPECT_EQ(header.HitTest(&hit), c.item) << c.x;
        EXPECT_EQ(hit.flags, c.flags) << c.x;
    }
    // Only a permutation of the items is an order.
    const int twice[] = {0, 0, 1};
    // Refused for naming column 0 twice, and the next call for its count of 2; the earlier order
    // must survive both.
    EXPECT_FALSE(header.SetOrderArray(3, twice));
    EXPECT_FALSE(header.SetOrderArray(2, order));
    std::vector<int> now(3);
    ASSERT_TRUE(header.GetOrderArray(now.data(), 3));
    EXPECT_EQ(now, (std::vector<int>{2, 0, 1}));
    // An insertion shifts the indexes in the order; a deletion closes them.
    HDITEM item{};
    item.mask = HDI_WIDTH | HDI_ORDER;
    item.cxy = 10;
    item.iOrder = 0;
    // Indexes from 1 up shift, turning 2, 0, 1 into 3, 0, 2, and the new column 1 goes in front.
    ASSERT_EQ(header.InsertItem(1, &item), 1);
    now.resize(4);
    ASSERT_TRUE(header.GetOrderArray(now.data(), 4));
    EXPECT_EQ(now, (std::vector<int>{1, 3, 0, 2}));
    // Taking 0 out of 1, 3, 0, 2 leaves 1, 3, 2, and each higher index drops by one.
    ASSERT_TRUE(header.DeleteItem(0));
    now.resize(3);
    ASSERT_TRUE(header.GetOrderArray(now.data(), 3));
    EXPECT_EQ(now, (std::vector<int>{0, 2, 1}));
}

}  // namespace
