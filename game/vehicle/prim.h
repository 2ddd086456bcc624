// Geometric tests shared by the collision code, wheel probes, cameras,
// trigger zones, computer drivers and the line of sight: polygons (Poly),
// segments, planes and boxes. Single precision with a few double
// tolerances; nothing allocates.
#pragma once
#include <cstddef>

#include "game_addr.h"
#include "src/libc/vec3f.h"
#include "types.h"

// A face expanded for the collision code (track faces and car hull faces).
// Seen from the side its normal points to, (next - previous) x normal
// points out of the polygon.
struct Poly {
    s32 surface;     // 0x00 surface type
    Vec3f normal;    // 0x04
    s32 count;       // 0x10 vertices, at most 4
    Vec3f v[4];      // 0x14 world positions in face order
};
static_assert(sizeof(Poly) == 68 && offsetof(Poly, count) == 0x10 && offsetof(Poly, v) == 0x14);

struct Obb {
    f32 ext[3];      // 0x00 half extents along the rows
    Vec3f centre;    // 0x0C
    Vec3f rows[3];   // 0x18 box axes
};
static_assert(sizeof(Obb) == 60);

struct Aabb {
    f32 min[3];
    f32 max[3];
};
static_assert(sizeof(Aabb) == 24);

GMOR_DECLARE_GLOBAL(f64, kPolyMinSegLenSq);
GMOR_DECLARE_GLOBAL(f64, kPlaneParallelEps);

// 1 and the crossing of a-b with the plane through p0 (normal n) raised by
// d: hit on the raised plane, onPlane dropped back onto the plane, t the
// fraction along a-b (not limited to [0, 1]). 0 for a parallel segment.
s32 Plane_IntersectSegment(const Vec3f* p0, const Vec3f* n, f32 d, const Vec3f* a, const Vec3f* b,
                           Vec3f* hit, Vec3f* onPlane, f32* t);
// 1 when a-b reaches the polygon's plane raised by margin at a point inside
// its edges widened by margin.
s32 Poly_SegmentHit(const Poly* poly, f32 margin, const Vec3f* a, const Vec3f* b, Vec3f* hit,
                    Vec3f* onPlane, f32* t);
// 1 and the segment where two convex polygons facing apart cut each other,
// with each one's deepest signed distance below the other's plane.
s32 Poly_IntersectSegment(const Poly* a, f32* minA, const Poly* b, f32* minB, Vec3f* segment);
// 1 when vertices lie on both sides beyond 1e-5.
s32 Poly_StraddlesPlane(const Poly* poly, const Vec3f* p, const Vec3f* n);
// The crossing points (at most 4 for a 4-vertex polygon) and the deepest
// signed distance (0 when no vertex is below); returns the point count.
s32 Poly_ClipAgainstPlane(const Poly* poly, const Vec3f* p, const Vec3f* n, f32* minOut, Vec3f* points);
s32 Poly_ContainsXZ(const Poly* poly, const Vec3f* pt);
s32 Poly_ContainsXZMargin(const Poly* poly, const Vec3f* pt, f32 m);
s32 Poly_ContainsPoint(const Poly* poly, const Vec3f* pt, f32 eps);
s32 Poly_ContainsPointEdges(const Poly* poly, const Vec3f* pt);
// Plane segments (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4): 1 when they cross
// or touch; collinear segments count as crossing.
s32 Seg2D_Intersects(f32 x1, f32 y1, f32 x2, f32 y2, f32 x3, f32 y3, f32 x4, f32 y4);
// Closest points of two lines with unit directions; 0 for parallel lines.
s32 Line_ClosestPoints(const Vec3f* p1, const Vec3f* d1, const Vec3f* p2, const Vec3f* d2, Vec3f* out1,
                       Vec3f* out2);
s32 Obb_OverlapsSphere(const f32* ext, const Vec3f* rows, const Vec3f* centre, f32 r, const Vec3f* c);
void Obb_ToAabb(const Obb* box, Aabb* out);
// The axis-aligned box of n points.
void Points_ComputeAABB(const Vec3f* pts, s32 n, Aabb* out);
// 1 when the boxes overlap or touch.
s32 Aabb_Overlap(const Aabb* a, const Aabb* b);
// Separating-axis test of two oriented boxes over the fifteen axes (the
// rows of each and their nine cross products); touching boxes overlap.
s32 Obb_Overlap(const Vec3f* extA, const Vec3f* rowsA, const Vec3f* centreA, const Vec3f* extB,
                const Vec3f* rowsB, const Vec3f* centreB);
void Vec3_AddToArray(Vec3f* a, const Vec3f* v, s32 n);
