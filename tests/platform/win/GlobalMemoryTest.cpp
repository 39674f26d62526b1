#include "platform/win/GlobalMemory.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

TEST(GlobalMemory, BlocksKeepTheirBytesAcrossResizesAndFreedHandlesStayDead) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);  // no GMEM_ZEROINIT asked
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(GlobalSize(block), 4u);
    auto* bytes = static_cast<char*>(GlobalLock(block));
    EXPECT_EQ(std::string(bytes, 4), std::string(4, '\0'));
    std::memcpy(bytes, "abcd", 4);
    EXPECT_FALSE(GlobalUnlock(block));

    // Growing keeps the bytes and zero-fills the rest; a locked block stays
    // as it is, and locks count.
    ASSERT_EQ(GlobalReAlloc(block, 8, GMEM_MOVEABLE), block);
    bytes = static_cast<char*>(GlobalLock(block));
    EXPECT_EQ(std::string(bytes, 8), std::string("abcd\0\0\0\0", 8));
    GlobalLock(block);
    EXPECT_EQ(GlobalReAlloc(block, 2, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(block), 8u);
    EXPECT_TRUE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GlobalReAlloc(block, 2, GMEM_MOVEABLE), block);
    EXPECT_EQ(GlobalSize(block), 2u);

    // Freed: the handle reaches nothing, and no later block gets it.
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalFree(block), block);
    HGLOBAL next = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_NE(next, block);
    GlobalFree(next);
}
