// Small geometric functions on directions and ground-plane positions (x and
// z; y is height) that the race rules, the computer drivers and the vehicle
// code share. Their answers at the degenerate cases are part of their
// contract: callers rely on them.
#pragma once
#include "game_addr.h"
#include "src/libc/vec3f.h"
#include "types.h"

GMOR_DECLARE_GLOBAL(f64, kAngleEpsilon);
GMOR_DECLARE_GLOBAL(f64, kAngleScale);

// The angle between a and b in the cart's angle unit; 0 when |a.b| is below
// kAngleEpsilon, so also for perpendicular vectors.
f32 Vec3f_AngleBetween(Vec3f a, Vec3f b);
// -1 when the y of a x b is negative, else +1 (0 counts as +1).
f32 Vec3f_CrossYSign(Vec3f a, Vec3f b);

// A segment in the ground plane; y is ignored.
struct Segment2D {
    Vec3f start;
    Vec3f end;
};

// The XZ distance of a and b; exactly 1.0 when they differ in height only
// (or not at all), so that no caller ever divides by 0.
f32 Vec3f_DistXZ(Vec3f a, Vec3f b);
// The XZ distance of b from the line through p and a, from the three side
// lengths (each 1.0 for coincident points, as Vec3f_DistXZ); 0 where the
// rounding leaves no real answer.
f32 Math_PointLineDist2D(Vec3f p, Vec3f a, Vec3f b);
// 0 when both ends of one segment lie strictly on one side of the other's
// line; 1 otherwise, so touching and collinear segments count as crossing.
u8 Seg_Intersect2D(const Segment2D* a, const Segment2D* b);
// 1 when x and y are both below 0 or both above 0.
u8 Math_SameSign(f32 x, f32 y);
