// Shapes for the test builds' carts: model vertices in console order and a
// one-colour box model.
#pragma once
#include <vector>

#include "tools/mkcart/cart_model.h"
#include "types.h"

// Appends one 16-byte vertex: position, no texture coordinates, the colour.
inline void CartVertex(std::vector<u8>* out, s16 x, s16 y, s16 z, u32 rgba) {
    const s16 v[6] = {x, y, z, 0, 0, 0};
    for (s16 w : v) out->push_back(u8(u16(w) >> 8)), out->push_back(u8(w));
    for (int i = 3; i >= 0; i--) out->push_back(u8(rgba >> (8 * i)));
}

// A box of 2 hx x 2 hy x 2 hz model units in one colour: sync, smooth shade
// colour, nothing culled; opaque and z-buffered when `depth` is set (so that
// decals on the road lie under it), else drawn without depth.
inline CartModel CartBox(s32 id, u32 blobOffset, u32 rgba, s16 hx, s16 hy, s16 hz, bool depth = false) {
    CartModel m;
    m.id = id;
    m.blobOffset = blobOffset;
    for (s32 i = 0; i < 8; i++)
        CartVertex(&m.vertices, i & 1 ? hx : s16(-hx), i & 2 ? hy : s16(-hy), i & 4 ? hz : s16(-hz), rgba);
    std::vector<u32>& l = m.list;
    l = {0xE7000000, 0, 0xD9000000, depth ? 0x00200005u : 0x00200004u, 0xE200001C, depth ? 0x00552078u : 0x00000000u,
         0xFCFFFFFF, 0xFF000000 | 7 << 21 | 7 << 18 | 4 << 15 | 7 << 12 | 4 << 9 | 4 << 6 | 7 << 3 | 4};
    l.insert(l.end(), {0x01008010, 0});  // the eight corners
    // Twelve triangles, two a face (indices doubled).
    const u8 faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces)
        l.insert(l.end(), {0x06000000u | u32(f[0] * 2) << 16 | u32(f[1] * 2) << 8 | u32(f[2] * 2),
                           u32(f[0] * 2) << 16 | u32(f[2] * 2) << 8 | u32(f[3] * 2)});
    l.insert(l.end(), {0xDF000000, 0});
    return m;
}
