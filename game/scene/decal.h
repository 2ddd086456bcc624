// What the car shadow and the skid marks share: the Sutherland-Hodgman
// clippers of a convex polygon against one plane, the XZ bounds of a point
// set, and the decal header every decal list starts with (the track's
// render set-up, mirrored on a mirrored track, then the texture and
// geometry modes).
#pragma once
#include <cstddef>

#include "game_addr.h"
#include "src/libc/vec3f.h"
#include "types.h"
#include "ultra64.h"

// A clipper vertex carrying texture coordinates (the caller fills s and t).
struct ClipVtx {
    f32 x, y, z;
    f32 s, t;
};
static_assert(sizeof(ClipVtx) == 20 && offsetof(ClipVtx, s) == 12);

// The decal set-up the shadow and skid lists call: the track's own render
// set-up (gRenderSetupDl), or this one on a mirrored track.
GMOR_DECLARE_GLOBAL(Gfx, kDecalSetupMirrorDl);

// Clips the convex polygon in[0..n) to the half-space normal . p - d >= 0;
// out gets the kept and the new vertices (at most n + 1 for a convex
// polygon, and never more than 2n). Returns the new count.
s32 Poly_ClipSH(ClipVtx* out, const ClipVtx* in, s32 n, const Vec3f* normal, f32 d);
s32 Poly_ClipToPlane(Vec3f* out, const Vec3f* in, s32 n, const Vec3f* normal, f32 d);
// The XZ bounds of n >= 1 points.
void Points_BoundsXZ(f32* minX, f32* maxX, f32* minZ, f32* maxZ, const Vec3f* pts, s32 n);
// The face ids (at most max) of the mesh's grid cells under the XZ bounds of
// the points; the cells are clipped to the grid, and bounds wholly off it
// collect none.
struct TrackCollisionMesh;
s32 Decal_CollectFaces(const TrackCollisionMesh* mesh, const Vec3f* pts, s32 n, s32* list, s32 max);
// The call of the decal set-up list and the two mode words (3 commands).
Gfx* Decal_EmitHeader(Gfx* g);
// The two mode words alone (2 commands).
Gfx* Decal_EmitModes(Gfx* g);
