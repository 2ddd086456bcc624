// The track's collision mesh (a record of the track data object in the
// cart), its two grids over the ground plane (x and z; y is up), the
// per-texture surface table with its grip values, and the queries every
// collision user runs on the mesh of the running race.
//
// The mesh is cart data: Track_CheckMesh validates it before any query
// reads it, and a mesh that has not passed answers every query as an empty
// grid (cell -1, no faces, no face under a car, a clear line of sight).
#pragma once
#include <cstddef>

#include "game_addr.h"
#include "game/vehicle/prim.h"
#include "gptr.h"
#include "src/libc/vec3f.h"
#include "types.h"

struct Car;

// One collision face: a convex polygon of up to four vertices.
struct TrackFace {
    u16 v[4];        // 0x00 indices into the vertex array
    Vec3f normal;    // 0x08 unit normal (big-endian in the cart)
    u8 count;        // 0x14 0 to 4
    u8 flags;        // 0x15 kFaceSeeThrough
    s16 texture;     // 0x16 index into the surface table
};
static_assert(sizeof(TrackFace) == 24 && offsetof(TrackFace, normal) == 8 &&
              offsetof(TrackFace, count) == 20 && offsetof(TrackFace, texture) == 22);

struct TrackVertex {
    Vec3f pos;       // 0x00 world units
    u8 rgb[3];       // 0x0C vertex colour
    u8 pad;
};
static_assert(sizeof(TrackVertex) == 16);

// The ids of a face cell: faceIds[first .. first + count).
struct CellSpan {
    u16 first;
    u16 count;
};
static_assert(sizeof(CellSpan) == 4);

// A texture of the track: both ids are replaced by the loaded resources.
struct TrackTexture {
    s32 id;          // 0x00 resource id, then the texture's pointer
    u8 pad04[32];
    s32 secondId;    // 0x24 0 = none
    u8 pad28[24];
};
static_assert(sizeof(TrackTexture) == 64 && offsetof(TrackTexture, secondId) == 36);

// Both grids index their cells column-major: index = cz + cx x height.
struct TrackCollisionMesh {
    u8 byte0;                        // 0x00
    u8 lightning;                    // 0x01 the race scene runs lightning
    u8 pad02[2];
    u8 coarseW;                      // 0x04 coarse grid cells along x
    u8 coarseH;                      // 0x05 along z
    u8 pad06[10];
    f32 scale;                       // 0x10 track scale
    f32 coarseOriginX;               // 0x14 world units
    f32 coarseOriginZ;               // 0x18
    f32 coarseCellX;                 // 0x1C
    f32 coarseCellZ;                 // 0x20
    u8 textureCount;                 // 0x24
    u8 pad25[3];
    GamePtr<TrackTexture> textures;  // 0x28
    GamePtr<void> coarseCells;       // 0x2C one object list head per cell
    u16 faceW;                       // 0x30 face grid cells along x
    u16 faceH;                       // 0x32 along z
    f32 faceScale;                   // 0x34 grid units per world unit
    s16 faceOriginX;                 // 0x38 grid units
    s16 faceOriginZ;                 // 0x3A
    u16 faceCellX;                   // 0x3C grid units
    u16 faceCellZ;                   // 0x3E
    u8 pad40[16];
    GamePtr<u16> cellSpan;           // 0x50 per face cell: index of its CellSpan
    GamePtr<CellSpan> spans;         // 0x54
    GamePtr<u16> faceIds;            // 0x58
    GamePtr<TrackFace> faces;        // 0x5C
    GamePtr<TrackVertex> verts;      // 0x60
    u8 pad64[4];
    s32 resourceId;                  // 0x68 fetched by the race loader after the track
    s32 spawnPointsId;               // 0x6C the arena's spawn points
};
static_assert(sizeof(TrackCollisionMesh) == 112 && offsetof(TrackCollisionMesh, textureCount) == 36 &&
              offsetof(TrackCollisionMesh, textures) == 40 && offsetof(TrackCollisionMesh, spawnPointsId) == 108 && offsetof(TrackCollisionMesh, scale) == 16 &&
              offsetof(TrackCollisionMesh, coarseCellZ) == 32 &&
              offsetof(TrackCollisionMesh, coarseCells) == 44 && offsetof(TrackCollisionMesh, faceW) == 48 &&
              offsetof(TrackCollisionMesh, faceScale) == 52 && offsetof(TrackCollisionMesh, faceOriginX) == 56 &&
              offsetof(TrackCollisionMesh, faceCellX) == 60 && offsetof(TrackCollisionMesh, cellSpan) == 80 &&
              offsetof(TrackCollisionMesh, verts) == 96 && offsetof(TrackCollisionMesh, resourceId) == 104);

// A row of kSurfaceKeys (cart data): a texture's resource id and its surface.
struct SurfaceKey {
    s32 key;         // -1 ends the table
    s8 type;
    u8 pad[3];
};
static_assert(sizeof(SurfaceKey) == 8);

struct SurfaceGrip {
    f32 restitution;
    f32 grip;
    f32 grip2;       // the same value; users scale the two apart
    s32 type;
};
static_assert(sizeof(SurfaceGrip) == 16);

enum : s32 {
    kFaceSeeThrough = 4,
    kMaxFaceId = 16384,           // one bit each in gFaceSeenBitmap
    kFacesInRadiusMax = 128,
    kLineOfSightIds = 1024,
    kFaceUnderUnknown = -1,
    kFaceUnderNone = -2,
};

GMOR_DECLARE_GLOBAL(GamePtr<TrackCollisionMesh>, gTrackMesh);
GMOR_DECLARE_GLOBAL(GamePtr<u8>, gTrackMeshGrid);
GMOR_DECLARE_GLOBAL(GamePtr<s32>, gSurfaceTable);
GMOR_DECLARE_GLOBAL(s32, gSurfaceCount);
GMOR_DECLARE_GLOBAL(SurfaceKey, kSurfaceKeys);  // the first row
GMOR_DECLARE_GLOBAL(u8[kMaxFaceId / 8], gFaceSeenBitmap);

// 0 when the mesh lies in [block, block + size) with everything its face
// grid reaches; -1 with one "track: " line naming the first fault. Only a
// mesh that passed is answered by the queries below.
s32 Track_CheckMesh(const TrackCollisionMesh* mesh, const void* block, u32 size);
// Forgets the mesh that passed (a new track, or tests).
void Track_ForgetMesh(void);
// The running race's mesh when it has passed the check, else null.
TrackCollisionMesh* Track_GetMesh(void);

// Coarse object grid (world units, clamped into the grid).
s32 Track_GetGridCell(Vec3f pos);
s32 Car_GetGridCell(Car* car);
// The clamped coarse column and row of a world object's position, through
// the grid the track's drawing set up (gTrackMeshGrid). Without that grid,
// or when it is not the mesh that passed the check, both are 0.
void Track_PosToCoarseCell(const Vec3f* pos, u8* outX, u8* outZ);
f32 Track_GetScale(void);

// Face grid. x and z of Track_PosToCell are in grid units; the cells are
// not clamped.
void Track_PosToCell(s32* outX, s32* outZ, f32 x, f32 z);
s32 Track_GetCellIndex(f32 x, f32 z);
u8 Track_IsGridCellSolid(const Vec3f* pos);
void Track_ClearCellBitmap(void);
// Unique face ids of the cells x0..x1 by z0..z1 (inclusive), at most max.
// Faces marked but not collected before an early stop keep their marks and
// come with a later query over them, once.
void Track_CollectCellItems(s32* out, s32* outCount, s32 max, s32 x0, s32 z0, s32 x1, s32 z1);
s32 Track_GetCellsInBox(const Vec3f* a, const Vec3f* b, s32* out, s32 max);
// At most kFacesInRadiusMax polys.
s32 Track_GetFacesInRadius(const Vec3f* center, f32 radius, Poly* polys);
void Track_GetFace(Poly* out, s32 index);
// The face ids of one face-grid cell (none without a mesh or outside).
const u16* Track_GetCellFaceIds(s32 cell, u32* count);
TrackFace* Car_GetFaceUnder(Car* car);
// 1 when a face that is not see-through cuts the segment.
s32 Track_LineOfSight(const Vec3f* from, const Vec3f* to);

// Surfaces.
void Surface_InitTable(s32 n);
void Surface_AddTexture(s32 key);
s32 Surface_GetType(s32 index);
void Surface_FreeTable(void);
void Surface_GetGrip(s32 type, SurfaceGrip* out);
