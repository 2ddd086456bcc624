// A human car's shadow: a textured decal laid on the track faces under the
// car. Viewport 0 rebuilds it into one of two halves (the frame still being
// drawn reads the other); every viewport calls the current half through
// three commands the car's draw reserved in its own output.
#pragma once
#include <cstddef>

#include "game_addr.h"
#include "gptr.h"
#include "src/heap/heap.h"
#include "src/libc/vec3f.h"
#include "src/libultra/gu.h"
#include "types.h"
#include "ultra64.h"

struct TrackCollisionMesh;

// One of the two halves of a decal's display list (shadow and skid trails).
struct DecalHalf {
    GamePtr<Gfx> cmds;       // 0x00 kDecalCommands commands
    GamePtr<Vtx> verts;      // 0x04 kDecalVertices vertices
    HeapBlock cmdBlock;      // 0x08
    HeapBlock vtxBlock;      // 0x10
    GamePtr<Gfx> write;      // 0x18 the next command
    GamePtr<Vtx> vtxBase;    // 0x1C the open batch's first vertex
};
static_assert(sizeof(DecalHalf) == 32 && offsetof(DecalHalf, write) == 0x18);

enum : u32 {
    kDecalCommands = 84,     // 672 bytes
    kDecalVertices = 120,    // 1920 bytes
    kDecalBatchMax = 32,     // the vertex cache
};

// A half's two blocks from the main heap (null when the heap is short) and
// back; the free clears the pointers.
void DecalHalf_Alloc(DecalHalf* h);
void DecalHalf_Free(DecalHalf* h);

struct CarShadow {
    s32 half;                 // 0x00 the half built last
    DecalHalf halves[2];      // 0x04
    Vec3f position;           // 0x44 the car at the last build; origin of the vertices
    Vec3f corners[4];         // 0x50 c0..c3 of the footprint
    Vec3f sideNormals[4];     // 0x80
    f32 sideDists[4];         // 0xB0
    Vec3f u;                  // 0xC0 c0 -> c1, texture s
    Vec3f v;                  // 0xCC c0 -> c3, texture t
    Vec3f origin;             // 0xD8 c0
    Vec3f floorNormal;        // 0xE4 pointing down
    f32 floorDist;            // 0xF0
    GamePtr<Gfx> slot;        // 0xF4 the three reserved commands
    u8 reserved[464];         // 0xF8
};
static_assert(sizeof(CarShadow) == 712 && offsetof(CarShadow, position) == 0x44 &&
              offsetof(CarShadow, corners) == 0x50 && offsetof(CarShadow, sideDists) == 0xB0 &&
              offsetof(CarShadow, u) == 0xC0 && offsetof(CarShadow, floorNormal) == 0xE4 &&
              offsetof(CarShadow, floorDist) == 0xF0 && offsetof(CarShadow, slot) == 0xF4);

GMOR_DECLARE_GLOBAL(s16, gShadowMaxFaces);
GMOR_DECLARE_GLOBAL(GamePtr<TrackCollisionMesh>, gShadowMesh);
GMOR_DECLARE_GLOBAL(GamePtr<u8>, gShadowMeshGrid);
GMOR_DECLARE_GLOBAL(s32, gShadowBatchCount);
GMOR_DECLARE_GLOBAL(GamePtr<Gfx>, gShadowBatchCmd);
GMOR_DECLARE_GLOBAL(Vec3f, kShadowLight);
GMOR_DECLARE_GLOBAL(f64, kShadowFootZ);   // half length along the car's z axis
GMOR_DECLARE_GLOBAL(f64, kShadowFootX);   // along its x axis

// The faces a build gathers at most.
constexpr s32 kShadowFacesMax = 200;

// out names the car's 32-bit shadow field: the new record, or 0 without
// heap room. A half whose blocks could not be had builds nothing.
void Obj_AllocSubBuffers(GamePtr<CarShadow>* field);
// Frees the blocks and the record; the field becomes 0.
void Obj_FreeSubBuffers(GamePtr<CarShadow>* field);
Gfx* Shadow_ReserveGfx(CarShadow* s, Gfx* g);
void Shadow_Build(CarShadow* s, const MtxF* carMatrix);
void Shadow_Draw(CarShadow* s);
s32 Shadow_ClipAndEmitFaces(CarShadow* s, const s32* faces, s32 n);

// The vertex command of n vertices at base (G_VTX into slot 0).
inline void Decal_CompleteVtx(Gfx* cmd, u32 n, u32 base) {
    cmd->w0 = 0x01000000u | n << 12 | 2 * n;
    cmd->w1 = base;
}
// Three G_NOOPs in a reserved slot: nothing to call this frame.
inline void Decal_NoopSlot(Gfx* slot) {
    for (s32 i = 0; i < 3; i++) slot[i].w0 = slot[i].w1 = 0;
}
// Fills a reserved slot with a pool matrix (scale, then translation by pos)
// pushed around a call of list; three G_NOOPs without a pool item.
void Decal_FillSlot(Gfx* slot, Gfx* list, f32 scale, const Vec3f* pos);
