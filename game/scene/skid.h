// Skid marks: one trail per wheel of a human car. While the wheel skids,
// every update clips the quad it swept since the last update against the
// track faces under it into a ring of 40 triangles that fade out over 20
// updates; viewport 0 rebuilds the trail's list into one of two halves and
// every viewport calls it through three reserved commands, as the shadow.
#pragma once
#include <cstddef>

#include "game/scene/shadow.h"

struct SkidSegment {
    u8 active;          // 0x00
    u8 pad01[3];
    Vec3f corners[3];   // 0x04 one triangle in world space
    s32 life;           // 0x28 20 when laid, one less each update
};
static_assert(sizeof(SkidSegment) == 44 && offsetof(SkidSegment, corners) == 4 && offsetof(SkidSegment, life) == 40);

enum : s32 {
    kSkidSegments = 40,
    kSkidLife = 20,
    kSkidFacesMax = 40,
};

struct SkidTrail {
    u8 active;                 // 0x00 1 while the wheel skids
    u8 pad01[3];
    s32 ticks;                 // 0x04 updates since the last start
    s32 half;                  // 0x08 the half built last
    DecalHalf halves[2];       // 0x0C
    HeapBlock segmentBlock;    // 0x4C
    GamePtr<SkidSegment> segments;  // 0x54 kSkidSegments
    s32 next;                  // 0x58 ring index of the next segment
    Vec3f position;            // 0x5C the wheel at the last update; origin of the vertices
    Vec3f previous;            // 0x68 one update earlier
    Vec3f cornerA;             // 0x74 the last strip edge: position + side
    Vec3f cornerB;             // 0x80 position - side
    Vec3f sideNormals[4];      // 0x8C of the current quad (not unit)
    f32 sideDists[4];          // 0xBC
    Vec3f floorNormal;         // 0xCC the car's up, pointing down
    f32 floorDist;             // 0xD8
    GamePtr<Gfx> slot;         // 0xDC the three reserved commands
    u8 reserved[464];          // 0xE0
};
static_assert(sizeof(SkidTrail) == 688 && offsetof(SkidTrail, halves) == 0x0C &&
              offsetof(SkidTrail, segmentBlock) == 0x4C && offsetof(SkidTrail, next) == 0x58 &&
              offsetof(SkidTrail, position) == 0x5C && offsetof(SkidTrail, cornerB) == 0x80 &&
              offsetof(SkidTrail, sideDists) == 0xBC && offsetof(SkidTrail, floorNormal) == 0xCC &&
              offsetof(SkidTrail, slot) == 0xDC);

GMOR_DECLARE_GLOBAL(s16, gSkidMaxFaces);
GMOR_DECLARE_GLOBAL(GamePtr<TrackCollisionMesh>, gSkidMesh);
GMOR_DECLARE_GLOBAL(GamePtr<u8>, gSkidMeshGrid);
GMOR_DECLARE_GLOBAL(s32, gSkidBatchCount);
GMOR_DECLARE_GLOBAL(GamePtr<Gfx>, gSkidBatchCmd);

// out names one of the car's 32-bit trail fields: the new trail, or 0
// without heap room. Buffers that could not be had leave their part out.
void Skid_InitMgr(GamePtr<SkidTrail>* field);
void Skid_Free(GamePtr<SkidTrail>* field);
void Skid_Start(SkidTrail* t);
void Skid_Stop(SkidTrail* t);
void Skid_Update(SkidTrail* t, const MtxF* carMatrix, const MtxF* wheelMatrix);
s32 Skid_ClipPolys(SkidTrail* t, const s32* faces, s32 n);
Gfx* Skid_ReserveGfx(SkidTrail* t, Gfx* g);
void Skid_Draw(SkidTrail* t);
void Obj_EmitPositionedDL(SkidTrail* t);
