// Synthetic track collision meshes: whole mesh blocks laid out as the
// track data object holds them (record, face grid tables, faces, vertices,
// then any path nodes), with pointers for the caller's base address. Each
// face is listed in every face cell its XZ bounds cover.
#pragma once
#include <vector>

#include "tools/mkcart/cart_bytes.h"
#include "types.h"

struct MeshVec {
    f32 x, y, z;
};

struct MeshFace {
    u16 v[4];
    u8 count;       // 0 to 4
    u8 flags;       // 4 = see-through
    s16 texture;    // index into the surface table
    // The normal is that of the first three vertices, (0, 1, 0) for a face
    // of fewer; set hasNormal to give another.
    bool hasNormal = false;
    MeshVec normal = {0, 1, 0};
};

struct MeshDesc {
    std::vector<MeshVec> verts;
    std::vector<MeshFace> faces;
    // Face grid.
    u16 gridW = 1, gridH = 1;
    f32 gridScale = 1.0f;
    s16 gridOriginX = 0, gridOriginZ = 0;
    u16 cellX = 16, cellZ = 16;
    // Object grid and track scale.
    u8 coarseW = 1, coarseH = 1;
    f32 coarseOriginX = 0, coarseOriginZ = 0, coarseCellX = 64, coarseCellZ = 64;
    f32 trackScale = 1.0f;
    // Race path: two edge points per node and the path speed at each.
    std::vector<MeshVec> nodeEdges;  // 2 per node
    std::vector<f32> nodeSpeeds;
};

struct MeshBlock {
    std::vector<u8> bytes;   // the block, the record at offset 0
    u32 base;                // the N64 address its pointers assume
    u32 cellSpanOffset, spansOffset, faceIdsOffset, facesOffset, vertsOffset;
    u32 nodesOffset, nodeInfoOffset;  // 0 when the mesh has no path
    bool bigEndian = true;   // the console's byte order
    // Fields changed after the build, in the block's own order.
    CartWriter writer() { return {bytes, 0, bigEndian}; }
};

// Adds a quad (a, b, c, d in order around it) turned so that its normal
// points along facing; returns its face index.
s32 Mesh_AddQuad(MeshDesc* d, MeshVec a, MeshVec b, MeshVec c, MeshVec e, MeshVec facing, s16 texture = 0,
                 u8 flags = 0);
// Sizes the face grid to cover every vertex with cells of `cell` grid units.
void Mesh_FitGrid(MeshDesc* d, u16 cell);

// A flat square at height y: n x n quads of the given size from the origin
// along +x and +z; face i has texture i % 4.
MeshDesc Mesh_Plane(s32 n, f32 quad, f32 y = 0);
// A ramp rising along +x at the given angle (degrees) from the origin,
// n quads long and one wide.
MeshDesc Mesh_Ramp(f32 degrees, s32 n = 8, f32 quad = 4);
// A floor 64 x 64 with a wall across it at x = 32 (face 0, facing -x, 8
// high), see-through when asked.
MeshDesc Mesh_Wall(bool seeThrough = false);
// A ring road between two walls round the origin (radii 80 and 100, 32
// segments), with one path node per segment.
MeshDesc Mesh_Loop(void);
// An arena: the loop's road and outer wall with no inner wall, and one flat
// floor at height 0 from the middle out to the road (a square of 20 round
// the origin, then a quad from its sides to each road segment's inner
// edge): every point within the outer wall is ground a car can drive on.
// Faces: a road then its outer wall a segment, then the floor's.
MeshDesc Mesh_Arena(void);
// Whether the face lies level (all its vertices at one height): a road or a
// floor, not a wall.
bool Mesh_IsFloor(const MeshDesc& d, const MeshFace& f);

// The block in console byte order (bigEndian) or the host's.
MeshBlock Mesh_Build(const MeshDesc& d, u32 base, bool bigEndian = true);
