// A human car's headlight on the tracks lit at night: every frame the track
// vertices within reach of a point ahead of the car are brightened in place
// in the track's vertex array, and those that fell out of reach get their
// unlit colours back. The light keeps the vertices it touched, whole grid
// cells at a time, with their unlit colours.
#pragma once
#include <cstddef>

#include "gptr.h"
#include "src/libc/vec3f.h"
#include "src/libultra/gu.h"
#include "types.h"

struct VertexGrid;
struct TrackVtx;

struct LitVert {
    s32 vertex;     // 0x00 index into the track's vertex array
    u8 r, g, b;     // 0x04 its unlit colour
    u8 pad;
};
static_assert(sizeof(LitVert) == 8);

enum : s32 { kLitVertsMax = 700 };

struct CarLight {
    Vec3f pos;                 // 0x00 the light point in track-vertex units
    GamePtr<LitVert> saved;    // 0x0C the vertices lit last frame
    s32 savedCount;            // 0x10
    GamePtr<LitVert> cur;      // 0x14 the list being built this frame
    s32 curCount;              // 0x18
    s32 x0, x1, z0, z1;        // 0x1C cell range lit last frame, inclusive
};
static_assert(sizeof(CarLight) == 44 && offsetof(CarLight, saved) == 0x0C &&
              offsetof(CarLight, cur) == 0x14 && offsetof(CarLight, x0) == 0x1C &&
              offsetof(CarLight, z1) == 0x28);

// A light with both lists and the empty range; null (one "scene: " line)
// when the heap cannot hold it.
void CarLight_Create(GamePtr<CarLight>* out);
// Frees both lists and the record and clears the pointer; null is ignored.
void CarLight_Free(GamePtr<CarLight>* p);
// Moves the light to 20 units ahead of the car along m's row 0 (m: the car's
// body matrix, position in row 3), takes the cells within reach, gives the
// vertices of cells left behind their unlit colours and, when update is
// non-zero, brightens the lit vertices from their unlit colours (so a light
// that stands still never accumulates). At most kLitVertsMax vertices are
// lit; a cell that does not fit whole is left unlit. Returns light.
CarLight* Light_UpdateVertexColors(CarLight* light, VertexGrid* grid, TrackVtx* vertices, MtxF m, s32 update);
