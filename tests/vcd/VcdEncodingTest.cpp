// Number encodings, text routines and the tree of the image writer.
#include <gtest/gtest.h>

#include "vcd/VcdTree.h"
#include "vcd/VcdUtil.h"

namespace {

TEST(VcdEncoding, BcdAndMinuteSecondFrame) {
    EXPECT_EQ(VcdBcd(59), 0x59);
    EXPECT_EQ(VcdBcd(0), 0x00);
    EXPECT_EQ(VcdBcd(99), 0x99);
    EXPECT_EQ(VcdBcd(256 + 7), 0x07);  // low 8 bits only
    // The rows sit on the carries: 75 sectors make a second and 60 seconds a minute. The last,
    // 449999 = 99 x 4500 + 59 x 75 + 74, is the largest count whose minutes fit two BCD digits.
    struct {
        uint32_t sectors;
        uint8_t m, s, f;
    } const cases[] = {
        {0, 0x00, 0x00, 0x00},      {74, 0x00, 0x00, 0x74},     {75, 0x00, 0x01, 0x00},
        {150, 0x00, 0x02, 0x00},    {4499, 0x00, 0x59, 0x74},   {4500, 0x01, 0x00, 0x00},
        {449850, 0x99, 0x58, 0x00}, {449999, 0x99, 0x59, 0x74},
    };
    for (const auto& c : cases) {
        uint8_t msf[3];
        VcdMsf(c.sectors, msf);
        EXPECT_EQ(msf[0], c.m) << c.sectors;
        EXPECT_EQ(msf[1], c.s) << c.sectors;
        EXPECT_EQ(msf[2], c.f) << c.sectors;
    }
}

// Each number is stored twice, low byte first and then high byte first, so a field is twice as
// wide as its value.
TEST(VcdEncoding, BothEndianNumbers) {
    uint8_t b16[4], b32[8];
    VcdBoth16(b16, 0x1234);
    EXPECT_EQ(std::vector<uint8_t>(b16, b16 + 4), (std::vector<uint8_t>{0x34, 0x12, 0x12, 0x34}));
    VcdBoth32(b32, 0x00012C05);
    EXPECT_EQ(std::vector<uint8_t>(b32, b32 + 8),
              (std::vector<uint8_t>{0x05, 0x2C, 0x01, 0x00, 0x00, 0x01, 0x2C, 0x05}));
}

// Exact halves go to the even neighbour: 2.5 drops to 2 while 3.5 rises to 4. Just off the tie, as
// with 2.4999 and 2.5001, the nearest integer wins.
TEST(VcdEncoding, RoundsHalvesToEven) {
    const struct {
        double in;
        long out;
    } cases[] = {{2.5, 2}, {3.5, 4}, {37.5, 38}, {52.5, 52}, {2.4999, 2}, {2.5001, 3}, {0.5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(VcdRound(c.in), c.out) << c.in;
}

TEST(VcdText, SplitJoinAndFields) {
    const std::vector<std::string> parts = VcdSplit("MPEGAV/AVSEQ01.DAT", '/');
    ASSERT_EQ(parts, (std::vector<std::string>{"MPEGAV", "AVSEQ01.DAT"}));
    EXPECT_EQ(VcdJoin(parts, "/"), "MPEGAV/AVSEQ01.DAT");
    // Empty parts vanish, between doubled slashes and after a trailing one, so joining this result
    // would give A/B and not the input.
    EXPECT_EQ(VcdSplit("A//B/", '/'), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(VcdSplit("", '/').empty());
    EXPECT_EQ(VcdUpper("Pictures/holiday_1"), "PICTURES/HOLIDAY_1");
    EXPECT_EQ(VcdVersionedName("INFO.VCD", 1), "INFO.VCD;1");

    // The field is filled with spaces or cut to its width and has no room for a terminator, hence
    // the explicit length when it is read back.
    uint8_t field[6];
    VcdCopyField(field, "AB", 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 6), "AB    ");
    VcdCopyField(field, "ABCDEFGH", 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 6), "ABCDEF");

    for (char c : std::string("AZ09_"))
        EXPECT_TRUE(VcdIsDChar(c)) << c;
    for (char c : std::string("a-. /"))
        EXPECT_FALSE(VcdIsDChar(c)) << c;
    for (char c : std::string(" !\"%&?AZ_"))
        EXPECT_TRUE(VcdIsAChar(c)) << c;
    for (char c : std::string("#$@a[~"))
        EXPECT_FALSE(VcdIsAChar(c)) << c;
}

TEST(VcdTree, VisitsDepthAndBreadthFirstInSortedOrder) {
    VcdTreeNode<std::string> root("/");
    // Children go in out of order, so the expected walks depend on the sorts. A has a single child
    // and needs none. Since b is used after root is sorted, nodes must keep their addresses.
    auto* b = root.AddChild("B");
    auto* a = root.AddChild("A");
    b->AddChild("B2");
    b->AddChild("B1");
    a->AddChild("A1");
    auto less = [](const std::string& x, const std::string& y) { return x < y; };
    root.SortChildren(less);
    b->SortChildren(less);
    std::string depth, breadth;
    root.VisitDepthFirst([&](VcdTreeNode<std::string>& n) {
        depth += n.Data() + " ";
        return true;
    });
    root.VisitBreadthFirst([&](VcdTreeNode<std::string>& n) {
        breadth += n.Data() + " ";
        return true;
    });
    EXPECT_EQ(depth, "/ A A1 B B1 B2 ");
    EXPECT_EQ(breadth, "/ A B A1 B1 B2 ");
    EXPECT_EQ(b->Child(0)->Root(), &root);
    EXPECT_EQ(b->Child(0)->Parent(), b);
    EXPECT_TRUE(root.IsRoot());
}

}  // namespace
