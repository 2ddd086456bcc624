// Resource rows and blob bytes of the synthetic cart, at the cart offsets the
// boot copies to the game's addresses.
#include "tools/mkcart/cart_res.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<u8> At(const Cart& c, u32 offset, u32 n) {
    return std::vector<u8>(c.bytes.begin() + offset, c.bytes.begin() + offset + n);
}

TEST(CartResources, RowsAndCountLieWhereTheBootCopiesThemFrom) {
    Cart c;
    Cart_Init(&c);
    // The data segment starts at cart 0x7B9D0 for RAM 0x8007ADD0: the table
    // (0x80097D90) is at cart 0x98990, its row count (0x800B0330) at 0xB0F30.
    EXPECT_EQ(Cart_DataOffset(0x80097D90u), 0x98990u);
    EXPECT_EQ(Cart_DataOffset(0x800B0330u), 0xB0F30u);
    EXPECT_EQ(Cart_DataOffset(0x800BC8A0u), 0u);  // past the data segment
    const CartResource rows[2] = {{7, 0x10, 0x18, 0x80001000u, 0x80001008u},
                                  {-2, 0x800BB000u, 0x800BB010u, 0x80001010u, 0x80001018u}};
    ASSERT_EQ(Cart_PutResources(&c, rows, 2), 0);
    EXPECT_EQ(At(c, 0x98990, 32), (std::vector<u8>{0, 0, 0, 7,    0, 0, 0, 0x10, 0, 0, 0, 0x18,
                                                   0x80, 0, 0x10, 0, 0x80, 0, 0x10, 8, 0, 0, 0, 0,
                                                   0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(At(c, 0x989B0, 4), (std::vector<u8>{0xFF, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(At(c, 0x989B4, 4), (std::vector<u8>{0x80, 0x0B, 0xB0, 0x00}));
    EXPECT_EQ(At(c, 0xB0F30, 4), (std::vector<u8>{0, 0, 0, 2}));
}

TEST(CartResources, RefusesRowsPastTheTableAndBytesPastTheBlob) {
    Cart c;
    Cart_Init(&c);
    // 0x800B0330 - 0x80097D90 = 0x185A0 bytes: 3117 rows fit, 3118 do not.
    std::vector<CartResource> rows(3118, CartResource{1, 0, 0, 0, 0});
    EXPECT_EQ(Cart_PutResources(&c, rows.data(), 3118), -1);
    EXPECT_EQ(At(c, 0xB0F30, 4), (std::vector<u8>{0, 0, 0, 0}));
    EXPECT_EQ(Cart_PutResources(&c, rows.data(), 3117), 0);
    EXPECT_EQ(At(c, 0xB0F30, 4), (std::vector<u8>{0, 0, 0x0C, 0x2D}));

    const u8 word[4] = {1, 2, 3, 4};
    EXPECT_EQ(Cart_PutResourceBytes(&c, 0, word, 4), 0);  // blob start: cart 0xC2680
    EXPECT_EQ(At(c, 0xC2680, 4), (std::vector<u8>{1, 2, 3, 4}));
    EXPECT_EQ(Cart_PutResourceBytes(&c, 0x839F2C, word, 4), 0);  // its last word, ending at 0x8FC5B0
    EXPECT_EQ(At(c, 0x8FC5AC, 4), (std::vector<u8>{1, 2, 3, 4}));
    EXPECT_EQ(Cart_PutResourceBytes(&c, 0x839F2D, word, 4), -1);
    EXPECT_EQ(Cart_PutResourceBytes(&c, 0xFFFFFFFFu, word, 4), -1);
    EXPECT_EQ(At(c, 0x8FC5B0, 1), (std::vector<u8>{0}));
}

}  // namespace
