// Synthetic model resources: the block as the cart stores it (header first,
// pointers and addresses as blob offsets) and the rows that load it.
#include "tools/mkcart/cart_model.h"

#include <gtest/gtest.h>

#include "game_addr.h"
#include "src/res.h"

namespace {
// Reads a big-endian word at an offset counted from the start of the resource blob, not of the
// image. Each byte is widened to u32 before its shift, so a top byte of 0x80 or more never lands
// in a signed int's sign bit.
u32 Be32(const Cart& c, u32 blobOffset) {
    const u8* p = &c.bytes[kResBlobRom + blobOffset];
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
}

// The parts follow one another from 0x2000: a 0x28-byte header, 20 vertex bytes padded to 0x18,
// eight list words (0x20), one 8-byte pair, then 12 slots of 8 bytes each (0x60), which gives the
// end 0x20C8.
TEST(CartModel, BlockHeaderListAndRowsInBlobOrder) {
    Cart c;
    Cart_Init(&c);
    CartModel m;
    m.id = 40;
    m.blobOffset = 0x2000;
    m.vertices = std::vector<u8>(20, 0xAA);  // padded to 24
    m.list = {0x01001002, 16, 0xFD100000, 7, 0xFD100000, 99, 0xDF000000, 0};
    m.pairs = {{7, 7}};
    m.slots = std::vector<u8>(12, 3);
    m.capturePrim = 1;
    m.textures = {{7, 0x1000, {1, 2, 3, 4}}};
    std::vector<CartResource> rows;
    CartModelLayout l{};
    ASSERT_EQ(Cart_PutModel(&c, m, &rows, &l), 0);
    EXPECT_EQ(l.header, 0x2000u);
    EXPECT_EQ(l.vertices, 0x2028u);
    EXPECT_EQ(l.list, 0x2040u);
    EXPECT_EQ(l.pairs, 0x2060u);
    EXPECT_EQ(l.slots, 0x2068u);
    EXPECT_EQ(l.end, 0x20C8u);
    EXPECT_EQ(Be32(c, 0x2020), l.list);
    EXPECT_EQ(Be32(c, 0x2024), l.vertices);
    EXPECT_EQ(Be32(c, 0x2018), l.pairs);
    EXPECT_EQ(Be32(c, 0x201C), l.slots);
    EXPECT_EQ(c.bytes[kResBlobRom + 0x200C], 1);
    EXPECT_EQ(c.bytes[kResBlobRom + 0x2016], 1);
    // G_VTX names the vertex block's blob offset plus its own; a texture
    // command names the texture's blob offset, an unknown id stays.
    EXPECT_EQ(Be32(c, l.list + 4), l.vertices + 16);
    EXPECT_EQ(Be32(c, l.list + 12), 0x1000u);
    EXPECT_EQ(Be32(c, l.list + 20), 99u);
    // The pair keeps texture id 7 as it was given, although the same id in the list has become
    // offset 0x1000.
    EXPECT_EQ(Be32(c, l.pairs), 7u);
    EXPECT_EQ(c.bytes[kResBlobRom + l.slots + 8], 3);
    EXPECT_EQ(c.bytes[kResBlobRom + 0x1002], 3);
    ASSERT_EQ(rows.size(), 2u);
    // The texture's row comes first because its bytes at 0x1000 lie before the model's at 0x2000.
    EXPECT_EQ(rows[0].id, 7);
    EXPECT_EQ(rows[0].create, GameAddr::Res_LoadAlloc);
    EXPECT_EQ(rows[0].destroy, GameAddr::Res_FreeLoaded);
    EXPECT_EQ(rows[1].id, 40);
    EXPECT_EQ(rows[1].offset, 0x2000u);
    EXPECT_EQ(rows[1].root, 0x2000u);
    EXPECT_EQ(rows[1].create, GameAddr::Res_LoadModel);
    EXPECT_EQ(rows[1].destroy, GameAddr::Model_Free);
}

TEST(CartModel, PartsItLacksAreZeroAndABlockPastTheBlobIsRefused) {
    Cart c;
    Cart_Init(&c);
    CartModel m;
    m.id = 41;
    m.blobOffset = 0x3000;
    std::vector<CartResource> rows;
    CartModelLayout l{};
    ASSERT_EQ(Cart_PutModel(&c, m, &rows, &l), 0);
    EXPECT_EQ(Be32(c, 0x3020), 0u) << "no list";
    EXPECT_EQ(Be32(c, 0x3024), 0u) << "no vertices";
    EXPECT_EQ(Be32(c, 0x301C), 0u) << "no slots";
    EXPECT_EQ(l.end, 0x3028u);
    // A model without parts is just its 0x28-byte header: at the first offset it ends exactly at
    // the blob's end, at the second one byte past it.
    for (u32 at : {kResBlobSize - 0x28, kResBlobSize - 0x27}) {
        m.blobOffset = at;
        rows.clear();
        EXPECT_EQ(Cart_PutModel(&c, m, &rows, &l), at == kResBlobSize - 0x28 ? 0 : -1) << std::hex << at;
    }
}

}  // namespace
