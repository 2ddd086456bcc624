#include <gtest/gtest.h>

#include "tools/mkcart/mesh.h"

namespace {
u16 Be16(const MeshBlock& b, u32 at) { return u16(b.bytes[at] << 8 | b.bytes[at + 1]); }
u32 Be32(const MeshBlock& b, u32 at) {
    return u32(b.bytes[at]) << 24 | u32(b.bytes[at + 1]) << 16 | u32(b.bytes[at + 2]) << 8 | b.bytes[at + 3];
}
}  // namespace

TEST(MeshBuilder, ListsEachFaceInEveryCellItsBoundsCover) {
    MeshDesc d;
    // 8..24 covers cells 0 and 1 each way; 0..16 only cell 0 (its far edge
    // lies on the cell border).
    Mesh_AddQuad(&d, {8, 0, 8}, {24, 0, 8}, {24, 0, 24}, {8, 0, 24}, {0, 1, 0});
    Mesh_AddQuad(&d, {0, 0, 0}, {16, 0, 0}, {16, 0, 16}, {0, 0, 16}, {0, 1, 0});
    Mesh_FitGrid(&d, 16);
    ASSERT_EQ(d.gridW, 2);
    ASSERT_EQ(d.gridH, 2);
    MeshBlock b = Mesh_Build(d, 0x80400000);
    const u16 expected[4] = {2, 1, 1, 1};  // cell index = z + x x height
    for (u32 c = 0; c < 4; c++) {
        EXPECT_EQ(Be16(b, b.cellSpanOffset + 2 * c), c);
        EXPECT_EQ(Be16(b, b.spansOffset + 4 * c + 2), expected[c]) << c;
    }
    EXPECT_EQ(Be16(b, b.faceIdsOffset), 0);
    EXPECT_EQ(Be16(b, b.faceIdsOffset + 2), 1);
    EXPECT_EQ(Be32(b, 92), 0x80400000 + b.facesOffset);
    EXPECT_EQ(Be32(b, 96), 0x80400000 + b.vertsOffset);
    EXPECT_EQ(b.bytes[b.facesOffset + 20], 4);
    // The face's normal points up whatever order the corners were given in.
    EXPECT_EQ(Be32(b, b.facesOffset + 12), 0x3F800000u);
}

TEST(MeshBuilder, HostOrderMirrorsConsoleOrder) {
    MeshDesc d = Mesh_Loop();
    MeshBlock be = Mesh_Build(d, 0), le = Mesh_Build(d, 0, false);
    ASSERT_EQ(be.bytes.size(), le.bytes.size());
    EXPECT_EQ(be.bytes[48], le.bytes[49]);  // face grid width
    EXPECT_EQ(be.bytes[92], le.bytes[95]);  // faces pointer
    EXPECT_NE(be.nodesOffset, 0u);
    EXPECT_EQ(be.nodeInfoOffset - be.nodesOffset, 24u * 32);
    EXPECT_EQ(d.faces.size(), 96u);  // road, inner and outer wall per segment
}
